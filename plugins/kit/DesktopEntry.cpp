/*
 * Finds the applications installed on a Linux desktop and turns their entries into argument
 * vectors for given files. The data folders are walked for .desktop files and each id is settled
 * on one path before load parses any of them, so the content of an entry plays no part in
 * precedence. A command takes two passes over Exec: splitExec undoes the quoting, then commandsFor
 * finds how the words take files and expands them. load has removed the string escapes before
 * that, and the two layers of escaping must stay in this order. A value that cannot be used gives
 * an empty optional, not a partial command.
 */
#include "plugins/kit/DesktopEntry.h"

#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace pgw::plugin {

namespace {

// Real entries are a few kilobytes; translations make some larger.
constexpr size_t kMaxEntryBytes = 1u << 20;

// Empty items are dropped, so "a;;b;" gives a and b, and callers may read front() of an item
// without a check.
std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    while (!text.empty()) {
        const size_t at = text.find(separator);
        if (std::string_view item = text.substr(0, at); !item.empty()) {
            items.emplace_back(item);
        }
        text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    }
    return items;
}

// The string escapes of a desktop-entry value: \s \n \t \r \\.
std::string unescapeValue(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        // The pair is consumed whole, so two backslashes followed by n give a backslash and the
        // letter n, not a line break.
        switch (raw[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Kept for the Exec quoting rules, which have their own escapes.
            out += '\\';
            out += raw[i];
        }
    }
    return out;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because folders can pass the X_OK check too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Adds the entries below one folder to byId, keyed by desktop id. A folder that cannot be opened
// adds nothing, as the data folders need not exist.
void collectEntries(const std::string& folder, const std::string& idPrefix,
                    std::map<std::string, std::string>& byId, int depth) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // The names are read in full and the folder closed before any recursion, so only one folder is
    // open at a time.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        if (name.empty() || name.front() == '.') {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            continue;
        }
        // Entries in subfolders get ids with "-" for "/", as the desktop names them.
        if (S_ISDIR(st.st_mode) && depth < 4) {
            // kde/foo.desktop gets the id kde-foo.desktop. Since stat follows links, a link back
            // to a parent folder would recurse on and on without the depth limit, which admits
            // four levels of subfolders.
            collectEntries(path, idPrefix + name + "-", byId, depth + 1);
        } else if (S_ISREG(st.st_mode) && name.size() > 8 && name.ends_with(".desktop")) {
            // emplace keeps an id that is already there: of a-b.desktop and a/b.desktop in one
            // folder, the first one read stays.
            byId.emplace(idPrefix + name, path);
        }
    }
}

} // namespace

// A repeated key takes its last value. Keys are compared in full, so a translated Name[de] is
// ignored and name_ holds the untranslated text.
std::optional<DesktopEntry> DesktopEntry::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (qx::foundation::ReadWholeFile(path, bytes, kMaxEntryBytes) != qx::foundation::FileReadStatus::Ok) {
        return std::nullopt;
    }
    const std::string text(bytes.begin(), bytes.end());
    DesktopEntry entry;
    entry.path_ = path;
    std::string type;
    bool inMainGroup = false;
    bool hidden = false;
    for (const std::string& rawLine : splitList(text, '\n')) {
        std::string_view line(rawLine);
        // With CRLF line ends "true\r" would not equal "true". The test for an empty line must
        // follow, since a blank line is still "\r" here.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Other groups, such as those of desktop actions, have Name and Exec keys too, which
            // must not overwrite the main ones.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Only the first "=" separates, so Exec=env A=1 view keeps "env A=1 view" as its value.
        const size_t eq = line.find('=');
        if (!inMainGroup || eq == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') {
            key.remove_suffix(1);
        }
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        if (key == "Type") {
            type = value;
        } else if (key == "Name") {
            entry.name_ = unescapeValue(value);
        } else if (key == "Icon") {
            entry.icon_ = unescapeValue(value);
        } else if (key == "Exec") {
            // Only the string escapes are undone here. Four backslashes inside quotes in the file
            // are two in exec_ and one after splitExec.
            entry.exec_ = unescapeValue(value);
        } else if (key == "TryExec") {
            entry.tryExec_ = unescapeValue(value);
        } else if (key == "MimeType") {
            entry.mimeTypes_ = splitList(value, ';');
        } else if (key == "NoDisplay") {
            entry.noDisplay_ = value == "true";
        } else if (key == "Hidden") {
            hidden = value == "true";
        }
    }
    // Checked after the last line because the keys may come in any order.
    if (type != "Application" || hidden || entry.exec_.empty()) {
        return std::nullopt;
    }
    if (entry.name_.empty()) {
        // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is taken.
        entry.name_ = path.substr(path.rfind('/') + 1);
    }
    return entry;
}

// The order is the precedence that applicationsFor relies on: the user's folder, then the others
// as listed. An empty variable counts as unset.
std::vector<std::string> DesktopEntry::applicationFolders() {
    std::vector<std::string> folders{qx::foundation::DataFolder() + "/applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& d : splitList(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':')) {
        // Relative entries would depend on the current folder.
        if (d.front() == '/') {
            folders.push_back(d + "/applications");
        }
    }
    return folders;
}

std::vector<DesktopEntry> DesktopEntry::applicationsFor(const std::vector<std::string>& mimeTypes) {
    // Ids are settled before any file is loaded, so a user's entry with Hidden=true also masks the
    // system entry of the same id.
    std::map<std::string, std::string> byId;
    for (const std::string& folder : applicationFolders()) {
        std::map<std::string, std::string> here;
        collectEntries(folder, "", here, 0);
        byId.merge(here); // an id already found in an earlier folder stays
    }
    std::vector<DesktopEntry> entries;
    for (const auto& [id, path] : byId) {
        std::optional<DesktopEntry> e = load(path);
        if (!e || e->noDisplay_ || (!e->tryExec_.empty() && !findProgram(e->tryExec_))) {
            continue;
        }
        const bool takes =
            mimeTypes.empty() || std::any_of(mimeTypes.begin(), mimeTypes.end(), [&](const auto& m) {
                return std::find(e->mimeTypes_.begin(), e->mimeTypes_.end(), m) != e->mimeTypes_.end();
            });
        if (takes) {
            entries.push_back(std::move(*e));
        }
    }
    // The map runs in id order and the sort is stable, so entries of equal name stay ordered by
    // id. Names compare by byte, which puts "Zebra" before "apple".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DesktopEntry& a, const DesktopEntry& b) { return a.name_ < b.name_; });
    return entries;
}

// Quotes may open and close inside a word: a"b c"d is the one word "ab cd". The result keeps no
// trace of quoting and field codes pass through unchanged, so commandsFor expands a quoted %f as
// well.
std::optional<std::vector<std::string>> DesktopEntry::splitExec(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that a quoted empty string still counts as a word here,
    // while a run of blanks yields none.
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                // Inside quotes only these four may, and must, be escaped.
                if (i + 1 == exec.size() ||
                    std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos) {
                    return std::nullopt;
                }
                // Takes the escaped character literally; without the increment an escaped quote
                // would end the quoted part.
                word += exec[++i];
            } else if (c == '`' || c == '$') {
                return std::nullopt;
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word.
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
            continue;
        }
        // Characters a shell would read as syntax have no place outside quotes.
        if (std::string_view("`$\\;&|<>(){}'*?#~").find(c) != std::string_view::npos) {
            return std::nullopt;
        }
        word += c;
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    if (words.empty()) {
        return std::nullopt;
    }
    return words;
}

namespace {

// Expands the field codes of one word; `file` is the single file of a
// %f/%u command, empty for a list command.  False for an unknown code.
bool expandWord(const std::string& word, const std::string& file, bool asUrl, std::vector<std::string>& out,
                const DesktopEntry& entry) {
    // %i can become two arguments, so it is accepted only as a whole word; inside a longer one it
    // reaches the default case and fails.
    if (word == "%i") {
        // "--icon <Icon>" as two words, or nothing.
        if (!entry.icon().empty()) {
            out.push_back("--icon");
            out.push_back(entry.icon());
        }
        return true;
    }
    std::string result;
    // With no file, --file=%f stays as "--file=", while a bare %f vanishes.
    bool onlyCodes = true;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            result += word[i];
            onlyCodes = false;
            continue;
        }
        if (i + 1 == word.size()) {
            return false;
        }
        switch (word[++i]) {
        case '%':
            result += '%';
            onlyCodes = false;
            break;
        case 'f':
        case 'u':
            if (!file.empty()) {
                result += asUrl ? fileUrl(file) : file;
            }
            break;
        case 'c':
            result += entry.name();
            break;
        case 'k':
            result += entry.path();
            break;
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
            // Deprecated codes expand to nothing.
            break;
        default:
            return false;
        }
    }
    // A word of codes only that expanded to nothing is no word at all.
    if (!(onlyCodes && result.empty())) {
        out.push_back(std::move(result));
    }
    return true;
}

} // namespace

// The words are scanned first to settle how files are passed, and only then are commands built.
// For /a and /b, "view -n %F" gives one command ending in /a /b, and "view -n %f" gives two. With
// no files, a %f entry gives an empty list, the other kinds one command without files.
std::optional<std::vector<std::vector<std::string>>>
DesktopEntry::commandsFor(const std::vector<std::string>& files) const {
    const std::optional<std::vector<std::string>> words = splitExec(exec_);
    if (!words) {
        return std::nullopt;
    }
    enum class Mode { None, Single, List } mode = Mode::None;
    bool urls = false;
    size_t listAt = 0;
    for (size_t w = 0; w < words->size(); ++w) {
        const std::string& word = (*words)[w];
        for (size_t i = 0; i + 1 < word.size(); ++i) {
            if (word[i] != '%') {
                continue;
            }
            const char code = word[i + 1];
            // Steps over the code so that %% is read as a pair; otherwise %%f would count as a
            // file code instead of the literal text %f.
            ++i;
            if (code == 'F' || code == 'U') {
                // A list of files is whole words, once.
                if (word.size() != 2 || mode != Mode::None || w == 0) {
                    return std::nullopt;
                }
                mode = Mode::List;
                urls = code == 'U';
                listAt = w;
            } else if (code == 'f' || code == 'u') {
                // At most one of the four file codes may appear in a command, and none in the
                // program word.
                if (mode != Mode::None || w == 0) {
                    return std::nullopt;
                }
                mode = Mode::Single;
                urls = code == 'u';
            }
        }
    }
    // build expands from word 1 on, so a code in the program word would stay as text; even %% is
    // refused.
    if (words->front().find('%') != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::string> program = findProgram(words->front());
    if (!program) {
        return std::nullopt;
    }

    // Fills argv for one command. On false the caller gives up the whole result, including
    // commands already built for earlier files.
    auto build = [&](const std::string& file, std::vector<std::string>& argv) {
        argv.push_back(*program);
        for (size_t w = 1; w < words->size(); ++w) {
            if (mode == Mode::List && w == listAt) {
                for (const std::string& f : files) {
                    argv.push_back(urls ? fileUrl(f) : f);
                }
                continue;
            }
            if (!expandWord((*words)[w], file, urls, argv, *this)) {
                return false;
            }
        }
        // These are plain paths: urls can be true only when a file code was found.
        if (mode == Mode::None) {
            argv.insert(argv.end(), files.begin(), files.end());
        }
        return true;
    };

    std::vector<std::vector<std::string>> commands;
    if (mode == Mode::Single) {
        for (const std::string& f : files) {
            std::vector<std::string> argv;
            if (!build(f, argv)) {
                return std::nullopt;
            }
            commands.push_back(std::move(argv));
        }
    } else {
        std::vector<std::string> argv;
        if (!build({}, argv)) {
            return std::nullopt;
        }
        commands.push_back(std::move(argv));
    }
    return commands;
}

std::optional<std::string> findProgram(const std::string& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    // A relative name such as bin/tool is refused, neither resolved against the current folder nor
    // searched for.
    if (program.find('/') != std::string::npos) {
        return program.front() == '/' && isExecutableFile(program) ? std::optional<std::string>(program)
                                                                   : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    // An empty item of $PATH traditionally means the current folder; splitList drops it.
    for (const std::string& dir : splitList(path && *path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        // Only absolute folders: "." on $PATH would run whatever lies beside the files.
        if (dir.front() == '/' && isExecutableFile(dir + "/" + program)) {
            return dir + "/" + program;
        }
    }
    return std::nullopt;
}

void useDesktopProgramsOnPath() {
    // A helper that is not found keeps the value of a default-built set.
    PgwUtilsMethod::DesktopPrograms programs;
    programs.xdgOpen = findProgram("xdg-open").value_or(programs.xdgOpen);
    programs.xdgMime = findProgram("xdg-mime").value_or(programs.xdgMime);
    PgwUtilsMethod::setDesktopPrograms(std::move(programs));
}

std::string fileUrl(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: a negative char would make c >> 4 index before the table. The
    // UTF-8 bytes C3 A9 become %C3%A9.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

} // namespace pgw::plugin
