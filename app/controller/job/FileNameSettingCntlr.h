// The output file-name builder and its rule: the name an output's naming
// fields give (free name, date and time, sequence number, extension), and
// the check the setting validation and the file-name sheet make of those
// fields.  The sheet itself joins this class with the windows.
#pragma once

#include "app/foundation/OutputModel.h"

#include <ctime>
#include <string>

namespace pgw {

class FileNameSettingCntlr {
public:
    // The file name with extension, no folder, at the current local time;
    // "" for no output.
    static std::string currentFileName(const OutputModel* output);
    // The same at `now` (local calendar fields).
    static std::string currentFileNameAt(const OutputModel* output, const std::tm& now);

    // Throws the first ErrorKey of the rule for an output's stored fields.
    static void checkFileNameSetting(const OutputModel& output);
    // The sheet's form: the edited output's free name against the sheet's
    // two check boxes, the rule counted as on.
    static void checkFileNameSetting(const OutputModel& edited, bool isAddDateTime, bool isAddNumber);

    // Installs the builder behind FileNameQuery.
    static void installFileNameQuery();

private:
    static void checkRule(const OutputModel* given, const OptString& freeName, bool isUse, bool isAddDateTime,
                          bool isAddNumber);
};

} // namespace pgw
