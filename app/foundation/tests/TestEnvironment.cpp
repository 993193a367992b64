/*
 * Builds and takes down the private surroundings of each foundation test. SetUp first makes the
 * temporary folder, then points the environment at it, and only then installs the bundle,
 * defaults, texts and image catalogue that depend on those paths. These services are process-wide,
 * so TearDown resets them before the folder is deleted. The remaining helpers write and read files
 * below that folder.
 */
#include "TestEnvironment.h"

#include "app/foundation/ImageRef.h"
#include "app/foundation/Localization.h"
#include "app/foundation/ScannerLink.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pgw::test {

namespace {

class AllImages final : public ImageCatalog {
public:
    bool hasImage(std::string_view name) const override {
        // Names with a slash are refused, so that a file path is not mistaken for a catalogue
        // image.
        return !name.empty() && name.find('/') == std::string_view::npos;
    }
};

} // namespace

void FoundationTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "pgw-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp() has replaced the X characters in place, so the real folder name exists only from
    // here on.
    root_ = pattern;
    home_ = root_ + "/home";
    configDir_ = home_ + "/.config";
    stringsDir_ = root_ + "/strings";
    fs::create_directories(configDir_);
    fs::create_directories(stringsDir_);
    fs::create_directories(root_ + "/plugins");
    // The table is copied so that a test can add or replace string tables without touching the
    // source tree.
    fs::copy_file(std::string(PGW_SOURCE_RESOURCES) + "/strings/en.strings", stringsDir_ + "/en.strings");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1);

    AppBundle b = AppBundle::installed(root_ + "/bin/Pagewick");
    b.bundleIdentifier = "test.pagewick";
    b.resourcePath = PGW_SOURCE_RESOURCES;
    b.builtInPlugInsPath = root_ + "/plugins";
    b.sharedSupportPath = root_ + "/support";
    b.info["KDCurrentFileVersion"] = Value(4);
    AppBundle::setMain(std::move(b));
    UserDefaults::resetStandard();
    useLanguages({"en"});
    ImageCatalog::setMain(std::make_shared<AllImages>());
    ScannerLink::setCurrent(nullptr);
}

void FoundationTest::TearDown() {
    // A store writes its pending changes when it is released, so this has to come before the
    // folder is removed.
    UserDefaults::resetStandard();
    Localization::setMain(nullptr);
    ImageCatalog::setMain(nullptr);
    ScannerLink::setCurrent(nullptr);
    std::error_code ec;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // TearDown.
    fs::remove_all(root_, ec);
}

void FoundationTest::useLanguages(const std::vector<std::string>& languages) {
    Localization::setMain(std::make_shared<Localization>(stringsDir_, languages));
}

void FoundationTest::writeStringTable(const std::string& code, const std::string& text) {
    writeFile(stringsDir_ + "/" + code + ".strings", text);
}

void FoundationTest::installPlugin(const std::string& name) {
    fs::create_directories(root_ + "/plugins/" + name);
}

void FoundationTest::writeFile(const std::string& path, const std::string& content) const {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the content can be read as
    // soon as this returns.
    std::ofstream(path, std::ios::binary) << content;
}

std::string FoundationTest::readFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A missing file gives the same empty string as an empty one.
    return s.str();
}

Dict dictOf(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Dict(entries);
}

} // namespace pgw::test
