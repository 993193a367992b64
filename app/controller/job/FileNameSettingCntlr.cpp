/*
 * Builds output file names from an output's naming fields and checks those fields against one
 * rule. currentFileName() reads the clock and passes the local time to currentFileNameAt(), which
 * joins free name, date, time, number and extension in that order. The installed Builder leads
 * callers of FileNameQuery to the same code. Both forms of checkFileNameSetting() end in
 * checkRule(), which throws for the first broken condition. The sequence number is only read here,
 * never advanced.
 */
#include "app/controller/job/FileNameSettingCntlr.h"

#include "app/foundation/ErrorKey.h"
#include "app/foundation/FileNameQuery.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cstdio>

namespace pgw {

namespace {

constexpr const char* kLocalDateFormatKey = "DateTime_Format_YYYYMMDD";
constexpr const char* kLocalTimeFormatKey = "DateTime_Format_HHMMSS";
// The largest digit count the sheet offers, plus one for safety of the format.
constexpr int32_t kMaxDigits = 6;

// Three integers are always passed; a format that uses fewer ignores the rest, as printf allows.
// The result is cut at 63 characters.
std::string printed(const char* format, int a, int b, int c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// A localized format of three parts, each given zero-padded (the first to
// `firstWidth` digits, the others to two); the plain form when the table has none.
std::string localizedThree(const char* key, const char* fallback, int firstWidth, int a, int b, int c) {
    auto l = Localization::main();
    const std::string format = l ? l->localizedString(key) : std::string();
    // An empty text or the key itself means the table has no entry, so the plain format is used.
    if (format.empty() || format == key)
        return printed(fallback, a, b, c);
    char first[16];
    std::snprintf(first, sizeof first, "%0*d", firstWidth, a);
    return qx::foundation::FormatText(
        format, std::vector<qx::foundation::FormatArgument>{std::string(first), printed("%02d", b, 0, 0),
                                                            printed("%02d", c, 0, 0)});
}

class Builder final : public FileNameQuery {
public:
    std::string currentFileName(const OutputModel& output) const override {
        return FileNameSettingCntlr::currentFileName(&output);
    }
};

} // namespace

std::string FileNameSettingCntlr::currentFileName(const OutputModel* output) {
    const std::time_t t = std::time(nullptr);
    // localtime_r() fills the caller's own structure, so calls on several threads do not overwrite
    // each other's time.
    std::tm now{};
    localtime_r(&t, &now);
    return currentFileNameAt(output, now);
}

std::string FileNameSettingCntlr::currentFileNameAt(const OutputModel* output, const std::tm& now) {
    if (!output)
        return {};
    std::string name = output->freeFileName.get().value_or("");
    if (output->isUseFNSetting) {
        // tm_year counts from 1900 and tm_mon from 0: 124 and 2 become 2024 and 3.
        const int year = now.tm_year + 1900;
        const int month = now.tm_mon + 1;
        const int day = now.tm_mday;
        if (output->isAddDateTime) {
            // For 5 March 2024, type 1 adds "03052024", type 2 "05032024", and the default, which
            // also takes unknown types, "20240305".
            switch (output->dateTimeType) {
            case 1:
                name += printed("%02d%02d%04d", month, day, year);
                break;
            case 2:
                name += printed("%02d%02d%04d", day, month, year);
                break;
            case 3:
                name += localizedThree(kLocalDateFormatKey, "%04d%02d%02d", 4, year, month, day);
                break;
            default:
                name += printed("%04d%02d%02d", year, month, day);
                break;
            }
            // The time follows the date without a separator, and only type 3 uses the localized
            // form. At 14:07:09 the default gives "20240305140709".
            name += output->dateTimeType == 3 ? localizedThree(kLocalTimeFormatKey, "%02d%02d%02d", 2,
                                                               now.tm_hour, now.tm_min, now.tm_sec)
                                              : printed("%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
        }
        if (output->isAddNumber) {
            // digitType is one less than the digit count. With 2 and start number 7 the name gets
            // "_007". The width is a minimum, so 1234 still appears in full as "_1234".
            const int digits = std::clamp(output->digitType + 1, 1, kMaxDigits);
            char number[32];
            std::snprintf(number, sizeof number, "_%0*d", digits, output->startNum);
            name += number;
        }
    }
    return name + "." + fileExtensionOfFormat(output->fileFormatType);
}

void FileNameSettingCntlr::checkRule(const OutputModel* given, const OptString& freeName, bool isUse,
                                     bool isAddDateTime, bool isAddNumber) {
    // Spaces at both ends are removed first, so a name made only of spaces counts as empty.
    const std::string name = PgwUtilsMethod::deleteSpaceHeadAndTail(freeName.value_or("")).value_or("");
    const bool dot = !name.empty() && PgwUtilsMethod::isHeadCharDotInString(name);
    // Control characters are refused with the nine characters: a name must
    // not change how the path it is joined to reads.
    const bool valid = name.empty() || (!dot && PgwUtilsMethod::isValidStoredFileName(name));
    // Applies only to a stored output with the naming rule off, where the free name is all the
    // name would have. The sheet passes no output and so skips this test.
    if (given && !isUse && name.empty())
        throw ErrorKey("Err_NonFileNameForJobScan");
    if (dot)
        throw ErrorKey("Err_HeadCharDotFileName");
    // The date and time can stand without a free name, but the number alone cannot; it gets its
    // own message.
    if (isUse && !isAddDateTime && name.empty())
        throw ErrorKey(isAddNumber ? "Err_NonFileNameOnlyNum" : "Err_NonFileName");
    if (!valid)
        throw ErrorKey("Err_InValidFileName");
}

void FileNameSettingCntlr::checkFileNameSetting(const OutputModel& output) {
    checkRule(&output, output.freeFileName.get(), output.isUseFNSetting, output.isAddDateTime,
              output.isAddNumber);
}

void FileNameSettingCntlr::checkFileNameSetting(const OutputModel& edited, bool isAddDateTime,
                                                bool isAddNumber) {
    // The null output and the fixed `true` make the rule judge the sheet's boxes instead of the
    // flags stored in `edited`.
    checkRule(nullptr, edited.freeFileName.get(), true, isAddDateTime, isAddNumber);
}

void FileNameSettingCntlr::installFileNameQuery() {
    FileNameQuery::setCurrent(std::make_shared<Builder>());
}

} // namespace pgw
