// Pagewick's preferences window, opened for real over a sample application
// controller with three output plug-ins; the screenshots show each tab.
#include "Gallery.h"
#include "KdButton.h"
#include "QtAlertPresenter.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/foundation/Localization.h"
#include "app/views/prefs/PrefsCntlr.h"
#include "app/views/prefs/PrefsWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Plug-ins as the application lists them; nothing is run.
class SampleHost final : public pgw::PrefsHost {
public:
    // The position in samples is the row that the index methods take, while id is the key for the
    // other look-ups. The flag on is both the answer of pluginIsValid and what
    // switchIsValidInPluginInfoList changes.
    struct Sample {
        std::string id, name, version, description;
        bool on;
    };
    std::vector<Sample> samples{
        {"OpenInApp.plugin", "Open in an application", "1.2.0", "Opens the files in the program you choose",
         true},
        {"AttachToMail.plugin", "Attach to mail", "1.1.3", "Attaches the files to a new message", true},
        {"PrintOut.plugin", "Print", "1.0.4", "Prints the pages on the printer you choose", false},
    };

    std::shared_ptr<pgw::AppModel> appModel() const override { return model_; }
    QWidget* mainWindow() const override { return nullptr; }
    int32_t countOfPluginInfoList() const override { return int32_t(samples.size()); }
    // Row numbers are checked before the cast to size_t, so a negative row cannot turn into a huge
    // index. With the three samples, rows 0 to 2 give an id, and -1 or 3 gives nullopt.
    // hasPluginObjectAtIndex relies on the same check.
    std::optional<std::string> pluginIDAtIndex(int64_t row) const override {
        return row >= 0 && row < int64_t(samples.size()) ? std::optional(samples[size_t(row)].id)
                                                         : std::nullopt;
    }
    bool hasPluginObjectAtIndex(int64_t row) const override { return pluginIDAtIndex(row).has_value(); }
    // An empty result means that the id is unknown; false means a known plug-in that is switched
    // off, as "PrintOut.plugin" is at the start.
    std::optional<bool> pluginIsValid(const std::string& id) const override {
        const Sample* s = find(id);
        return s ? std::optional(s->on) : std::nullopt;
    }
    std::optional<pgw::Value> valueForPluginIDWithType(const std::string& id, int32_t type) const override {
        const Sample* s = find(id);
        if (!s) {
            return std::nullopt;
        }
        switch (type) {
        case pgw::kPluginValueName:
            return pgw::Value(s->name);
        case pgw::kPluginValueVersion:
            return pgw::Value(s->version);
        case pgw::kPluginValueDescription:
            return pgw::Value(s->description);
        default:
            return std::nullopt;
        }
    }
    // The switch lives only in this object's list and lasts as long as it does. An unknown id
    // changes nothing.
    void switchIsValidInPluginInfoList(const std::string& id, bool isValid) override {
        for (Sample& s : samples) {
            if (s.id == id) {
                s.on = isValid;
            }
        }
    }
    void checkAllOutputModelByPlugin() override {}
    std::optional<int32_t> showCommonSettingOfPlugin(const std::string&, QWidget*) override {
        return std::nullopt;
    }
    void setIsShowedPluginWin(bool) override {}
    std::optional<pgw::Bytes> pluginsData() override { return std::nullopt; }
    void loadPluginsData(const std::optional<pgw::Bytes>&) override {}
    void hidePgwNavigation() override {}
    void reloadSettingByPref() override {}
    void terminateByInitInPrefs() override {}

private:
    // The pointer goes into samples, so it holds only until that vector grows or shrinks; callers
    // here use it at once and do not keep it.
    const Sample* find(const std::string& id) const {
        for (const Sample& s : samples) {
            if (s.id == id) {
                return &s;
            }
        }
        return nullptr;
    }
    std::shared_ptr<pgw::AppModel> model_ = std::make_shared<pgw::AppModel>();
};

// Null until makePreferencesPage runs. preferences() reads it once, when it builds the controller,
// so the page has to be made before the first call for the window to get its parent.
QWidget* sPage = nullptr; // owns the window, so it goes before the application

// Built at the first call and shared by the page's button and the screenshot run, so both work on
// the same window and the same sample plug-ins. The texts and the alert presenter are set up
// before the controller is made, so they are in place for whatever it does from its constructor
// on.
pgw::PrefsCntlr& preferences() {
    static std::unique_ptr<pgw::PrefsCntlr> cntlr = [] {
        // The source tree's texts: the gallery is no installed application.
        pgw::Localization::setMain(std::make_shared<pgw::Localization>(
            QXT72_SOURCE_DIR "/app/resources/strings", pgw::Localization::userLanguages()));
        // A presenter that is already current is kept.
        if (!pgw::AlertPresenter::current()) {
            QtAlertPresenter::install();
        }
        auto model = std::make_shared<pgw::PrefsModel>();
        model->isShowPlugInScan = true;
        return std::make_unique<pgw::PrefsCntlr>(pgw::PrefsCntlr::Options{
            .host = std::make_shared<SampleHost>(), .model = model, .parent = sPage});
    }();
    return *cntlr;
}

} // namespace

// The page itself holds just a caption and a button. The controller is not built here but at the
// first click, or by shootPreferencesWindow, and by then sPage is set.
QWidget* makePreferencesPage() {
    auto* page = new QWidget;
    sPage = page;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(
        galleryCaption("Pagewick's preferences window: General, Plug-in and Maintenance tabs", page));
    auto* open = new KdButton(page, std::make_unique<KdColoredPushButtonCell>(0));
    open->setObjectName("preferences");
    open->setText("Preferences window");
    open->setFixedSize(open->sizeHint().expandedTo(QSize(190, 32)));
    QObject::connect(open, &QAbstractButton::clicked, [] { preferences().runModalPrefs(); });
    layout->addWidget(open);
    layout->addStretch(1);
    return page;
}

// Drives the same controller as the button: opens the window, triggers each tool-bar action in
// turn, and hands shoot a name and a rectangle for each. The steps after runModalPrefs need it to
// return with the window still open. The pauses give the window time to appear and each tab time
// to settle before its picture.
void shootPreferencesWindow(const std::function<bool(const QString&, QRect)>& shoot,
                            const std::function<void(int)>& pause) {
    pgw::PrefsCntlr& cntlr = preferences();
    pgw::PrefsWindow* window = cntlr.prefsPanel();
    cntlr.runModalPrefs();
    pause(900);
    const QList<QAction*> items = window->toolbarItems()->actions();
    // Names and tool-bar actions are paired by position, so the order here must follow the tool
    // bar's, and a fourth action would need a fourth name.
    const QStringList names{"prefs-general", "prefs-plugin", "prefs-maintenance"};
    for (int i = 0; i < items.size(); ++i) {
        items[i]->trigger();
        if (i == 1) {
            window->pluginTable()->selectRow(1); // the buttons show with a selected row
        }
        pause(900);
        // The frame is widened by 20 on each side, so a window of 600 by 400 is taken as 640 by
        // 440 with some of its surroundings.
        shoot(names[i], window->frameGeometry().adjusted(-20, -20, 20, 20));
    }
    items[0]->trigger();
    cntlr.closePrefsPanel();
    pause(300);
}
