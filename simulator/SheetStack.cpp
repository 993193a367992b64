// Sheet-stack files describe what lies in the simulated feeder, top sheet
// first. The format is line based text:
//
//   # comment               (a '#' line or an empty line is skipped)
//   qxsim-sheets 1          (the first other line: name and version)
//   sheet key=value ...     (one sheet, or `count` equal sheets)
//
// Keys of a sheet line, each at most once:
//   paper=letter|legal|a4|a5|card   size by name (default letter)
//   size=WxH       width and length in 1/1200 inch (600..10208 x 600..40800)
//   offset=X,Y     position on the belt, 1/1200 inch (|X| <= 10208, |Y| <= 12000)
//   skew=D         clockwise turn in degrees (|D| <= 45)
//   front=, back=  text|rules|photo|blank|words|... (defaults text and blank;
//                  the whole list is kContents below)
//   seed=N         content seed, 0..4294967295 (default: the sheet's position)
//   fault=none|jam|doublefeed|skew|cover
//   length=known|unknown   whether the scanner reports the measured length
//   count=N        that many sheets (1..1000), seeds counting up
// A file is at most 1 MiB, a line at most 1024 bytes, a stack at most 1000 sheets.

#include "SheetStack.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "NameTable.h"

namespace qxsim {
namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxSheets = 1000;
constexpr int64_t kMinSide = 600;     // half an inch
constexpr int64_t kMaxWidth = 10208;  // the feeder's width
constexpr int64_t kMaxLength = 40800; // 34 inch
constexpr int64_t kMaxOffsetX = 10208;
constexpr int64_t kMaxOffsetY = 12000;
constexpr double kMaxSkew = 45.0;
// The header is compared after its words are joined again with one space, so extra blanks or tabs
// between name and version are still accepted.
constexpr std::string_view kMagic = "qxsim-sheets 1";

struct PaperName {
    std::string_view name;
    uint32_t width, length;
};
// Sizes are in 1/1200 inch with fractions dropped: a4 is 210 mm wide, and 210 / 25.4 * 1200 =
// 9921.26 gives 9921.
constexpr PaperName kPapers[] = {
    {"letter", 10200, 13200}, {"legal", 10200, 16800}, {"a4", 9921, 14031},
    {"a5", 6992, 9921},       {"card", 4050, 2551},
};

constexpr Named<SheetContent> kContents[] = {
    {"text", SheetContent::Text},
    {"rules", SheetContent::Rules},
    {"photo", SheetContent::Photo},
    {"blank", SheetContent::Blank},
    {"blankpaper", SheetContent::BlankPaper},
    {"pagenumber", SheetContent::PageNumber},
    {"pencil", SheetContent::PencilLine},
    {"stamp", SheetContent::Stamp},
    {"grayphoto", SheetContent::GrayPhoto},
    {"colourphoto", SheetContent::ColourPhoto},
    {"colourtext", SheetContent::ColourText},
    {"printedtext", SheetContent::PrintedText},
    {"penstroke", SheetContent::PenStroke},
    {"textline", SheetContent::TextLine},
    {"words", SheetContent::Words},
    {"punchholes", SheetContent::PunchHoles},
    {"showthrough", SheetContent::ShowThrough},
    {"beltstrip", SheetContent::BeltStrip},
};

constexpr Named<SheetFault> kFaults[] = {
    {"none", SheetFault::None}, {"jam", SheetFault::PaperJam},    {"doublefeed", SheetFault::DoubleFeed},
    {"skew", SheetFault::Skew}, {"cover", SheetFault::CoverOpen},
};

// Succeeds only if the number takes up the whole text, so "12x", " 12" and "+12" fail. The type of
// `out` sets the range: a value that does not fit fails, and so does a minus sign when T is
// unsigned.
template <typename T> bool parseInt(std::string_view text, T& out) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// On false `out` may already hold a number outside the range, so callers must use it only after
// true.
bool parseInRange(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    return parseInt(text, out) && out >= lo && out <= hi;
}

// Splits at the first separator: "10200x13200" gives 10200 and 13200. A second separator stays in
// the second half and makes that number fail.
bool parsePair(std::string_view text, char sep, int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2,
               int64_t& a, int64_t& b) {
    const size_t at = text.find(sep);
    return at != std::string_view::npos && parseInRange(text.substr(0, at), lo1, hi1, a) &&
           parseInRange(text.substr(at + 1), lo2, hi2, b);
}

// One "key=value" of a sheet line into the sheet; false with a reason.
bool applyKey(std::string_view key, std::string_view value, Sheet& sheet, int64_t& count, std::string& why) {
    int64_t a = 0, b = 0;
    if (key == "paper") {
        // paper and size both write width and length. They count as different keys, so a line may
        // carry both, and the later one wins.
        for (const PaperName& p : kPapers)
            if (p.name == value) {
                sheet.width = p.width;
                sheet.length = p.length;
                return true;
            }
        why = "unknown paper";
    } else if (key == "size") {
        if (parsePair(value, 'x', kMinSide, kMaxWidth, kMinSide, kMaxLength, a, b)) {
            sheet.width = uint32_t(a);
            sheet.length = uint32_t(b);
            return true;
        }
        why = "size must be WxH within 600..10208 x 600..40800";
    } else if (key == "offset") {
        if (parsePair(value, ',', -kMaxOffsetX, kMaxOffsetX, -kMaxOffsetY, kMaxOffsetY, a, b)) {
            sheet.offsetX = int32_t(a);
            sheet.offsetY = int32_t(b);
            return true;
        }
        why = "offset must be X,Y within the belt";
    } else if (key == "skew") {
        double d = 0;
        const char* end = value.data() + value.size();
        auto [ptr, ec] = std::from_chars(value.data(), end, d);
        // from_chars also reads "inf" and "nan" as doubles, hence the test for a finite value.
        // Both -45 and 45 are accepted.
        if (!value.empty() && ec == std::errc() && ptr == end && std::isfinite(d) &&
            std::abs(d) <= kMaxSkew) {
            sheet.skewDegrees = d;
            return true;
        }
        why = "skew must be a number of degrees within 45";
    } else if (key == "front" || key == "back") {
        // The conditional yields the field itself, not a copy, so one lookup writes straight into
        // the chosen side.
        if (lookUp(kContents, value, key == "front" ? sheet.front : sheet.back))
            return true;
        why = "unknown content";
    } else if (key == "seed") {
        // The seed field is 32 bits and unsigned, so its type alone does the range check:
        // 4294967295 passes, 4294967296 and -1 do not.
        if (parseInt(value, sheet.seed))
            return true;
        why = "seed must be an unsigned 32-bit number";
    } else if (key == "fault") {
        if (lookUp(kFaults, value, sheet.fault))
            return true;
        why = "unknown fault";
    } else if (key == "length") {
        if (value == "known" || value == "unknown") {
            sheet.lengthUnknown = value == "unknown";
            return true;
        }
        why = "length must be known or unknown";
    } else if (key == "count") {
        // The count is not part of the sheet. It goes back to parseSheetStack, which makes the
        // copies once the whole line has been read.
        if (parseInRange(value, 1, kMaxSheets, count))
            return true;
        why = "count must be 1..1000";
    } else {
        why = "unknown key";
    }
    return false;
}

// The returned views point into the caller's text and are valid only as long as it is. Runs of
// blanks never yield an empty word, so callers may take front() of each one.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

} // namespace

// Whatever is not set here keeps the defaults of Sheet: letter size, text in front, a blank back,
// no fault. The seeds 1 to 5 are the ones a file with five plain sheet lines would get.
std::vector<Sheet> builtInSheets() {
    std::vector<Sheet> s(5);
    s[0].seed = 1; // a letter page of text
    s[1].front = SheetContent::Rules;
    s[1].back = SheetContent::Text;
    s[1].seed = 2;
    s[2].front = SheetContent::Photo;
    s[2].seed = 3;
    s[3].front = SheetContent::Blank;
    s[3].seed = 4;
    // An A5 page lying 3 degrees clockwise, half an inch right and 0.2 inch
    // late: small enough to lie whole on the belt, so its edges can be found.
    s[4].width = 6992;
    s[4].length = 9921;
    s[4].skewDegrees = 3.0;
    s[4].offsetX = 600;
    s[4].offsetY = 240;
    s[4].back = SheetContent::Text;
    s[4].seed = 5;
    return s;
}

bool parseSheetStack(const std::string& text, std::vector<Sheet>& sheets, std::string& error) {
    sheets.clear();
    auto fail = [&](size_t lineNo, const std::string& why) {
        sheets.clear();
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    if (text.size() > kMaxFileBytes)
        return fail(0, "file larger than 1 MiB");
    bool headerSeen = false;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // Without a final newline find returns npos, and the minimum turns that into the end of
        // the text. pos may then be one past the size, which ends the loop.
        const size_t eol = std::min(text.find('\n', pos), text.size());
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        // The carriage return of a CRLF line must go before the control character test, which
        // would refuse it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxLineBytes)
            return fail(lineNo, "line longer than 1024 bytes");
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and count as control characters. Comment lines are tested too.
        for (char ch : line)
            if ((unsigned char)ch < 0x20 && ch != '\t')
                return fail(lineNo, "control character");
        const std::vector<std::string_view> w = words(line);
        // Only the first word can start a comment, so blanks may precede the '#'. After a sheet's
        // keys a '#' is read as another key and refused.
        if (w.empty() || w[0].front() == '#')
            continue;
        if (!headerSeen) {
            if (w.size() != 2 || std::string(w[0]) + " " + std::string(w[1]) != kMagic)
                return fail(lineNo, "not a sheet-stack file (expected \"qxsim-sheets 1\")");
            headerSeen = true;
            continue;
        }
        if (w[0] != "sheet")
            return fail(lineNo, "expected \"sheet\"");
        Sheet sheet;
        // The default seed follows the number of sheets so far, not of lines: after a first line
        // with count=3 the next sheet gets seed 4.
        sheet.seed = uint32_t(sheets.size() + 1);
        int64_t count = 1;
        std::set<std::string_view> seen;
        for (size_t k = 1; k < w.size(); ++k) {
            // An empty key is refused here, while an empty value is left for applyKey to judge.
            // Only the first '=' separates, so any later one belongs to the value.
            const size_t eq = w[k].find('=');
            if (eq == std::string_view::npos || eq == 0)
                return fail(lineNo, "expected key=value");
            const std::string_view key = w[k].substr(0, eq);
            if (!seen.insert(key).second)
                return fail(lineNo, "key given twice: " + std::string(key));
            std::string why;
            if (!applyKey(key, w[k].substr(eq + 1), sheet, count, why))
                return fail(lineNo, std::string(key) + ": " + why);
        }
        // Checked before any copy is made: 998 sheets and count=3 would give 1001 and fail. Both
        // terms are at most 1000, so the sum cannot overflow.
        if (sheets.size() + size_t(count) > kMaxSheets)
            return fail(lineNo, "more than 1000 sheets");
        // The same sheet is copied while its seed counts up: seed=7 count=3 gives 7, 8 and 9.
        // After 4294967295 the seed wraps to 0.
        for (int64_t n = 0; n < count; ++n, ++sheet.seed)
            sheets.push_back(sheet);
    }
    // Reached when the text is empty or has only comments and blank lines. A header without any
    // sheet line is accepted and gives an empty stack.
    if (!headerSeen)
        return fail(lineNo, "not a sheet-stack file (expected \"qxsim-sheets 1\")");
    error.clear();
    return true;
}

bool loadSheetStack(const std::string& path, std::vector<Sheet>& sheets, std::string& error) {
    // The two early returns below never get to parseSheetStack, so the stack is emptied here as
    // well.
    sheets.clear();
    std::error_code ec;
    // With an error code this call does not throw: a missing path and a directory both simply
    // answer false.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string text;
    // One byte more than the limit is asked for, so parseSheetStack can tell a file that is too
    // large from one of exactly 1 MiB, and no more than that is ever read.
    text.resize(kMaxFileBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets the stream's fail bit, which is expected here. gcount
    // tells how many bytes arrived, and the zeros behind them are cut off, as they would count as
    // control characters.
    text.resize(size_t(in.gcount()));
    if (!parseSheetStack(text, sheets, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace qxsim
