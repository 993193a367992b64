/*
 * Provides the fake host and the helpers with which the popover tests run without real dialogs.
 * The host answers each folder or icon question from a queue and records what it was asked, and
 * whether the popover could be closed at that moment. start() connects plug-ins, validation and
 * popover, so models may be filled before it but the popover is usable only after it. The click
 * helpers change a control and emit its signal by hand, and most of the opening and closing
 * helpers then turn the event loop so that the results can be checked.
 */
#include "PopoverFixture.h"

#include "KdSegmentedControl.h"
#include "QtTestApp.h"
#include "app/foundation/Value.h"

#include <QAbstractButton>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace pgw::test {

FakePopoverHost::FakePopoverHost() : main(std::make_unique<KdWindow>()) {
    main->setGeometry(100, 100, 800, 600);
    // The reference is needed so that the new widgets land in the array. They are children of the
    // main window, which deletes them.
    for (auto& b : browsers) {
        b = new QWidget(main.get());
    }
    browsers[0]->setGeometry(0, 0, 800, 150);
    browsers[1]->setGeometry(0, 150, 800, 150);
    browsers[2]->setGeometry(0, 300, 800, 150);
    outputButton = new QWidget(main.get());
    outputButton->setGeometry(700, 500, 40, 32);
}

FakePopoverHost::~FakePopoverHost() = default;

// The optional driverWindow hook can change the input as a user would in the dialog. The popover
// pointer is null until start() has run, hence the test before asking it.
bool FakePopoverHost::openDriverDialog(const std::shared_ptr<InputModel>& input) {
    driverOpenings.push_back(input);
    if (popover)
        closableDuringDialogs.push_back(popover->isValidClose());
    if (driverWindow && input)
        driverWindow(*input);
    return true;
}

// An empty queue answers like a cancelled dialog. The parent is cast without a check, so callers
// must pass a KdWindow. The function argument is not called.
std::optional<std::string> FakePopoverHost::chooseFolder(const std::string& start,
                                                         const std::function<bool(const std::string&)>&,
                                                         QWidget* parent) {
    chooserStarts.push_back(start);
    closableDuringDialogs.push_back(static_cast<KdWindow*>(parent)->isValidClose());
    if (folderAnswers.empty())
        return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

// Works like chooseFolder() with a queue of its own, and keeps only the file types of the latest
// call.
std::optional<std::string> FakePopoverHost::chooseIconFile(const std::string& start,
                                                           const std::vector<std::string>& types,
                                                           QWidget* parent) {
    chooserStarts.push_back(start);
    iconTypes = types;
    closableDuringDialogs.push_back(static_cast<KdWindow*>(parent)->isValidClose());
    if (iconAnswers.empty())
        return std::nullopt;
    auto answer = iconAnswers.front();
    iconAnswers.pop_front();
    return answer;
}

void PopoverTest::SetUp() {
    SettingsTest::SetUp();
    surroundings_ = std::make_shared<FakePopoverHost>();
    surroundings_->main->show();
    // The popover is placed against this window, so the set-up waits until it is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surroundings_->main.get()));
}

void PopoverTest::TearDown() {
    // The check is static and outlives the test, so it is removed before the validation it came
    // from. The popover goes next, because it was given plain pointers to the validation and the
    // plug-ins.
    KdPopoverWindow::setSettingCheck(nullptr);
    popover_.reset();
    validation_.reset();
    plugins_.reset();
    surroundings_.reset();
    SettingsTest::TearDown();
}

// Builds a plug-in folder from a property list, the script and a copy of the test module. Call it
// before start(), which reads the plug-ins. The same name may be used twice, as the files are
// overwritten.
void PopoverTest::makePlugin(const std::string& name, const std::string& script) {
    const std::string dir = root_ + "/plugins/" + name;
    fs::create_directories(dir);
    Dict info{{"PluginInterfaceVersion", Value(int64_t(plugin::kInterfaceVersion))},
              {"PluginModule", Value("plugin.so")},
              {"CFBundleShortVersionString", Value("1.0")}};
    auto xml = EncodePlist(Value(info), PlistFormat::Xml);
    writeFile(dir + "/Info.plist", std::string(xml->begin(), xml->end()));
    writeFile(dir + "/script.txt", script);
    fs::copy_file(TEST_PLUGIN_CURRENT, dir + "/plugin.so", fs::copy_options::overwrite_existing);
}

std::string PopoverTest::pluginCalls(const std::string& name) const {
    return readFile(root_ + "/plugins/" + name + "/calls.log");
}

// The order matters: the plug-ins go into the checks before the validation is built on them, and
// the popover needs both. Only then can the checks and the host be given the popover.
void PopoverTest::start() {
    plugins_ = std::make_unique<PluginHost>(model_,
                                            PluginHost::Options{nullptr, nullptr, [](const std::string&) {}});
    plugins_->setupPluginInfoList();
    checks_->plugins = plugins_.get();
    validation_ = std::make_unique<SettingValidation>(checks_);
    validation_->installPopoverCheck();
    PanelSettingPopover::Services s;
    s.appModel = model_;
    s.host = surroundings_;
    s.plugins = plugins_.get();
    s.validation = validation_.get();
    s.isSupportedMultiDeviceBtns = true;
    popover_ = std::make_unique<PanelSettingPopover>(s);
    checks_->popover = popover_.get();
    surroundings_->popover = popover_->settingWindow();
}

void PopoverTest::open(int32_t kind, int64_t index) {
    popover_->openSettingWindow(std::make_pair(kind, index));
    turnRunLoop();
}

void PopoverTest::openScanScreen() {
    popover_->openSettingWindow(std::nullopt);
    turnRunLoop();
}

// Returns whether the window really went away, since validation can refuse the close.
bool PopoverTest::closeWithButton() {
    click(popover::kClose);
    turnRunLoop();
    return !popover_->settingWindow()->isVisible();
}

// A failed ASSERT leaves only this helper, and the test goes on. setCurrentIndex() doesn't emit
// activated, which Qt keeps for the user's choice, so it is sent here.
void PopoverTest::choose(int32_t controlTag, int32_t itemTag) {
    auto* popUp = dynamic_cast<KdSettingPopUpButton*>(popover_->item(controlTag));
    ASSERT_NE(popUp, nullptr) << controlTag;
    const int index = popUp->indexOfItemWithTag(itemTag);
    ASSERT_GE(index, 0) << controlTag << " has no item " << itemTag;
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
}

void PopoverTest::click(int32_t controlTag) {
    auto* b = control<QAbstractButton>(controlTag);
    ASSERT_NE(b, nullptr) << controlTag;
    // A real click changes a check box before clicked is emitted, so the state is flipped first.
    // Plain buttons send false.
    if (b->isCheckable())
        b->setChecked(!b->isChecked());
    emit b->clicked(b->isChecked());
}

void PopoverTest::clickSegmentWithTag(int32_t tag) {
    auto* bar = control<KdSegmentedControl>(popover::kTabBar);
    const auto& tags = popover_->segmentTags();
    // Turns the tag into a position: with tags 0, 1, 2, 4, 5, tag 4 is segment 3.
    const auto it = std::find(tags.begin(), tags.end(), tag);
    ASSERT_NE(it, tags.end()) << "no segment " << tag;
    bar->setSelectedSegment(int(it - tags.begin()));
    emit bar->segmentClicked(int(it - tags.begin()));
}

std::vector<std::string> PopoverTest::shownGroups() const {
    std::vector<std::pair<int, std::string>> groups;
    for (QWidget* w : popover_->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            groups.push_back({w->y(), w->objectName().toStdString()});
    // Sorted by vertical position, so the names come out from top to bottom whatever the order in
    // which the groups were created.
    std::sort(groups.begin(), groups.end());
    std::vector<std::string> names;
    for (auto& g : groups)
        names.push_back(g.second);
    return names;
}

bool PopoverTest::isShown(int32_t tag) const {
    QWidget* w = popover_->item(tag);
    // isVisibleTo() also looks at the parents up to the window, so a row inside a hidden group
    // counts as hidden. An unknown tag gives false.
    return w && !w->isHidden() && w->isVisibleTo(popover_->settingWindow());
}

} // namespace pgw::test
