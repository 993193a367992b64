// Stateless utilities of the application: bundle, plug-in and process
// queries, the temporary page folder, the directory maker, safe moves,
// archiving of dictionaries, the preferred localisation, identifiers and the
// file-name rule.
#pragma once

#include "app/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pgw {

// A byte range of a UTF-8 string; `location` is npos when nothing was found.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

class PgwUtilsMethod {
public:
    // Bundle and plug-ins.
    static std::string appName() { return "Pagewick"; }
    // A value of the application's information keys; none for a missing key.
    static std::optional<Value> objectFromInfoDict(std::string_view key);
    static std::string installedPluginPath();
    // File names (with extension) of the "plugin" entries of the plug-ins
    // folder, in directory order; empty when there are none or it cannot be read.
    static std::vector<std::string> pluginNameList();

    // Processes.
    // True when another copy of the application, or of its resident agent,
    // runs in this user's desktop session from another executable path.
    static bool isAppLaunched();
    // The executable of a process of this user's desktop session that runs a
    // program of the same file name as one of `programs` from another path
    // and started before this process; none when there is none.
    static std::optional<std::string> runningCopyElsewhere(const std::vector<std::string>& programs);
    // The resident agent's program: the executable named by "KDTaskAppName"
    // in the shared-support folder; none when missing.
    static std::optional<std::string> targetAppPath();
    // True when the path exists and one of this user's processes runs it (this one included).
    static bool isLaunchedApp(const std::string& path);

    // Temporary page folder "Pgw_<KDDeviceName>_Tmp" in the user's cache
    // folder, private to the user (0700), with "tmpImg", "dstImg" and "Multi".
    static std::string tmpImageFolderPath();
    // Throws away any earlier folder and makes it anew with "tmpImg" and "dstImg".
    static void createTmpFolder();
    static void removeTmpFolder();
    // The subfolder, made when missing; none when the folder is missing or not safe.
    static std::optional<std::string> createAndTmpImgFolderPath();
    static std::optional<std::string> createAndDstImgFolderPath();
    static std::optional<std::string> createAndMultiFolderPath();
    // ".../tmpImg/tmpImg_%d" and ".../dstImg/dstImg_%d": formats for FormatText()
    // with the page number (a "%" in the folder's path comes doubled).
    static std::optional<std::string> tmpBaseImageFilePathFormat();
    static std::optional<std::string> tmpDstImageFilePathFormat();

    // Files and folders.
    // Makes an absolute folder path one missing component at a time; false for
    // a relative path and at the first component that cannot be made.
    static bool checkAndMakeTargetDirectory(std::string_view path);
    static uint64_t fileBytesByPath(const std::string& path);
    static std::optional<Bytes> dataFromPath(const std::string& path);
    // Moves a file.  Across file systems it copies (streaming, with mode and
    // times) and removes the source; an existing destination is never replaced.
    static bool enhancedMovePath(const std::string& source, const std::string& destination);
    // Shows a folder in the desktop's file browser (xdg-open) and waits; other paths are ignored.
    static void openLinkPath(const std::string& path);
    // The desktop entry of the mail program for "mailto:" links, for display; none without one.
    static std::optional<std::string> defaultMailAppPath();

    // The helper programs of the desktop (tests put their own in place).
    struct DesktopPrograms {
        std::string xdgOpen = "/usr/bin/xdg-open";
        std::string xdgMime = "/usr/bin/xdg-mime";
    };
    static void setDesktopPrograms(DesktopPrograms programs);

    // Archiving: a property-list value as binary property-list data and back.
    // Decoding takes only property-list types within size and depth limits and
    // answers none for data it cannot decode.
    static std::optional<Bytes> encodeDictToData(const Value& object);
    static std::optional<Value> decodeDataToDict(const std::optional<Bytes>& data);

    // Localisation.
    // The first of the application's preferred localisations ("en", "ja", "zh-Hans" ...).
    static std::optional<std::string> currentLocaleStr();
    static bool isEqualToLocaleStr(std::string_view code);

    // A new UUID in its standard text form on every call.
    static std::string uuidString();

    // Strings.  File-name rule of the file-name sheet: no leading ".", none of
    // the characters yen sign, / : * ? < > | and the double quote.
    static std::optional<std::string> deleteSpaceHeadAndTail(std::string_view s);
    static bool isHeadCharDotInString(std::string_view name);
    static bool isValidNameInString(std::string_view name);
    // The rule again for a name read from stored data (defaults, backup,
    // import), which no sheet has checked: it also refuses NUL and other
    // control characters, so a stored name cannot leave its folder.
    static bool isValidStoredFileName(std::string_view name);
    // The first (or, backwards, the last) character of `str` that is one of
    // `chars`; {npos, 0} when none is; {0, 0} when either is empty.
    static TextRange rangeOfCharInStrByOption(std::string_view chars, std::string_view str, bool backwards);
    // `str` without the first occurrence of `part`; none when it does not occur.
    static std::optional<std::string> deleteString(std::string_view str, std::string_view part);
    // The largest number of n decimal digits; 0 for n <= 0, INT64_MAX from 19 on.
    static int64_t maxDigNumForFileWrite(int64_t n);
};

} // namespace pgw
