// PrintOut's window controller: prints an output's PNG pages, one image a
// sheet, on the printer and paper its setting names, real size or fitted to
// the paper, and then removes the files.  The print settings are kept as a
// plain dictionary of our own (printer, paper, orientation, copies, duplex,
// colour).  Made per call over one setting.
#pragma once

#include "plugins/kit/PluginEntryPoints.h"
#include "plugins/principal/KdPluginWindowController.h"
#include "plugins/principal/PluginResources.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPrinter;
class QWidget;

namespace pgw::plugin {

inline constexpr const char* kPrintInfoDictKey = "AppUser.PrintInfoDict";
inline constexpr const char* kPrintLayoutTypeKey = "AppUser.PrintLayoutType";
// Keys of the print settings dictionary.
inline constexpr const char* kPrinterNameKey = "PrinterName";
inline constexpr const char* kPaperSizeKey = "PaperSize";     // the paper's name, "A4", "Letter" ...
inline constexpr const char* kOrientationKey = "Orientation"; // 0 portrait, 1 landscape
inline constexpr const char* kCopiesKey = "Copies";
inline constexpr const char* kDuplexKey = "Duplex";       // 0 none, 1 long side, 2 short side
inline constexpr const char* kColorModeKey = "ColorMode"; // 0 grey, 1 colour

enum PrintLayout : int64_t { kLayoutRealSize = 0, kLayoutPaperFit = 1 };

class KdPrintOutPluginWindowController final : public KdPluginWindowController {
public:
    KdPrintOutPluginWindowController(std::shared_ptr<const PluginResources> bundle, SettingRef user);
    ~KdPrintOutPluginWindowController() override;

    int32_t runModal(void* parentWindow, bool isCheckInstall) override;
    std::optional<std::string> summaryString() override;
    KdPGWPluginResult executeOperation(const std::vector<std::string>& files, bool fileDelete,
                                       void* parentWindow) override;

    // The print settings of a printer, and a printer set up from them; none
    // when the dictionary names no printer that is there now.
    static Dict dictionaryOfPrinter(const QPrinter& printer);
    static bool setUpPrinter(const Dict& settings, QPrinter& printer);
    // Where an image of `imageSize` points goes on a sheet of `paper` whose
    // printable part is `printable` (both in points, from the sheet's corner).
    static QRectF drawingBounds(QSizeF imageSize, QRectF paper, QRectF printable, bool fit);

    // Tests print into this PDF file instead of onto a printer.
    static void setPdfOutputForTesting(std::optional<std::string> path);

private:
    std::shared_ptr<const PluginResources> bundle_;
    SettingRef mCurrentUser;
    std::vector<std::string> mPrintImageList;
};

class KdPrintOutControllerClass final : public KdPluginControllerClassOf<KdPrintOutPluginWindowController> {
public:
    using KdPluginControllerClassOf::KdPluginControllerClassOf;
    // The default printer with its paper; no print settings without a printer.
    void setupData(Dict& setting) const override;
    std::vector<std::string> supportedFileTypeList() const override { return {"png"}; }
    bool isShowFileNameSetting() const override { return false; }
    bool isShowFileTypeSetting() const override { return false; }
};

} // namespace pgw::plugin
