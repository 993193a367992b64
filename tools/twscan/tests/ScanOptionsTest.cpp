#include "ScanOptions.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(options->actions[2].id, 4376);
}

TEST(ScanOptions, RefusesWhatItCannotRead) {
    const std::vector<std::vector<std::string>> bad = {
        {"--get", "nosuchcap"}, {"--get", "0x10000"}, {"--get", "-1"}, {"--set", "pixeltype"},
        {"--set", "=2"},        {"--frobnicate"},     {"--source"},    {"--get"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseScanOptions(args, &error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace twscan
