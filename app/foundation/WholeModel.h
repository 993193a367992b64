// The part every panel has in common: title, icon, own icon and use count.
// Its keys sit in the same container as the keys of the panel that owns it.
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/ImageRef.h"
#include "app/foundation/Value.h"

#include <cstdint>
#include <memory>

namespace pgw {

class WholeModel {
public:
    static constexpr const char* kIconPathKey = "Whole_IconPathKey";
    static constexpr const char* kAlternateIconPathKey = "Whole_AlternateIconPathKey";
    static constexpr const char* kUseAlternateIconKey = "Whole_UseAlternateIconKey";
    static constexpr const char* kTitleKey = "Whole_TitleKey";
    static constexpr const char* kPanelUseCountKey = "Whole_PanelUseCountKey";

    WholeModel() = default;
    WholeModel(const WholeModel&) = delete;
    WholeModel& operator=(const WholeModel&) = delete;

    // Loader and saver of the storage convention; null means the user defaults.
    static std::shared_ptr<WholeModel> initWithWholeModelDict(const Dict* dict);
    void saveWholeModel(Dict* dict) const;

    // The strings and the switch; a copy's use count starts at 0.
    std::shared_ptr<WholeModel> copy() const;

    // The application's image of that name; else the image in that file;
    // else the desktop's icon of an existing file or folder; else none.
    static OptImage iconImageWithPath(const OptString& path);

    Guarded<OptString> iconPath{std::string()}; // image name or file; empty: the panel's built-in icon
    Guarded<OptString> alternateIconPath{std::string()}; // the user's own icon file
    bool useAlternateIcon = false;
    Guarded<OptString> title{std::string()}; // for factory presets a string-table key
    int32_t panelUseCount = 0;               // scans started with the panel
};

} // namespace pgw
