// The application-wide preferences that belong to no panel.
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/Value.h"

#include <memory>

namespace pgw {

class PrefsModel {
public:
    PrefsModel();
    PrefsModel(const PrefsModel&) = delete;
    PrefsModel& operator=(const PrefsModel&) = delete;

    static std::shared_ptr<PrefsModel> initWithPrefsModelDict(const Dict* dict);
    void savePrefsModel(Dict* dict) const;

    bool isPGWResiding = true;     // keep the resident agent running
    bool isShowPlugInScan = false; // the agent may start the application when the scanner is connected
    bool isHideAppStartFromButton =
        false;                         // started by a scanner button: hide the window, close after the job
    Guarded<OptString> backupFilePath; // folder of the backup and restore panels
};

} // namespace pgw
