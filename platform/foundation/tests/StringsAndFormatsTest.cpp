// The strings-file reader that both the application and the data source
// use, and the one filler of format texts.
#include "foundation/StringsFile.h"
#include "foundation/TextFormat.h"
#include "foundation/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qx::foundation {
namespace {

TEST(StringsFile, ReadsEntriesCommentsAndEscapes) {
    auto r = StringsFile::parse("\xEF\xBB\xBF/* head\n comment */\n"
                                "\"a\" = \"x \\\"quoted\\\" \\\\ \\n\";\n"
                                "// line comment\n"
                                "bare_key.1 = \"\\U00A5 \\UD83D\\UDE00\";\n");
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries["a"], "x \"quoted\" \\ \n");
    // \U00A5 becomes the two bytes C2 A5. The surrogates D83D and DE00 are joined into one
    // character, U+1F600, which takes four bytes, instead of being written as two separate ones.
    EXPECT_EQ(r.entries["bare_key.1"], "\xC2\xA5 \xF0\x9F\x98\x80");
}

TEST(StringsFile, StopsAtTheFirstMalformedEntry) {
    // The second entry lacks its semicolon, so only "a" is kept: the broken entry is dropped and
    // the sound one after it is not read.
    auto r = StringsFile::parse("\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";");
    EXPECT_EQ(r.entries.size(), 1u);
    EXPECT_NE(r.error.find("line 2"), std::string::npos);
    EXPECT_FALSE(StringsFile::parse("\"a\" = \"unterminated;").error.empty());
    EXPECT_FALSE(StringsFile::parse("/* open").error.empty());
}

TEST(TextFormat, FillsThePlaceholderAndNothingElse) {
    struct Case {
        const char* format;
        FormatArgument arg;
        const char* expected;
    };
    // A doubled percent sign becomes a single one and uses up no argument. An unknown conversion
    // such as %f and a lone percent sign stay as they are.
    const Case cases[] = {
        {"%d dpi", int64_t{300}, "300 dpi"},
        {"error %ld.", int64_t{-5}, "error -5."},
        {"in %@", std::string("Japanese"), "in Japanese"},
        {"%1$@ only", std::string("x"), "x only"},
        {"100%% and %d", int64_t{7}, "100% and 7"},
        {"%f %", int64_t{1}, "%f %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.arg), c.expected) << c.format;
    }
}

TEST(TextFormat, SeveralArgumentsInTurnOrByPosition) {
    const std::vector<FormatArgument> args{int64_t{2}, int64_t{9}};
    EXPECT_EQ(FormatText("Saving page %d of %d", args), "Saving page 2 of 9");
    // Positions count from 1, so %2$d takes the 9 and %1$d the 2, whatever their order in the
    // text.
    EXPECT_EQ(FormatText("%2$d pages, page %1$d", args), "9 pages, page 2");
    EXPECT_EQ(FormatText("%d %d %d", args), "2 9 %d"); // no third argument
    EXPECT_EQ(FormatText("100%% of %d", args), "100% of 2");
}

TEST(StringsFile, ReadsTheDataSourceTableForm) {
    // Blank lines, indentation, missing spaces around the equals sign, a space before the
    // semicolon and a CRLF ending are all accepted.
    const auto table =
        StringsFile::parse("// texts\n\n\"A\" = \"one\";\n  \"B \\\"q\\\"\"=\"two\\nlines\\\\\" ;\r\n");
    EXPECT_EQ(table.error, "");
    EXPECT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries.at("A"), "one");
    EXPECT_EQ(table.entries.at("B \"q\""), "two\nlines\\");
}

TEST(StringsFile, RefusesMalformedEntries) {
    // The texts lack, in turn, the semicolon, the equals sign, the closing quote, a proper entry
    // after the first, and the value.
    for (const char* text :
         {"\"A\" = \"one\"", "\"A\" \"one\";", "\"A\" = \"one;\n", "\"A\" = \"one\"; trailing", "\"A\" = ;"})
        EXPECT_FALSE(StringsFile::parse(text).error.empty()) << text;
}

TEST(TextFormat, IntegerPlaceholdersTakeFlagsAndAWidth) {
    struct Case {
        const char* format;
        int64_t value;
        const char* expected;
    };
    // The argument is a 64-bit integer whatever the placeholder says: -1 under %u gives 2^64 - 1,
    // not a 32-bit number, and %s prints the number too. Widths pad on the left, with zeros after
    // a 0 flag, or on the right after a minus: 0xab under %04x gives 00ab.
    const Case cases[] = {
        {"Error (%d).", 291, "Error (291)."},
        {"%5d|", 7, "    7|"},
        {"%-3d|", 7, "7  |"},
        {"0x%X", 0x123, "0x123"},
        {"%04x", 0xab, "00ab"},
        {"%ld %%", 3, "3 %"},
        {"%u", -1, "18446744073709551615"},
        {"none", 3, "none"},
        {"%s", 1, "1"},
        // Anything else is shown as it stands: the text is data, never a printf format.
        {"%n", 1, "%n"},
        {"%*d", 1, "%*d"},
        {"%.3d", 1, "%.3d"},
        {"%123d", 1, "%123d"},
        {"%0$d", 1, "%0$d"},
        {"trailing %", 1, "trailing %"},
        {"%d and %d", 1, "1 and %d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.value), c.expected) << c.format;
}

} // namespace
} // namespace qx::foundation

TEST(Utf8, AcceptsOnlyWellFormedText) {
    EXPECT_TRUE(qx::foundation::isValidUtf8("/home/Zoë/日本/Pagewick"));
    EXPECT_TRUE(qx::foundation::isValidUtf8("\xf0\x9f\x93\x84"));  // U+1F4C4
    // Decoded loosely, these two bytes would give 0x2F, a second spelling of the slash.
    EXPECT_FALSE(qx::foundation::isValidUtf8("\xc0\xaf"));         // overlong slash
    // The three bytes would decode to U+D800, the first surrogate.
    EXPECT_FALSE(qx::foundation::isValidUtf8("\xed\xa0\x80"));     // surrogate
    EXPECT_FALSE(qx::foundation::isValidUtf8("abc\xe2\x82"));      // cut short
    // This would be U+110000, the first value beyond the range.
    EXPECT_FALSE(qx::foundation::isValidUtf8("\xf4\x90\x80\x80")); // past U+10FFFF
    EXPECT_FALSE(qx::foundation::isValidUtf8("\x80"));             // stray continuation
}

TEST(Utf8, ABrokenSequenceCostsOneByte) {
    // E2 announces three bytes but z follows the second, so E2 fails alone; then 82 fails as a
    // stray continuation byte, and z is still read. The last three bytes are a whole U+20AC.
    const std::string text = "a\xe2\x82z\xe2\x82\xac";
    std::vector<std::optional<uint32_t>> codes;
    // The loop has no step of its own: nextUtf8 moves pos, by at least one byte even on a failure,
    // or the loop would not end.
    for (size_t pos = 0; pos < text.size();)
        codes.push_back(qx::foundation::nextUtf8(text, pos));
    const std::vector<std::optional<uint32_t>> expected{'a', std::nullopt, std::nullopt, 'z', 0x20AC};
    EXPECT_EQ(codes, expected);
}
