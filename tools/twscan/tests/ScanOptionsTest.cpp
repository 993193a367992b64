/*
 * Hands ParseScanOptions argument lists as a shell would split them: a good list comes back as an
 * optional holding the options, a bad one as an empty optional with a message in error. The --get
 * and --set words become actions kept in the order given, so a read can be placed before or after
 * a change. The last test covers the lookups between capability names and numbers, run over the
 * whole kCapabilityNames table.
 */
#include "ScanOptions.h"
#include "CapabilityCatalog.h"

#include <gtest/gtest.h>

#include <map>

namespace twscan {
namespace {

TEST(ScanOptions, KeepsCapabilityActionsInCommandLineOrder) {
    std::string error;
    const auto options = ParseScanOptions(
        {"--source", "Kelvar QX-T72 TWAIN", "--get", "pixeltype", "--set", "0x1118=300", "--get", "4376"},
        &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->source, "Kelvar QX-T72 TWAIN");
    ASSERT_EQ(options->actions.size(), 3u);
    EXPECT_FALSE(options->actions[0].set);
    EXPECT_EQ(options->actions[0].id, 0x0101);
    EXPECT_TRUE(options->actions[1].set);
    EXPECT_EQ(options->actions[1].id, 0x1118);
    EXPECT_EQ(options->actions[1].value, "300");
    // A number without 0x is read as decimal: 4376 is 0x1118, the same capability that the --set
    // before it changed.
    EXPECT_EQ(options->actions[2].id, 4376);
}

TEST(ScanOptions, RefusesWhatItCannotRead) {
    // Identifiers are 16 bits wide, so 0x10000 is the first number past the range. The list also
    // holds options with no value after them and --set words that lack either the = or the name
    // before it.
    const std::vector<std::vector<std::string>> bad = {
        {"--get", "nosuchcap"},
        {"--get", "0x10000"},
        {"--get", "-1"},
        {"--set", "pixeltype"},
        {"--set", "=2"},
        {"--frobnicate"},
        {"--source"},
        {"--get"},
        {"--alert-button", "0"},
        {"--alert-button", "ok"},
        {"--continue-button", "3"},
    };
    for (const auto& args : bad) {
        std::string error;
        // Some lists hold a single word, so args[1] is read only after the size check.
        EXPECT_FALSE(ParseScanOptions(args, &error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

// The message names what is wrong, not only that something is.
TEST(ScanOptions, ABadCommandLineSaysWhatIsWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--scan", "--output"}, "--output needs a value: a folder"},
        {{"--set"}, "--set needs a value: CAP=VALUE"},
        {{"--set", "nosuchcap=1"}, "unknown capability 'nosuchcap' in 'nosuchcap=1'"},
        {{"--set", "pixeltype"}, "expected CAP=VALUE, got 'pixeltype'"},
        {{"--ui"}, "--ui needs --scan --output DIR"},
    };
    for (const auto& [args, said] : cases) {
        std::string error;
        EXPECT_FALSE(ParseScanOptions(args, &error));
        EXPECT_NE(error.find(said), std::string::npos) << error;
    }
}

TEST(ScanOptions, TheWindowGoesWithAScan) {
    std::string error;
    const auto options = ParseScanOptions({"--scan", "--ui", "--output", "pages"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->ui);
    EXPECT_FALSE(ParseScanOptions({"--scan", "--output", "pages"}, &error)->ui);
}

TEST(ScanOptions, AlertAnswers) {
    std::string error;
    const auto options = ParseScanOptions({"--alert-button", "2", "--continue-button", "keep"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->alertButton, 2);
    // The word keep is stored as 3, while the digit 3 typed as the value is refused in
    // RefusesWhatItCannotRead.
    EXPECT_EQ(options->continueButton, 3);
    const auto defaults = ParseScanOptions({}, &error);
    ASSERT_TRUE(defaults);
    // 0 means that no button was given. It cannot be confused with an answer, since --alert-button
    // 0 is refused.
    EXPECT_EQ(defaults->alertButton, 0);
    EXPECT_EQ(defaults->continueButton, 0);
}

TEST(ScanOptions, CapabilitiesGoByTheirNameWithOrWithoutThePrefix) {
    const struct {
        const char* text;
        uint16_t id;
    } cases[] = {
        {"ICAP_XRESOLUTION", 0x1118}, {"xresolution", 0x1118},
        {"XResolution", 0x1118},      {"CCAP_KDIM_WINDOW", 0x8034},
        {"window", 0x8034},           {"ICAP_BRIGHTNESS_BACK", 0x9901},
        {"dropout_back", 0x8808},     {"CCAP_KDIM_SCANAREA_X", 0xa000},
        {"0x8C17", 0x8c17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCapabilityId(c.text), c.id) << c.text;
    // A prefix with nothing after it names no capability.
    EXPECT_EQ(ParseCapabilityId("ICAP_"), std::nullopt);

    // A short name must not stand for two capabilities.
    std::map<std::string, uint16_t> seen;
    for (const qx::twain::SCapabilityName& entry : qx::twain::kCapabilityNames) {
        // On a clash emplace keeps the first entry and returns an iterator to it, so the message
        // shows the name just tried and the number that already holds its short form.
        const auto [it, added] = seen.emplace(ShortCapabilityName(entry.name), entry.id);
        EXPECT_TRUE(added) << entry.name << " and 0x" << std::hex << it->second;
        EXPECT_EQ(CapabilityName(entry.id), entry.name);
    }
}

} // namespace
} // namespace twscan
