/*
 * Parses text of the form key = value; into a map of entries, with comments and blanks allowed
 * between the parts. A cursor moves once through the text and counts lines as it goes; the parser
 * asks it in turn for a key, an equals sign, a value and a semicolon. The first error ends the
 * parse with a message, and the entries read up to then stay in the result.
 */
#include "foundation/StringsFile.h"

#include "foundation/Utf8.h"

#include <cctype>
#include <optional>

namespace qx::foundation {

namespace {

// Holds a view, so the text must outlive it. After a failed token the position may lie inside that
// token; the parser gives up then and does not retry.
class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}

    // Skips blanks and comments; false on an unterminated comment.
    bool skip() {
        while (pos_ < t_.size()) {
            char c = t_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (t_.substr(pos_, 2) == "//") {
                // Stops at the line break without taking it, so that the next pass counts the
                // line.
                while (pos_ < t_.size() && t_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (t_.substr(pos_, 2) == "/*") {
                size_t end = t_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    return false;
                }
                for (size_t i = pos_; i < end; ++i) {
                    line_ += t_[i] == '\n';
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool atEnd() const { return pos_ >= t_.size(); }
    bool take(char c) {
        if (pos_ < t_.size() && t_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    int line() const { return line_; }

    // A quoted string, or a bare word of letters, digits and "_.-".
    std::optional<std::string> token() {
        if (take('"')) {
            return quoted();
        }
        size_t start = pos_;
        while (pos_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[pos_])) || t_[pos_] == '_' ||
                                    t_[pos_] == '.' || t_[pos_] == '-')) {
            ++pos_;
        }
        // An empty bare word is no token, while a quoted "" is a valid empty string.
        if (pos_ == start) {
            return std::nullopt;
        }
        return std::string(t_.substr(start, pos_ - start));
    }

private:
    // Reads exactly four digits in either case: 00e9 gives 14 * 16 + 9 = 233.
    std::optional<uint32_t> hex4() {
        if (pos_ + 4 > t_.size()) {
            return std::nullopt;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = t_[pos_++];
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
            v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(c) - 'a' + 10);
        }
        return v;
    }

    // The opening quote is already taken. Line breaks inside the quotes are kept as text, and
    // bytes outside escapes are copied unchanged.
    std::optional<std::string> quoted() {
        std::string out;
        while (pos_ < t_.size()) {
            char c = t_[pos_++];
            if (c == '"') {
                return out;
            }
            if (c == '\n') {
                ++line_;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= t_.size()) {
                return std::nullopt;
            }
            char e = t_[pos_++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'U':
            case 'u': {
                std::optional<uint32_t> u = hex4();
                if (!u) {
                    return std::nullopt;
                }
                uint32_t cp = *u;
                // A high surrogate followed by \U must form a pair, or the string fails. For D83D
                // and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (cp >= 0xD800 && cp < 0xDC00 && t_.substr(pos_, 2) == "\\U") {
                    pos_ += 2;
                    std::optional<uint32_t> low = hex4();
                    if (!low || *low < 0xDC00 || *low >= 0xE000) {
                        return std::nullopt;
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                } else if (cp >= 0xD800 && cp < 0xE000) {
                    // A surrogate on its own is no character and has no valid UTF-8 form, so the
                    // replacement character takes its place.
                    cp = 0xFFFD;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                out += e;
                break; // \" \\ and any other escaped character stand for themselves
            }
        }
        return std::nullopt;
    }

    std::string_view t_;
    size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

StringsFile::Result StringsFile::parse(std::string_view text) {
    Result r;
    // A UTF-8 byte order mark would otherwise be read as the start of the first key and fail.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    Reader in(text);
    while (true) {
        if (!in.skip()) {
            r.error = "unterminated comment at line " + std::to_string(in.line());
            return r;
        }
        if (in.atEnd()) {
            return r;
        }
        // Noted before the key is read, so an error names the line where the entry starts, even if
        // it breaks further down.
        int line = in.line();
        std::optional<std::string> key = in.token();
        // The result can be ignored here and below: an unterminated comment leaves the position at
        // its slash, where the next expected part is not found and the entry is reported as
        // malformed.
        in.skip();
        bool assigned = key && in.take('=');
        in.skip();
        std::optional<std::string> value = assigned ? in.token() : std::nullopt;
        in.skip();
        // A missing key or equals sign also ends up here, as no value is read then. The last entry
        // needs its semicolon too.
        if (!value || !in.take(';')) {
            r.error = "malformed entry at line " + std::to_string(line);
            return r;
        }
        // When a key occurs twice, the later value wins.
        r.entries.insert_or_assign(std::move(*key), std::move(*value));
    }
}

} // namespace qx::foundation
