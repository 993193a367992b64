// A private home for each test: $HOME and $XDG_CONFIG_HOME in a new
// temporary folder, the main bundle on the source tree's resources with an
// empty plug-ins folder, English texts, and an image catalogue that knows
// every name, settings format 4.  The process-wide services are put back
// afterwards.
#pragma once

#include "app/foundation/AppBundle.h"
#include "app/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pgw::test {

class FoundationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the main bundle by `edit` applied to the test's bundle.
    template <class Edit> void editBundle(Edit edit) {
        AppBundle b = *AppBundle::main();
        edit(b);
        AppBundle::setMain(std::move(b));
        UserDefaults::resetStandard();
    }
    // Texts for `languages`, from the source tables plus those written into the test's string folder.
    void useLanguages(const std::vector<std::string>& languages);
    void writeStringTable(const std::string& code, const std::string& text);
    void installPlugin(const std::string& name);

    std::shared_ptr<UserDefaults> defaults() const { return UserDefaults::standard(); }
    void writeFile(const std::string& path, const std::string& content) const;
    std::string readFile(const std::string& path) const;

    std::string root_;       // the temporary folder
    std::string home_;       // $HOME
    std::string configDir_;  // $XDG_CONFIG_HOME
    std::string stringsDir_; // string tables of the test
};

// What a model's saver writes into a new dictionary.
template <class Model> Dict saved(const Model& m, void (Model::*save)(Dict*) const) {
    Dict d;
    (m.*save)(&d);
    return d;
}

// A dictionary from a literal list, for fixtures.
Dict dictOf(std::initializer_list<std::pair<const std::string, Value>> entries);

} // namespace pgw::test
