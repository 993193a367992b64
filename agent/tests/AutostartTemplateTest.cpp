#include "WickAppUtility.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The installed template and the entry the agent writes must not drift apart:
// the agent recognises its entries by the mark key, and a copied template it
// did not recognise would stay behind for good.
TEST(AutostartTemplate, IsTheEntryTheAgentWritesForItsInstalledPath) {
    const fs::path config = fs::temp_directory_path() / ("agent-template-" + std::to_string(getpid()));
    fs::remove_all(config);
    fs::create_directories(config);
    wick::AutostartItem item(config.string(), "WickQX-T72", AGENT_INSTALLED_PATH);
    ASSERT_TRUE(item.set(true));
    const std::string written = ReadAll(item.path());
    fs::remove_all(config);
    const std::string installed = ReadAll(AGENT_AUTOSTART_TEMPLATE);
    ASSERT_FALSE(installed.empty()) << AGENT_AUTOSTART_TEMPLATE;
    EXPECT_EQ(installed, written);
}

} // namespace
