// The user's folders: absolute settings win, relative ones are ignored, and
// without $HOME the password database answers.
#include "foundation/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace qx::foundation {
namespace {

// Changes environment variables for one test and puts them back afterwards, so a test's settings
// do not leak into later ones in the same process.
class Environment : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const char* value) {
        // The old value is saved on the first Set of a name alone. XDG_CONFIG_HOME is set twice in
        // the first test, and TearDown must bring back what stood before both calls.
        if (mSaved.find(name) == mSaved.end()) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string, since setenv may invalidate getenv's pointer; nullopt records
            // an unset name, which differs from an empty one.
            mSaved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    std::map<std::string, std::optional<std::string>> mSaved;
};

TEST_F(Environment, AbsoluteSettingsWinAndRelativeOnesAreIgnored) {
    Set("HOME", "/home/scan");
    Set("XDG_CONFIG_HOME", nullptr);
    Set("XDG_CACHE_HOME", "relative/cache");
    Set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(HomeFolder(), "/home/scan");
    EXPECT_EQ(ConfigFolder(), "/home/scan/.config");
    EXPECT_EQ(CacheFolder(), "/home/scan/.cache");
    EXPECT_EQ(DataFolder(), "/data");
    Set("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(ConfigFolder(), "/cfg");
}

TEST_F(Environment, WithoutAnAbsoluteHomeThePasswordDatabaseAnswers) {
    // Unset, empty and relative: none of the three is an absolute path.
    for (const char* home : {static_cast<const char*>(nullptr), "", "home"}) {
        Set("HOME", home);
        Set("XDG_CONFIG_HOME", nullptr);
        const std::string folder = HomeFolder();
        // Stops the test on an empty result, because front() on an empty string is undefined.
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.front(), '/');
        EXPECT_EQ(ConfigFolder(), folder + "/.config");
    }
}

} // namespace
} // namespace qx::foundation
