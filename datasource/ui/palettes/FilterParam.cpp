// The filter parameters of the window's controls and the preview that
// follows them: the prescan image, cut down to the preview's size, passes
// the device's filter on a worker, a second after the last change.
#include "AccessFunctions.h"
#include "PaletteKit.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "ToneLevels.h"
#include "foundation/RunLoop.h"
#include "twain/CustomCapabilities.h"
#include "twain/Twain.h"
#include "ui/ViewTag.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>

#include <cstring>

using namespace qxds::ui::kit;
using qx::foundation::Value;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

constexpr double kPreviewDelay = 1.0;

} // namespace

// The order of the tests decides: pixel types 2 and 1 return before text enhancement is looked at,
// so type 1 gives 4 whatever the other arguments are. For type 0, text enhancement gives 3;
// without it, a reduction of 1 gives 2 and anything else 1.
int ColorModeOfPool(int32_t pixelType, int32_t textEnhance, int32_t bitDepthReduction) {
    if (pixelType == 2)
        return 5;
    if (pixelType == 1)
        return 4;
    if (textEnhance != 0)
        return 3;
    // Halftones (error diffusion) rather than a fixed threshold.
    return bitDepthReduction == 1 ? 2 : 1;
}

// The depth follows isGrayscale, so a 32-bit image with only gray pixels is packed at 8 bits, not
// 24. A null image or a failed Make gives no value, which the worker passes on as a failed filter.
std::optional<qx::codec::PackedImage> PackedFromImage(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    const bool colour = !image.isGrayscale();
    const QImage rows = image.convertToFormat(colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    std::optional<qx::codec::PackedImage> out = qx::codec::PackedImage::Make(
        static_cast<uint32_t>(rows.width()), static_cast<uint32_t>(rows.height()), colour ? 24 : 8);
    if (!out)
        return std::nullopt;
    // Copied row by row because QImage pads its rows to four bytes: a gray row of 5 pixels takes
    // 8. The packed row must not be longer than the QImage row it is read from.
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(out->Row(static_cast<uint32_t>(y)), rows.constScanLine(y), out->bytesPerRow);
    return out;
}

QImage ImageFromPacked(const qx::codec::PackedImage& packed) {
    const QImage::Format format = packed.bitsPerPixel == 24  ? QImage::Format_RGB888
                                  : packed.bitsPerPixel == 8 ? QImage::Format_Grayscale8
                                                             : QImage::Format_Mono;
    QImage view(packed.pixels.data(), static_cast<int>(packed.width), static_cast<int>(packed.height),
                static_cast<qsizetype>(packed.bytesPerRow), format);
    // Bit 0 is black and bit 1 white.
    if (format == QImage::Format_Mono)
        view.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The view only borrows the packed pixels; the deep copy lets the result outlive them.
    return view.copy();
}

// Reads the controls as they are now, so it belongs on the window's thread, before the worker
// starts. Modes 1 to 3 are black and white, 4 is gray and 5 colour. The simple view fills in fewer
// keys than the advanced one.
qx::foundation::Dictionary CPaletteSet::currentImageFilterParam() const {
    qx::foundation::Dictionary d;
    QWidget* view = current();
    int m = GetMenuItemIntValue(view, 100);
    // A negative value means the menu gives no mode, and the pool's capabilities decide instead.
    if (m < 0)
        m = ColorModeOfPool(capS(ICAP_PIXELTYPE), capS(custom::CCAP_KDI_TEXTENHANCE),
                            pool() != nullptr && HalftoneIsErrorDiffusion(pool(), ICAP_HALFTONES) ? 1 : 0);
    const bool binary = m == 1 || m == 2 || m == 3;
    if (simple()) {
        d["Brightness"] = Value(GetItemIntValue(simpleView(), 202));
        d["Contrast"] = Value(GetItemIntValue(simpleView(), 212));
    } else {
        QWidget* image = mImagePalette;
        if (binary) {
            d["EPubFilter"] = Value(GetItemIntValue(image, 370) - 1);
            const int first = GetItemIntValue(image, 371);
            const int second = GetItemIntValue(image, 372);
            // Position 0 counts 1 in the first control and 2 in the second: 0 and 1 give 1, 1 and
            // 0 give 2, 0 and 0 give 3. Other pairs, such as 1 and 1, give 0.
            d["BinIPFilter"] = Value(first == 0 && second == 1   ? 1
                                     : first == 1 && second == 0 ? 2
                                     : first == 0 && second == 0 ? 3
                                                                 : 0);
        }
        QWidget* gamma = mGammaPalette;
        const bool curve = GetItemIntValue(gamma, 240) > 0;
        if (curve && mGammaView) {
            auto* channels = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(gamma, 246));
            // Finds the channel by its item data, since its place in the list may differ from its
            // number, and takes the curve's method from the same item. A channel that isn't listed
            // gives no value, and its key is left out.
            auto table = [&](int channel) -> std::optional<qx::foundation::Bytes> {
                const int at = channels != nullptr ? channels->findData(channel) : -1;
                if (at < 0)
                    return std::nullopt;
                qx::foundation::Bytes bytes(256);
                mGammaView->gammaTable(bytes.data(), channel, channels->itemData(at, kMethodRole).toInt());
                return bytes;
            };
            if (m == 5) {
                static constexpr const char* kKeys[] = {"RedGammaTable", "GreenGammaTable", "BlueGammaTable"};
                // Channels 1 to 3 map to keys 0 to 2; channel 0 is the single curve used by the
                // other modes.
                for (int c = 1; c <= 3; ++c) {
                    if (auto bytes = table(c))
                        d[kKeys[c - 1]] = Value::data(std::move(*bytes));
                }
            } else if (auto bytes = table(0)) {
                d["GrayGammaTable"] = Value::data(std::move(*bytes));
            }
        }
        // With a curve switched on, brightness and contrast are left out, except in mode 3, which
        // gets them either way.
        if (!curve || m == 3) {
            d["Brightness"] = Value(GetItemIntValue(advancedView(), 202));
            d["Contrast"] = Value(GetItemIntValue(advancedView(), 212));
        }
        if (!binary)
            d["PhotoMode"] = Value(
                qx::ui::itemInViewFromTag(image, 380) != nullptr && GetItemIntValue(image, 380) == 0 ? 1 : 0);
    }
    if (binary) {
        // Modes 1, 2 and 3 become 0, 1 and 8. The key itself matters too: startPreviewWorker takes
        // its presence, even with value 0, as the sign to feed the filter gray pixels.
        d["GrayToBin"] = Value(m == 1 ? 0 : m == 2 ? 1 : 8);
        if (!simple())
            d["Inverse"] = Value(GetItemIntValue(mImagePalette, 320) == 0 ? 1 : 0);
    }
    if (!simple()) {
        QWidget* image = mImagePalette;
        // The control's value goes in the upper half and 1 in the lower: 2 becomes 131073. It is
        // widened before the shift to keep the arithmetic in 64 bits.
        d["EmphasisEdge"] = Value((static_cast<int64_t>(GetItemIntValue(image, 302)) << 16) | 1);
        d["Orientation"] = Value(GetItemIntValue(image, 311) + 1);
        d["ColorSaturation"] = Value(GetItemIntValue(image, 350) == 0 ? 1 : 0);
    }
    d["TextImageDirection"] = Value(std::max(0, GetItemIntValue(view, 330)));
    const int resolution = GetMenuItemIntValue(view, 103);
    // A negative resolution means automatic only if the menu has a selection: -1 at index 0 does,
    // -1 at index -1 doesn't, and 300 never does. If the view has no such menu, the capability
    // decides.
    const bool automatic = qx::ui::itemInViewFromTag(view, 103) != nullptr
                               ? resolution < 0 && GetItemIntValue(view, 103) >= 0
                               : capS(custom::CCAP_KDI_AUTORESOLUTION) != 0;
    d["AutoResolution"] = Value(automatic ? 1 : 0);
    return d;
}

void CPaletteSet::schedulePreviewRefresh() {
    qx::foundation::RunLoop& loop = qx::foundation::RunLoop::current();
    // The address of mPreviewRuns is the key for the delayed calls. Cancelling first restarts the
    // wait, so a run of quick changes ends in one refresh.
    loop.cancelPerforms(&mPreviewRuns);
    loop.performAfterDelay(&mPreviewRuns, kPreviewDelay, [this] { applyImageFilter(); });
}

// Drops whatever waits under this key, including the window close that deliverPreview may have
// queued. A worker already running is untouched; finishPreviewWork ends that.
void CPaletteSet::cancelDelayedRequests() {
    qx::foundation::RunLoop::current().cancelPerforms(&mPreviewRuns);
}

void CPaletteSet::showPreviewResult(const QImage& image) {
    // Kept at its own size, even when there is no frame to draw it. A null image clears the
    // preview.
    mPreviewImage = image;
    auto* frame = mController.previewFrame();
    if (frame == nullptr)
        return;
    // The frame places its picture by the prescan's own size: the proxy is
    // drawn at that size.
    const QImage& scan = mController.mScanImage;
    // The aspect ratio is ignored on purpose: the proxy's sides were rounded, and the result must
    // match the prescan's size exactly.
    if (image.isNull() || scan.isNull() || image.size() == scan.size())
        frame->setPreviewImage(image);
    else
        frame->setPreviewImage(image.scaled(scan.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void CPaletteSet::applyImageFilter() {
    const QImage& scan = mController.mScanImage;
    if (scan.isNull()) {
        showPreviewResult(QImage());
        return;
    }
    if (mController.mPositioningPrescanMode) {
        showPreviewResult(scan);
        return;
    }
    // A thread stays joinable after its function has returned, so this also covers a result not
    // yet delivered. Assigning a new thread over a joinable one would end the program.
    if (mPreviewWorker.joinable()) {
        // The newest settings run once the running filter is done.
        mPreviewAgain = true;
        return;
    }
    startPreviewWorker();
}

// Needs a worker that has been joined, and a prescan image that isn't null. Everything taken from
// the controls and the pool is read here; the worker gets its own picture and parameters.
void CPaletteSet::startPreviewWorker() {
    const QImage& scan = mController.mScanImage;
    // A proxy of the preview's size: the filter's cost follows the pixels.
    QSize room = mController.mPreviewFrame ? mController.mPreviewFrame->viewport()->size() : scan.size();
    // Never larger than the prescan, so the proxy isn't enlarged, and at least one pixel each way.
    room = room.boundedTo(scan.size()).expandedTo(QSize(1, 1));
    qx::foundation::Dictionary params = currentImageFilterParam();
    // Black and white comes from gray, a byte a pixel, as the filter answers it.
    const bool gray = scan.format() == QImage::Format_Mono || params.count("GrayToBin") != 0;
    QImage proxy = gray ? scan.convertToFormat(QImage::Format_Grayscale8) : scan;
    proxy = proxy.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    std::optional<qx::codec::PackedImage> picture = PackedFromImage(proxy);
    // The resolution shrinks with the picture: 2000 pixels cut to 400 give 0.2, and 300 becomes
    // 60. The added 0.5 rounds to the nearest whole number.
    const double scale = scan.width() > 0 ? static_cast<double>(proxy.width()) / scan.width() : 1.0;
    const auto resolution = static_cast<uint32_t>(capU(ICAP_XRESOLUTION) * scale + 0.5);
    IScannerDevice* device = mController.mDevice.get();
    ++mPreviewRuns;
    // Identifies the image this run belongs to, so that deliverPreview can tell whether it has
    // been replaced.
    mPreviewScanKey = scan.cacheKey();
    mPreviewDone = false;
    mPreviewAgain = false;
    QPointer<QObject> context = mContext.get();
    // The thread uses this object and the device by plain pointer, so both must outlive it: join
    // it before either goes.
    mPreviewWorker = std::thread([this, device, picture = std::move(picture), resolution,
                                  params = std::move(params), context]() mutable {
        std::optional<qx::codec::PackedImage> result;
        if (picture)
            result = ApplyFilterWithImage(device, *picture, resolution, params);
        // The result is stored before the flag is set, and the flag before the call is queued.
        mPreviewResult = std::move(result);
        mPreviewDone = true;
        QMetaObject::invokeMethod(
            context,
            [this] {
                // The queued call may come late. If waitForPreview or finishPreviewWork has joined
                // the worker, there is nothing to deliver; if a newer worker is still running, the
                // flag is false and that worker's own call delivers.
                if (mPreviewDone && mPreviewWorker.joinable())
                    deliverPreview();
            },
            Qt::QueuedConnection);
    });
}

void CPaletteSet::deliverPreview() {
    // Joining comes first: it makes the result readable here and lets applyImageFilter start
    // another worker.
    mPreviewWorker.join();
    std::optional<qx::codec::PackedImage> result = std::move(mPreviewResult);
    // A moved-from optional still holds a value, so it is emptied explicitly.
    mPreviewResult.reset();
    // A prescan image that went or was replaced meanwhile has its own preview.
    const QImage& scan = mController.mScanImage;
    // The outdated result is dropped without an error, even if the filter failed. A waiting
    // request still runs, now on the current image.
    if (scan.isNull() || scan.cacheKey() != mPreviewScanKey || mController.mPositioningPrescanMode) {
        if (mPreviewAgain)
            applyImageFilter();
        return;
    }
    if (!result) {
        // The waiting request is dropped, so a failure doesn't start the filter again.
        mPreviewAgain = false;
        showPreviewResult(QImage());
        warn("Memory Error Message", "Memory Error Info");
        // The window cannot go on without its preview.
        QPointer<QWidget> window = mainWindow();
        // The close runs from the run loop, after this call has returned, and the guarded pointer
        // covers a window destroyed by then.
        qx::foundation::RunLoop::current().performAfterDelay(&mPreviewRuns, 0.001, [window] {
            if (window)
                window->close();
        });
        return;
    }
    showPreviewResult(ImageFromPacked(*result));
    if (mPreviewAgain)
        applyImageFilter();
}

// Waits for the filter to end but throws its result away. The call the worker queued then finds no
// joinable thread and does nothing.
void CPaletteSet::finishPreviewWork() {
    mPreviewAgain = false;
    if (mPreviewWorker.joinable()) {
        mPreviewWorker.join();
        mPreviewResult.reset();
    }
}

// Blocks until the preview is up to date. deliverPreview may start a second worker for the waiting
// request, hence the loop; startPreviewWorker clears that request, so it isn't repeated.
void CPaletteSet::waitForPreview() {
    // What the worker makes shows as its queued call would show it, and a
    // request that waited runs too.
    while (mPreviewWorker.joinable())
        deliverPreview();
}

} // namespace qxds::ui
