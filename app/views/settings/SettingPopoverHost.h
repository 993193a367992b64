// What the panel setting popover asks of the application around it: the
// main window and its state, the panel browsers it points into and updates,
// the scan screen's output button, the data source's own settings dialog,
// the settings sheets, the file choosers and the delete confirmation.  The
// application answers with its controller and windows; tests script it.
// Main thread only.
#pragma once

#include "app/foundation/InputModel.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/OutputModel.h"
#include "app/foundation/PanelModel.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KdWindow;
class QWidget;

namespace pgw {

class SettingPopoverHost {
public:
    virtual ~SettingPopoverHost() = default;

    // The main window and its screens.
    virtual KdWindow* mainWindow() const = 0;
    virtual bool isMainTopState() const = 0;
    // True, and the time kept, when 0.7 s have passed since the last true.
    virtual bool isValidAnimation() = 0;
    virtual void closePrefsPanel() {}
    // Ends inline title editing in the panel browsers.
    virtual void hideFieldEditor() {}
    virtual bool isApplicationHidden() const { return false; }
    // The controller's panel being edited.
    virtual void setTmpPanelModel_Setting(std::shared_ptr<PanelModel> panel) = 0;

    // The panel browser of a kind (0 input, 1 output, 2 job): the view the
    // popover points into and the rectangle of a tile's image there (empty
    // without a tile), the deletion through its data source, and reloading
    // with the hover tools on a tile (none after a deletion).
    virtual QWidget* panelBrowser(int32_t kind) const = 0;
    virtual QRectF tileRect(int32_t kind, int64_t index) const = 0;
    virtual void removePanel(int32_t kind, int64_t index) = 0;
    virtual void reloadBrowser(int32_t kind, std::optional<int64_t> showToolsAt) = 0;

    // The scan screen: the running job, its output-settings button, the
    // number in its output page field, and its information view.
    virtual std::shared_ptr<JobModel> runningJob() const = 0;
    virtual QWidget* scanOutputButton() const = 0;
    virtual int32_t scanOutputPageNumber() const { return 0; }
    virtual void showScanInfo() {}

    // The data source's own settings dialog for an input.  Ready: a device
    // controller exists and the link can take a request now.  Opening
    // answers false after its own error panel; the dialog's end comes back
    // as the driver-dialog notifications of PgwDeviceCntlr.
    virtual bool isOpenQXWin() const { return false; }
    virtual bool isDriverReady() const = 0;
    virtual bool openDriverDialog(const std::shared_ptr<InputModel>& input) = 0;

    // Sheets modal over the popover.
    virtual void runFileNameSheet(KdWindow* parent, const std::shared_ptr<OutputModel>& output) = 0;
    virtual void runFileOptionSheet(KdWindow* parent, const std::shared_ptr<OutputModel>& output) = 0;

    // Choosers; none when cancelled.  The folder chooser offers only the
    // folders `enable` accepts; the icon chooser only files of `types`.
    virtual std::optional<std::string> chooseFolder(const std::string& start,
                                                    const std::function<bool(const std::string&)>& enable,
                                                    QWidget* parent) = 0;
    virtual std::optional<std::string>
    chooseIconFile(const std::string& start, const std::vector<std::string>& types, QWidget* parent) = 0;

    // The delete confirmation (OK answers true).
    virtual bool confirmDelete() = 0;
    // Marks that an output plug-in's own window is showing.
    virtual void setIsShowedPluginWin(bool /*showing*/) {}
};

} // namespace pgw
