/*
 * Turns a stored print setting into a configured QPrinter and paints a list of image files on it,
 * one sheet each. The setting is a shared dictionary: setupData fills in the defaults, runModal
 * lets the user change them in a print dialog, and executeOperation reads them back when pages
 * arrive. Both runModal and executeOperation pass through setUpPrinter, which reads what
 * dictionaryOfPrinter wrote, so those two must agree on keys and number codes. Failures travel as
 * PluginError inside a method; runModal shows and rethrows them, while executeOperation turns them
 * into a result code.
 */
#include "KdPrintOutPluginWindowController.h"

#include "plugins/kit/ModalPanelManager.h"
#include "plugins/kit/PluginErrorAlert.h"
#include "plugins/principal/PluginError.h"

#include "KdUI.h"
#include "app/foundation/KD_Func.h"
#include "ui/ViewTag.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

#include <cmath>

namespace pgw::plugin {

namespace {

constexpr const char* kErrNotFoundPrinter = "Err_NotFoundPrinter";
constexpr const char* kErrNotFoundFiles = "Err_NotFoundFilesForSendException";
constexpr const char* kErrPrintFailed = "Err_PrintFailed";
constexpr const char* kErrPageUnreadable = "Err_PrintImageUnreadable";
constexpr int kTagLayoutLabel = 100;
constexpr int kTagLayoutPopup = 101;
// A page image larger than this many pixels is no scanned page.
constexpr qint64 kMaxImagePixels = qint64(30000) * 30000;

// Shared by the whole process and kept until it is set again. While it holds a path, setUpPrinter
// writes to that PDF for the dialog and for printing alike.
std::optional<std::string> gPdfOutput;

// A missing key and a value of another type both give an empty string, so callers need no separate
// check.
std::string stringIn(const Dict& d, const char* key) {
    const Value* v = find(&d, key);
    return v && v->string() ? *v->string() : std::string();
}

// The fallback covers a missing key as well as a value that asInteger cannot convert.
int64_t integerIn(const Dict& d, const char* key, int64_t fallback) {
    const Value* v = find(&d, key);
    return v ? asInteger(*v).value_or(fallback) : fallback;
}

// The layout choice that the print dialog shows on a tab of its own.
class LayoutTab : public QWidget {
public:
    // Each popup entry carries its PrintLayout value as item data, and runModal stores that value,
    // not the index. Entries can therefore be reordered, provided setCurrentIndex below is changed
    // with them. A layout other than kLayoutRealSize selects the paper-fit entry, matching how
    // executeOperation treats unknown values.
    LayoutTab(const PluginResources& bundle, int64_t layout) {
        setWindowTitle(QString::fromStdString(bundle.localizedString("PageLayoutTabTitle")));
        auto* label = new QLabel(QString::fromStdString(bundle.localizedString("PageLayoutExpLabel")), this);
        popup = new QComboBox(this);
        popup->addItem(QString::fromStdString(bundle.localizedString("PageLayout_RealSize")),
                       int(kLayoutRealSize));
        popup->addItem(QString::fromStdString(bundle.localizedString("PageLayout_PaperFit")),
                       int(kLayoutPaperFit));
        popup->setCurrentIndex(layout == kLayoutRealSize ? 0 : 1);
        qx::ui::setTag(label, kTagLayoutLabel);
        qx::ui::setTag(popup, kTagLayoutPopup);
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(popup);
        row->addStretch();
        auto* layoutBox = new QVBoxLayout(this);
        layoutBox->addLayout(row);
        layoutBox->addStretch();
    }
    // Owned by this tab as its Qt child; public because runModal reads the choice from it.
    QComboBox* popup;
};

} // namespace

KdPrintOutPluginWindowController::KdPrintOutPluginWindowController(
    std::shared_ptr<const PluginResources> bundle, SettingRef user)
    : bundle_(std::move(bundle)), mCurrentUser(std::move(user)) {}

KdPrintOutPluginWindowController::~KdPrintOutPluginWindowController() = default;

void KdPrintOutPluginWindowController::setPdfOutputForTesting(std::optional<std::string> path) {
    gPdfOutput = std::move(path);
}

// The paper is stored by its key, such as "A4", and the rest as small integers. A duplex mode
// other than long or short side is stored as 0, so an automatic mode comes back as no duplex.
Dict KdPrintOutPluginWindowController::dictionaryOfPrinter(const QPrinter& printer) {
    return Dict{
        {kPrinterNameKey, Value(printer.printerName().toStdString())},
        {kPaperSizeKey, Value(QPageSize::key(printer.pageLayout().pageSize().id()).toStdString())},
        {kOrientationKey,
         Value(int64_t(printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0))},
        {kCopiesKey, Value(int64_t(printer.copyCount()))},
        {kDuplexKey, Value(int64_t(printer.duplex() == QPrinter::DuplexLongSide    ? 1
                                   : printer.duplex() == QPrinter::DuplexShortSide ? 2
                                                                                   : 0))},
        {kColorModeKey, Value(int64_t(printer.colorMode() == QPrinter::Color ? 1 : 0))},
    };
}

// Returns false when the printer cannot be used, and the callers turn that into their own error.
// Apart from the printer's name, a missing entry is no failure: it gets a default or leaves the
// printer's value alone.
bool KdPrintOutPluginWindowController::setUpPrinter(const Dict& settings, QPrinter& printer) {
    const std::string name = stringIn(settings, kPrinterNameKey);
    // Checked before the name, so with a PDF path set the stored printer name is not looked up at
    // all.
    if (gPdfOutput) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(*gPdfOutput));
    } else {
        // A printer that is gone is not silently replaced by another.
        if (name.empty() || QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull()) {
            return false;
        }
        printer.setPrinterName(QString::fromStdString(name));
    }
    // Looks for the id whose key equals the stored name. When none matches, the printer keeps the
    // paper it already has.
    for (int id = 0; id < QPageSize::LastPageSize; ++id) {
        if (QPageSize::key(QPageSize::PageSizeId(id)).toStdString() == stringIn(settings, kPaperSizeKey)) {
            printer.setPageSize(QPageSize(QPageSize::PageSizeId(id)));
            break;
        }
    }
    printer.setPageOrientation(integerIn(settings, kOrientationKey, 0) == 1 ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    // Clamped while still 64 bits wide, so a huge stored number cannot wrap in the cast to int: 0
    // becomes 1 copy and 5000 becomes 999.
    printer.setCopyCount(int(std::clamp<int64_t>(integerIn(settings, kCopiesKey, 1), 1, 999)));
    const int64_t duplex = integerIn(settings, kDuplexKey, 0);
    printer.setDuplex(duplex == 1   ? QPrinter::DuplexLongSide
                      : duplex == 2 ? QPrinter::DuplexShortSide
                                    : QPrinter::DuplexNone);
    // A missing entry means colour, but a stored value other than 1 means grey.
    printer.setColorMode(integerIn(settings, kColorModeKey, 1) == 1 ? QPrinter::Color : QPrinter::GrayScale);
    return printer.isValid();
}

// Fitting scales the image up or down to the printable size and puts it in the top left corner of
// that area, not in its middle. Real size centres it on the whole sheet and ignores the margins,
// so an image larger than the paper gets a negative origin.
QRectF KdPrintOutPluginWindowController::drawingBounds(QSizeF imageSize, QRectF paper, QRectF printable,
                                                       bool fit) {
    // Also catches a zero or negative side, for which there is no proportion to keep.
    if (imageSize.isEmpty()) {
        return {};
    }
    QRectF r;
    if (fit) {
        // The smaller of the two ratios wins. A 280 x 200 image in a 560 x 800 area has ratios 2
        // and 4, so it becomes 560 x 400.
        const QSizeF size = imageSize.scaled(printable.size(), Qt::KeepAspectRatio);
        r = QRectF(printable.topLeft(), size);
    } else {
        r = QRectF(QPointF(paper.x() + (paper.width() - imageSize.width()) / 2,
                           paper.y() + (paper.height() - imageSize.height()) / 2),
                   imageSize);
    }
    // Whole points: the origin rounded up, the size down.
    return QRectF(std::ceil(r.x()), std::ceil(r.y()), std::floor(r.width()), std::floor(r.height()));
}

// Gives the stored name without asking whether that printer still exists. Without a setting or a
// dictionary in it the result is an empty string, not nullopt.
std::optional<std::string> KdPrintOutPluginWindowController::summaryString() {
    const Value* settings = mCurrentUser ? find(mCurrentUser.get(), kPrintInfoDictKey) : nullptr;
    return settings && settings->dict() ? stringIn(*settings->dict(), kPrinterNameKey) : std::string();
}

// Returns 1 when the dialog was accepted and 0 when it was not. An error is shown to the user here
// and then thrown on, so the caller must expect a PluginError but need not show it again.
int32_t KdPrintOutPluginWindowController::runModal(void* parentWindow, bool) {
    auto* parent = static_cast<QWidget*>(parentWindow);
    try {
        const Value* stored = mCurrentUser ? find(mCurrentUser.get(), kPrintInfoDictKey) : nullptr;
        QPrinter printer(QPrinter::HighResolution);
        // A null setting leaves `stored` null and ends here, which is why mCurrentUser can be
        // dereferenced below without another check.
        if (!stored || !stored->dict() || !setUpPrinter(*stored->dict(), printer)) {
            throw PluginError(kErrNotFoundPrinter);
        }
        auto* tab = new LayoutTab(*bundle_, integerIn(*mCurrentUser, kPrintLayoutTypeKey, kLayoutPaperFit));
        QPrintDialog dialog(&printer, parent);
        KdUI::applySkinPalette(&dialog);
        // This replaces the dialog's default options, so page ranges and collation are not
        // enabled.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        dialog.setOptionTabs({tab});
        const int result = runModalPanel(&dialog, parent);
        // The setting is written only on acceptance; a cancelled dialog leaves both entries as
        // they were.
        if (result == QDialog::Accepted) {
            (*mCurrentUser)[kPrintInfoDictKey] = Value(dictionaryOfPrinter(printer));
            (*mCurrentUser)[kPrintLayoutTypeKey] = Value(int64_t(tab->popup->currentData().toInt()));
            return 1;
        }
        return 0;
    } catch (const PluginError& e) {
        KdPluginErrorAlert::showAlertWithErrKey(*bundle_, e.name(), KdPluginErrorAlert::kStyleError, {"OK"},
                                                parent);
        throw;
    }
}

// Checks the setting, the file list and the printer in that order, prints what can be decoded, and
// reports the rest afterwards. Files are deleted only when each one was printed and the job ended
// well.
KdPGWPluginResult KdPrintOutPluginWindowController::executeOperation(const std::vector<std::string>& files,
                                                                     bool fileDelete, void* parentWindow) {
    auto* parent = static_cast<QWidget*>(parentWindow);
    KdPGWPluginResult result = kResultSuccess;
    bool everyPagePrinted = false;
    try {
        if (!mCurrentUser) {
            throw PluginError(kNotFoundIDException);
        }
        // Kept in a member because the deletion after the try block needs the list too.
        mPrintImageList = files;
        if (mPrintImageList.empty()) {
            throw PluginError(kErrNotFoundFiles);
        }
        const Value* stored = find(mCurrentUser.get(), kPrintInfoDictKey);
        const bool fit = integerIn(*mCurrentUser, kPrintLayoutTypeKey, kLayoutPaperFit) != kLayoutRealSize;
        QPrinter printer(QPrinter::HighResolution);
        if (!stored || !stored->dict() || !setUpPrinter(*stored->dict(), printer)) {
            throw PluginError(kErrPrintFailed);
        }
        // Declared after the printer so that it is destroyed first: when an exception unwinds, the
        // painter must let go of its device while that still exists.
        QPainter painter;
        if (!painter.begin(&printer)) {
            throw PluginError(kErrPrintFailed);
        }
        const QPageLayout layout = printer.pageLayout();
        const QRectF paper = layout.fullRect(QPageLayout::Point);
        const QRectF printable = layout.paintRect(QPageLayout::Point);
        // The painter works in device pixels from the printable part's corner.
        const double toDevice = printer.resolution() / 72.0;
        std::vector<std::string> unreadable;
        bool first = true;
        for (const std::string& path : mPrintImageList) {
            QImageReader reader(QString::fromStdString(path));
            // The size is asked for before decoding, so an oversized image is turned down without
            // allocating its pixels. A size the reader cannot tell counts as unreadable too. The
            // product is taken in 64 bits, since 60000 x 60000 would overflow an int.
            const QSize pixels = reader.size();
            QImage image;
            if (pixels.isValid() && qint64(pixels.width()) * pixels.height() <= kMaxImagePixels) {
                image = reader.read();
            }
            // Skipped before newPage is called, so an unreadable file leaves no blank sheet.
            if (image.isNull()) {
                unreadable.push_back(path);
                continue;
            }
            // painter.begin has already opened the first sheet, so a new one is needed only from
            // the second printed image on.
            if (!first && !printer.newPage()) {
                throw PluginError(kErrPrintFailed);
            }
            first = false;
            // The image's own resolution gives its real size; 72 dpi when it has none.
            const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72.0;
            const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 72.0;
            // Pixels become points per axis, so unequal resolutions keep the true shape. 2480
            // pixels at 11811 dots per metre are about 300 dpi and give 595 points, the width of
            // A4.
            const QSizeF points(image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY);
            const QRectF box = drawingBounds(points, paper, printable, fit);
            // Moves the box from the sheet's corner to the printable corner, then scales it. With
            // a box at x 200, a printable left edge of 20 and 1200 dpi, x becomes 180 * 1200 / 72
            // = 3000.
            const QRectF target((box.x() - printable.x()) * toDevice, (box.y() - printable.y()) * toDevice,
                                box.width() * toDevice, box.height() * toDevice);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, image);
        }
        // end() stands first in the condition so that it runs in either case; the job must be
        // finished before its success is known. `first` is still true when no image was drawn.
        if (!painter.end() || first) {
            // Nothing printed at all is no success either.
            if (first) {
                printer.abort();
            }
            // When no file decoded, the list is not empty and the report is left to the panels
            // below.
            if (unreadable.empty()) {
                throw PluginError(kErrPrintFailed);
            }
        }
        for (size_t i = 0; i < unreadable.size(); ++i) {
            // One panel a page that does not decode; the others printed.
            KdPluginErrorAlert::showAlertWithErrKey(*bundle_, kErrPageUnreadable,
                                                    KdPluginErrorAlert::kStyleError, {"OK"}, parent);
        }
        if (!unreadable.empty()) {
            throw PluginError(kErrPageUnreadable);
        }
        everyPagePrinted = true;
    } catch (const PluginError& e) {
        // Only a missing setting maps to kResultUnknownID, and it is returned without a panel.
        // Unreadable pages have had their panels already, so they are left out here as well.
        result = e.name() == kNotFoundIDException ? kResultUnknownID : kResultOperationFailed;
        if (e.name() != kNotFoundIDException && e.name() != kErrPageUnreadable) {
            KdPluginErrorAlert::showAlertWithErrKey(*bundle_, e.name(), KdPluginErrorAlert::kStyleError,
                                                    {"OK"}, parent);
        }
    } catch (...) {
        result = kResultOperationFailed;
    }
    // The pages are only gone once they are on paper.
    if (fileDelete && everyPagePrinted) {
        for (const std::string& path : mPrintImageList) {
            // A path listed twice is already gone the second time, and this check passes over it.
            if (KD_Func::isExistsFile(path)) {
                KD_Func::isRemoveFile(path);
            }
        }
    }
    mPrintImageList.clear();
    return result;
}

// The layout is stored before the printer is looked up, so it is there even without one. The print
// dictionary is then absent, and runModal answers with its printer-not-found error.
void KdPrintOutControllerClass::setupData(Dict& setting) const {
    setting[kPrintLayoutTypeKey] = Value(int64_t(kLayoutPaperFit));
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageSize(info.defaultPageSize());
    setting[kPrintInfoDictKey] = Value(KdPrintOutPluginWindowController::dictionaryOfPrinter(printer));
}

} // namespace pgw::plugin
