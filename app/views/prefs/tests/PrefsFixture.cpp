/*
 * Stands in for the application controller and the file panels, and builds the preferences
 * controller on top of them. The fake host answers from its plug-in list and notes the steps asked
 * of it in order, while the fake panels note each request and hand out queued answers. A test
 * fills these before it calls make() or clicks a button, then reads the notes. Controls are found
 * by tag in the window of the current controller, so make() has to come first.
 */
#include "PrefsFixture.h"

#include "KdUI.h"
#include "QtTestApp.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/foundation/AlertPresenter.h"
#include "app/foundation/KD_Message.h"
#include "app/views/prefs/PrefsWindow.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QCheckBox>

#include <filesystem>

namespace pgw::test {

// With three plug-ins rows 0 to 2 have an ID; -1 and 3 have none.
std::optional<std::string> FakePrefsHost::pluginIDAtIndex(int64_t row) const {
    if (row < 0 || row >= int64_t(plugins.size())) {
        return std::nullopt;
    }
    return plugins[size_t(row)].id;
}

bool FakePrefsHost::hasPluginObjectAtIndex(int64_t row) const {
    return row >= 0 && row < int64_t(plugins.size()) && plugins[size_t(row)].loaded;
}

// The pointer leads into the list and holds only until the list changes.
const FakePrefsHost::Plugin* FakePrefsHost::find(const std::string& id) const {
    for (const Plugin& p : plugins) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// An unknown ID and a plug-in without an entry give the same answer: none.
std::optional<bool> FakePrefsHost::pluginIsValid(const std::string& pluginID) const {
    const Plugin* p = find(pluginID);
    return p ? p->isValid : std::nullopt;
}

std::optional<Value> FakePrefsHost::valueForPluginIDWithType(const std::string& pluginID,
                                                             int32_t type) const {
    const Plugin* p = find(pluginID);
    // A plug-in that is not loaded has no values at all, not even a name.
    if (!p || !p->loaded) {
        return std::nullopt;
    }
    switch (type) {
    case kPluginValueName:
        return Value(p->name);
    case kPluginValueDescription:
        return Value(p->description);
    case kPluginValueVersion:
        return Value(p->version);
    case kPluginValueIcon:
        return p->icon ? std::optional<Value>(Value(*p->icon)) : std::nullopt;
    case kPluginValueShowCommonSettingButton:
        return Value(p->commonSettingButton);
    default:
        return std::nullopt;
    }
}

// The call is noted even when no plug-in has this ID.
void FakePrefsHost::switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid) {
    calls.push_back("switchIsValidInPluginInfoList " + pluginID + (isValid ? " on" : " off"));
    for (Plugin& p : plugins) {
        if (p.id == pluginID) {
            p.isValid = isValid;
        }
    }
}

std::optional<int32_t> FakePrefsHost::showCommonSettingOfPlugin(const std::string& pluginID, QWidget*) {
    calls.push_back("showCommonSettingOfPlugin " + pluginID);
    // Keeps the flag as it is during the call, since it may be changed again before a test can
    // look.
    showedPluginWinDuringSetting = showedPluginWin_;
    const Plugin* p = find(pluginID);
    return p ? std::optional<int32_t>(p->commonSettingResult) : std::nullopt;
}

std::optional<Bytes> FakePrefsHost::pluginsData() {
    calls.push_back("pluginsData");
    return pluginData;
}

void FakePrefsHost::loadPluginsData(const std::optional<Bytes>& data) {
    calls.push_back("loadPluginsData");
    // Kept apart from pluginData, so a test can compare what was handed out with what came back.
    loadedPluginData = data;
}

std::optional<FilePanelChoice> FakeFilePanels::runSavePanel(const FilePanelRequest& request, QWidget*) {
    saveRequests.push_back(request);
    // No queued answer counts as Cancel, but the request has been noted by then.
    if (saveAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<FilePanelChoice> FakeFilePanels::runOpenPanel(const FilePanelRequest& request, QWidget*) {
    openRequests.push_back(request);
    if (openAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

void PrefsTest::SetUp() {
    qx::ui::test::application();
    KdUI::load();
    FoundationTest::SetUp();
    std::filesystem::create_directories(documents());
    AlertPresenter::setCurrent(alerts);
}

void PrefsTest::TearDown() {
    // Both controllers go first, the test's own and the shared one. The loop then runs what they
    // left behind, while the alerts are still in place.
    cntlr.reset();
    PrefsCntlr::terminatePrefsCntlr();
    serviceLoop();
    AlertPresenter::setCurrent(nullptr);
    FoundationTest::TearDown();
}

PrefsCntlr& PrefsTest::make(bool withHost) {
    // The new controller is built before the old one is destroyed. References into the old one
    // must not be used afterwards.
    cntlr = std::make_unique<PrefsCntlr>(PrefsCntlr::Options{
        .host = withHost ? host : nullptr, .model = nullptr, .panels = panels, .parent = nullptr});
    return *cntlr;
}

QWidget* PrefsTest::control(int tag) const {
    return qx::ui::itemInViewFromTag(cntlr->prefsPanel(), tag);
}

QAbstractButton* PrefsTest::button(int tag) const {
    // Gives null for a missing tag or a control of another type.
    return qobject_cast<QAbstractButton*>(control(tag));
}

QCheckBox* PrefsTest::checkBox(int tag) const {
    return qobject_cast<QCheckBox*>(control(tag));
}

void PrefsTest::serviceLoop() const {
    qx::ui::test::serviceRunLoop();
}

std::vector<std::string> PrefsTest::alertMessages() const {
    std::vector<std::string> messages;
    for (const AlertRequest& r : alerts->shown()) {
        messages.push_back(r.message);
    }
    return messages;
}

Dict savedAppModel(const AppModel& model) {
    Dict d;
    model.saveAppModel(&d);
    return d;
}

} // namespace pgw::test
