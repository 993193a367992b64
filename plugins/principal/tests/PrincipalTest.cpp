/*
 * Drives the plug-in principal through its protocol operations against an in-memory defaults store
 * and scripted window controllers, so no real dialog opens. The fixture writes a small bundle to
 * disk; a test makes a principal over it, creates settings and calls the operations by ID. The
 * script is the channel both ways: a test sets the answers in it, and the controllers record there
 * what they were given. Principals made in one test share one store, so what one writes on
 * disconnect another reads on connect.
 */
#include "plugins/principal/KdPluginPrincipal.h"
#include "plugins/principal/PluginError.h"

#include "app/foundation/tests/TestEnvironment.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace pgw::plugin {
namespace {

// The "Plugins" value in memory, as the application keeps it in its defaults.
class MemoryServices final : public PluginServices {
public:
    std::optional<Value> pluginsDefaults() const override { return stored; }
    void setPluginsDefaults(Value plugins) override {
        stored = std::move(plugins);
        ++writes;
    }
    // None until a test sets it or a disconnect stores something, which is the state of a first
    // start.
    std::optional<Value> stored;
    int writes = 0;
};

// A controller that does what the test says and records what it was given.
struct Script {
    // Makes makeController return null, the case of windows that cannot be made.
    bool noController = false;
    std::optional<std::string> summary;
    KdPGWPluginResult executeResult = kResultSuccess;
    // The name of the PluginError to throw; when not empty it wins over executeResult, and when
    // empty executeResult is returned. The files are recorded in both cases.
    std::string executeThrows;
    std::vector<std::vector<std::string>> executed;
    std::vector<bool> isCheckInstall;
};

// Keeps the script by reference because the principal drops a controller at the end of each call,
// and the records must outlive it.
class FakeController final : public KdPluginWindowController {
public:
    FakeController(SettingRef setting, Script& script) : setting_(std::move(setting)), script_(script) {}
    // Writes into the shared dictionary, so a test can tell from userList() whether the dialog was
    // given the stored setting or a copy of it.
    int32_t runModal(void*, bool isCheckInstall) override {
        script_.isCheckInstall.push_back(isCheckInstall);
        (*setting_)["AppUser.Edited"] = Value(true);
        return 1;
    }
    std::optional<std::string> summaryString() override { return script_.summary; }
    KdPGWPluginResult executeOperation(const std::vector<std::string>& files, bool, void*) override {
        script_.executed.push_back(files);
        if (!script_.executeThrows.empty()) {
            throw PluginError(script_.executeThrows);
        }
        return script_.executeResult;
    }
    // The key alone decides, whatever the kind of its value, while linkLable also needs a string.
    // The answer therefore follows the setting as it is at the moment of the call.
    bool isSupportLinkButton() override { return find(setting_.get(), "AppUser.Link") != nullptr; }
    std::optional<std::string> linkLable() override {
        const Value* v = find(setting_.get(), "AppUser.Link");
        return v && v->string() ? std::optional<std::string>(*v->string()) : std::nullopt;
    }

private:
    SettingRef setting_;
    Script& script_;
};

// Stands for the fixed side of a plug-in. The supported types are given by the test, so two
// principals can differ in them; makePrefsController is left at the base's null.
class FakeControllerClass final : public KdPluginWindowControllerClass {
public:
    explicit FakeControllerClass(Script& script, std::vector<std::string> types)
        : script_(script), types_(std::move(types)) {}
    void setupData(Dict& setting) const override {
        setting["AppUser.AppPath"] = Value("");
        setting["AppUser.OIAppSaveType"] = Value(0);
    }
    std::optional<std::string> iconPath() const override { return "/icon.svg"; }
    std::vector<std::string> supportedFileTypeList() const override { return types_; }
    bool isShowFileNameSetting() const override { return true; }
    bool isShowFileTypeSetting() const override { return false; }
    std::unique_ptr<KdPluginWindowController> makeController(SettingRef setting) const override {
        if (script_.noController) {
            return nullptr;
        }
        return std::make_unique<FakeController>(std::move(setting), script_);
    }

private:
    Script& script_;
    std::vector<std::string> types_;
};

class PrincipalTest : public pgw::test::FoundationTest {
protected:
    void SetUp() override {
        // The base is set up before root_ is used. Info.plist and the strings must be written
        // before make() runs, because the principal's resources read the information dictionary
        // when they are constructed.
        pgw::test::FoundationTest::SetUp();
        bundle_ = root_ + "/Fake.plugin";
        fs::create_directories(bundle_ + "/Resources/strings");
        auto xml = EncodePlist(Value(Dict{{"CFBundleShortVersionString", Value("2.1")}}), PlistFormat::Xml);
        writeFile(bundle_ + "/Info.plist", std::string(xml->begin(), xml->end()));
        writeFile(bundle_ + "/Resources/strings/en.strings",
                  "\"Plugin_Name\" = \"Fake name\";\n\"Plugin_SummaryFormat\" = \"Open in: %@\";\n");
    }

    // Each call gives a new principal over the same bundle, store and script. Two calls with the
    // same key thus act as one plug-in before and after a restart.
    std::unique_ptr<KdPluginPrincipal> make(const std::string& key,
                                            std::vector<std::string> types = {"pdf", "tiff", "jpg", "png"}) {
        return std::make_unique<KdPluginPrincipal>(KdPluginPrincipal::Identity{
            key, bundle_, &services_, std::make_shared<FakeControllerClass>(script_, std::move(types))});
    }
    // Uses EXPECT because a function that returns a value cannot hold a fatal ASSERT; a failed
    // creation gives an empty string.
    static std::string createdID(KdPluginPrincipal& p) {
        std::optional<std::string> id;
        EXPECT_EQ(p.createID(&id), kResultSuccess);
        return id.value_or("");
    }
    // Only its address matters: it serves as a parent window that is not null. The fake
    // controllers ignore the pointer, so it never has to be a real widget.
    static int parent;

    std::string bundle_;
    MemoryServices services_;
    Script script_;
};
int PrincipalTest::parent = 0;

TEST_F(PrincipalTest, ConnectWithNothingStoredThenDisconnectKeepsTheOtherPluginsEntries) {
    auto p = make("OpenInApp");
    EXPECT_EQ(p->connect(), kResultSuccess);
    EXPECT_TRUE(p->userList().empty());

    const Value others(Dict{{"UserList", Value(Array{Value(Dict{{"AppUser.ID", Value("theirs")}})})}});
    // Stored after connect, so the principal's list in memory is still empty. Its own entry has a
    // stray key and a UserList that is no array; disconnect has to replace that entry whole and
    // leave the one of "PrintOut" as it was.
    services_.stored = Value(
        Dict{{"PrintOut", others}, {"OpenInApp", Value(Dict{{"Stale", Value(1)}, {"UserList", Value(1)}})}});
    EXPECT_EQ(p->disconnect(), kResultSuccess);
    const Dict& all = *services_.stored->dict();
    EXPECT_EQ(all.at("PrintOut"), others);
    // The own entry is made anew: the stale key goes.
    EXPECT_EQ(all.at("OpenInApp"), Value(Dict{{"UserList", Value(Array{})}}));
}

TEST_F(PrincipalTest, SettingsRoundTripThroughTheDefaultsAndStoredJunkIsSkipped) {
    auto p = make("OpenInApp");
    p->connect();
    const std::string a = createdID(*p);
    const std::string b = createdID(*p);
    ASSERT_EQ(p->disconnect(), kResultSuccess);

    auto again = make("OpenInApp");
    Value stored = *services_.stored;
    Array& list = *(*stored.dict())["OpenInApp"].dict()->at("UserList").array();
    // Two entries that connect must pass over: one is no dictionary, the other has a number as its
    // ID. Of the four stored entries the two created ones remain, in their stored order.
    list.push_back(Value("not a dictionary"));
    list.push_back(Value(Dict{{"AppUser.ID", Value(7)}}));
    services_.stored = stored;
    EXPECT_EQ(again->connect(), kResultSuccess);
    ASSERT_EQ(again->userList().size(), 2u);
    EXPECT_EQ(again->userList()[0]->at("AppUser.ID"), Value(a));
    EXPECT_EQ(again->userList()[1]->at("AppUser.ID"), Value(b));
    EXPECT_EQ(again->userList()[1]->at("AppUser.OIAppSaveType"), Value(0));
    // Although connect succeeded by skipping the junk, the entry as a whole is not acceptable.
    EXPECT_FALSE(again->acceptsStoredSettings(stored.dict()->at("OpenInApp")));
}

TEST_F(PrincipalTest, IDsAreUniqueUUIDsCopiesEqualAndDeletedIDsAreUnknown) {
    auto p = make("OpenInApp");
    p->connect();
    const std::string a = createdID(*p);
    const std::string b = createdID(*p);
    EXPECT_NE(a, b);
    // The text form of a UUID has 32 hexadecimal digits and 4 hyphens, which makes 36 characters,
    // with the first hyphen at index 8.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');

    (*p->userList()[0])["AppUser.AppPath"] = Value("/usr/bin/viewer");
    std::optional<std::string> c;
    ASSERT_EQ(p->copyID(a, &c), kResultSuccess);
    ASSERT_TRUE(c);
    EXPECT_NE(*c, a);
    EXPECT_NE(*c, b);
    ASSERT_EQ(p->userList().size(), 3u);
    // Both are taken by value, so erasing the IDs below leaves the principal's settings alone. The
    // ID is the one value in which a copy may differ from its source.
    Dict copy = *p->userList()[2];
    Dict first = *p->userList()[0];
    EXPECT_EQ(copy.at("AppUser.ID"), Value(*c));
    copy.erase("AppUser.ID");
    first.erase("AppUser.ID");
    EXPECT_EQ(copy, first);

    EXPECT_EQ(p->deleteID(a), kResultSuccess);
    EXPECT_EQ(p->deleteID(a), kResultUnknownID);
    // The outputs here and below start with values the failing calls must clear; an output left as
    // it was would fail the check.
    std::optional<std::string> none = "untouched";
    EXPECT_EQ(p->copyID(a, &none), kResultUnknownID);
    EXPECT_FALSE(none);
    EXPECT_EQ(p->deleteID(""), kResultUnknownID);
    EXPECT_EQ(p->showSettingWithID(a, &parent), kResultUnknownID);
    std::string summary = "untouched";
    EXPECT_EQ(p->showSettingSummaryWithID(a, &summary), kResultUnknownID);
    EXPECT_EQ(summary, "");
    bool link = true;
    EXPECT_EQ(p->isSupportLinkButton(a, &link), kResultUnknownID);
    EXPECT_FALSE(link);
    EXPECT_EQ(p->clickedLinkLabel(a), kResultUnknownID);
}

TEST_F(PrincipalTest, FileTypesAreComparedExactly) {
    auto open = make("OpenInApp");
    // Supports "png" alone, so the two "jpg" cases show that the answer comes from the plug-in's
    // own list.
    auto print = make("PrintOut", {"png"});
    struct Case {
        KdPluginPrincipal* plugin;
        const char* type;
        bool expected;
    };
    for (const Case& c : {Case{open.get(), "jpg", true}, Case{print.get(), "jpg", false},
                          Case{open.get(), "JPG", false}, Case{print.get(), "png", true}}) {
        // Starts as the opposite of the expected answer, so a call that never writes it fails.
        bool enabled = !c.expected;
        EXPECT_EQ(c.plugin->isSupportedFileType(c.type, &enabled), kResultSuccess);
        EXPECT_EQ(enabled, c.expected) << c.type;
    }
    // A caller may pass null for the answer and still gets the result code.
    EXPECT_EQ(open->isSupportedFileType("pdf", nullptr), kResultSuccess);
}

TEST_F(PrincipalTest, ExecutionChecksItsArgumentsBeforeTheIDAndPassesTheControllersAnswer) {
    auto p = make("OpenInApp");
    p->connect();
    const std::string id = createdID(*p);
    // The unknown ID is combined with bad arguments on purpose: the result code shows which check
    // came first. No files or no parent window gives kResultBadArguments, and only complete
    // arguments get as far as kResultUnknownID.
    EXPECT_EQ(p->executeOperationWithID({"unknown", {}, true, &parent}), kResultBadArguments);
    EXPECT_EQ(p->executeOperationWithID({"unknown", {"/a.pdf"}, true, nullptr}), kResultBadArguments);
    EXPECT_EQ(p->executeOperationWithID({"unknown", {"/a.pdf"}, true, &parent}), kResultUnknownID);
    EXPECT_TRUE(script_.executed.empty());

    EXPECT_EQ(p->executeOperationWithID({id, {"/a.pdf", "/b.pdf"}, true, &parent}), kResultSuccess);
    EXPECT_THAT(script_.executed, ElementsAre(ElementsAre("/a.pdf", "/b.pdf")));
    script_.executeResult = kResultOperationFailed;
    EXPECT_EQ(p->executeOperationWithID({id, {"/a.pdf"}, true, &parent}), kResultOperationFailed);
    // executeResult still holds kResultOperationFailed, so kResultBadArguments can come only from
    // the exception. kNotFoundIDException is answered with kResultUnknownID, even though the
    // setting exists.
    script_.executeThrows = "Err_Anything";
    EXPECT_EQ(p->executeOperationWithID({id, {"/a.pdf"}, true, &parent}), kResultBadArguments);
    script_.executeThrows = kNotFoundIDException;
    EXPECT_EQ(p->executeOperationWithID({id, {"/a.pdf"}, true, &parent}), kResultUnknownID);
}

TEST_F(PrincipalTest, DialogSummaryTextsAndLinksComeFromTheControllerAndTheBundle) {
    auto p = make("OpenInApp");
    p->connect();
    const std::string id = createdID(*p);
    EXPECT_EQ(p->showSettingWithID(id, &parent), kResultSuccess);
    EXPECT_THAT(script_.isCheckInstall, ElementsAre(true));
    EXPECT_EQ(p->userList()[0]->at("AppUser.Edited"), Value(true))
        << "the dialog works on the stored setting";

    std::string summary = "x";
    EXPECT_EQ(p->showSettingSummaryWithID(id, &summary), kResultSuccess);
    EXPECT_EQ(summary, "") << "no summary";
    // The summary itself contains "%@" and "%d". Only the placeholder in Plugin_SummaryFormat may
    // be filled; expanding the result once more would spoil the text of the setting.
    script_.summary = "%@ %d /usr/bin/viewer";
    EXPECT_EQ(p->showSettingSummaryWithID(id, &summary), kResultSuccess);
    EXPECT_EQ(summary, "Open in: %@ %d /usr/bin/viewer");

    EXPECT_EQ(p->getName(), "Fake name");
    EXPECT_EQ(p->getDescription(), "Plugin_Description") << "a key without a text shows as itself";
    EXPECT_EQ(p->getVersion(), "2.1");
    EXPECT_EQ(p->getIcon(), "/icon.svg");
    EXPECT_TRUE(p->getShowFileNameSetting());
    EXPECT_FALSE(p->getShowFileTypeSetting());
    EXPECT_FALSE(p->getShowCommonSettingButton());
    // The class makes no controller for the common dialog, and that still counts as success.
    EXPECT_EQ(p->showCommonSettingWithParentWindow(&parent), kResultSuccess);
    // Compared with the plain number, so a changed value of kResultNotOffered fails here.
    EXPECT_EQ(p->importSettingFromFolder(root_), 1u);
    EXPECT_EQ(p->exportSettingToFolder(root_), 1u);

    bool link = true;
    std::optional<std::string> label = "x";
    EXPECT_EQ(p->isSupportLinkButton(id, &link), kResultSuccess);
    EXPECT_FALSE(link);
    (*p->userList()[0])["AppUser.Link"] = Value("/home/folder");
    // The same ID now answers true, since the new controller reads the dictionary that the line
    // above has just changed.
    EXPECT_EQ(p->isSupportLinkButton(id, &link), kResultSuccess);
    EXPECT_TRUE(link);
    EXPECT_EQ(p->copyLinkLable(id, &label), kResultSuccess);
    EXPECT_EQ(label, "/home/folder");
    EXPECT_EQ(p->clickedLinkLabel(id), kResultLast) << "the controller has no link to follow";

    // Without its windows the operation does nothing and says so with 0.
    script_.noController = true;
    EXPECT_EQ(p->executeOperationWithID({id, {"/a.pdf"}, true, &parent}), kResultSuccess);
    // link and label still hold true and "/home/folder" from the calls above, so the checks below
    // prove that both are reset when there is no controller.
    EXPECT_EQ(p->isSupportLinkButton(id, &link), kResultSuccess);
    EXPECT_FALSE(link);
    EXPECT_EQ(p->copyLinkLable(id, &label), kResultSuccess);
    EXPECT_FALSE(label);
}

} // namespace
} // namespace pgw::plugin
