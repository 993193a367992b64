// The controller of the preferences window: the General tab's three
// switches and the settings backup, the Plug-in tab's table of output
// plug-ins, and the Maintenance tab's re-initialise.  It owns the
// preferences model the rest of the application reads, for the whole run.
// Everything runs on the main thread.
#pragma once

#include "app/foundation/PrefsModel.h"
#include "app/views/prefs/FilePanels.h"
#include "app/views/prefs/PrefsHost.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QWidget;

namespace pgw {

class PrefsPluginTableModel;
class PrefsWindow;

struct PrefsCntlrOptions {
    // The application controller; none: the window edits its model only.
    std::shared_ptr<PrefsHost> host{};
    // None: the model is read from the user defaults.
    std::shared_ptr<PrefsModel> model{};
    // None: Qt's file dialogs.
    std::shared_ptr<FilePanels> panels{};
    // The window's owner (it stays a window of its own); none: unowned.
    QWidget* parent = nullptr;
};

class PrefsCntlr {
public:
    using Options = PrefsCntlrOptions;

    explicit PrefsCntlr(Options options);
    ~PrefsCntlr();
    PrefsCntlr(const PrefsCntlr&) = delete;
    PrefsCntlr& operator=(const PrefsCntlr&) = delete;

    // The one controller of the application, made on the first call (with
    // these options; later calls ignore them).
    static PrefsCntlr* sharedPrefsCntlr(Options options = {});
    // Saves the model into the user defaults and releases the one controller.
    static void terminatePrefsCntlr();

    // The menu command: shows the window and brings it to the front.
    void runModalPrefs();
    // Takes the window off the screen when it is visible.
    void closePrefsPanel();

    PrefsWindow* prefsPanel() const;
    std::shared_ptr<PrefsModel> prefsModel() const { return model_; }
    void setPrefsModel(std::shared_ptr<PrefsModel> model) { model_ = std::move(model); }

    // The action of the check boxes 101, 104, 105 and the buttons 107, 108, 301.
    void changePrefsSettings(QWidget* sender);
    // The action of the toolbar items.
    void changeToolbarItem(const QString& identifier);

    QWidget* tabBasicView() const;
    QWidget* tabPluginView() const;
    QWidget* tabMaintenanceView() const;

    // Window and tab-view delegate.
    bool windowShouldClose();
    bool tabViewShouldSelectTabViewItem(int index) const;

    // The heights the sizing rule found: the toolbar, and each tab's content.
    float titleHeight() const { return titleRect_.height(); }
    float generalHeight() const { return generalRect_.height(); }
    float pluginHeight() const { return pluginRect_.height(); }
    float maintenanceHeight() const { return maintenanceRect_.height(); }

    // --- Plug-in table -----------------------------------------------------
    void initPrefPluginTableView();
    void setupPrefPluginTableView();
    QWidget* prefPluginTableView() const;
    int numberOfRowsInTableView() const;
    // Name column: a list [row, 16 x 16 icon, name], or the row alone without
    // an icon; the other columns a text.
    QVariant objectValueForTableColumn(const QString& columnIdentifier, int row) const;
    void tableViewSelectionDidChange();
    void showCommonSettingOfPlugin();
    void changeValidPlugin();

private:
    void setupWindow();
    void setupToolbar();
    void sizeWindow();
    void refreshWindow();
    void resizeKeepingTop(float height, bool animate);
    void writeBackup();
    void restoreBackup();
    void initializeApplication();
    // The selected row's plug-in ID; none without a selection or an ID.
    std::optional<int> selectedRow() const;
    std::string startFolder() const;
    QString text(const char* key) const;

    Options options_;
    std::shared_ptr<PrefsHost> host_;
    std::shared_ptr<FilePanels> panels_;
    QPointer<PrefsWindow> window_;
    PrefsPluginTableModel* tableModel_ = nullptr;
    QRectF titleRect_;
    QRectF generalRect_;
    QRectF pluginRect_;
    QRectF maintenanceRect_;
    std::shared_ptr<PrefsModel> model_;
};

} // namespace pgw
