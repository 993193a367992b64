/*
 * Keeps the preview side of the window in step with the prescan setting, the prescan image and the
 * zoom. The controller holds the image and the views, the preview frame holds the zoom and the
 * drag mode. The handlers change one of these and then call syncPrescanUI, which works out from
 * them what is shown and enabled. A new image enters through setScanImage, which must finish the
 * preview's geometry before the panels are synced. Showing or hiding the preview area also widens
 * or narrows the window.
 */
#include "Prescan.h"

#include "AccessFunctions.h"
#include "AreaSelection.h"
#include "BasicSettings.h"
#include "FStaticTextField.h"
#include "PanelControls.h"
#include "PanelLinks.h"
#include "PreviewFrame.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

// The tone settings a simple-mode prescan switched off puts back.
constexpr uint16_t kSimplePrescanResets[] = {
    ICAP_BRIGHTNESS,
    ICAP_BRIGHTNESS | 0x8800,
    custom::CCAP_KDIM_BACKBRIGHTNESSENABLED,
    ICAP_CONTRAST,
    ICAP_CONTRAST | 0x8800,
    custom::CCAP_KDIM_BACKCONTRASTENABLED,
    custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS,
    custom::CCAP_KDI_TEXTENHANCE_CONTRAST,
};
// The resolution of a page without an image.
constexpr int kEmptyPageResolution = 100;

} // namespace

float NextPreviewZoom(float zoom, int senderTag) {
    int z = static_cast<int>(std::trunc(zoom));
    if (senderTag == kTagZoomIn)
        z += 2;
    else if (senderTag == kTagZoomOut)
        z -= 2;
    // Clearing the lowest bit makes the level even, and the clamp then turns 0 into 1. Zooming in
    // from 1 gives 3, then 2; from 8 it gives 10, then 8. Zooming out from 2 gives 0, then 1.
    z &= ~1;
    return static_cast<float>(std::clamp(z, 1, static_cast<int>(kMaxPreviewZoom)));
}

void Prescan::buildControls(QWidget* view, QVBoxLayout* layout) {
    auto* box = new QCheckBox(Text("PrescanCheck"), view);
    qx::ui::setTag(box, kTagPrescanCheck);
    // Qt emits clicked for the user's click but not for setChecked, so a check set in code does
    // not run the handler.
    QObject::connect(box, &QCheckBox::clicked, [this, box] { changePrescanControls(box); });
    layout->addWidget(box);
}

void Prescan::connectTools(QWidget* toolView) {
    for (int tag : {int{kTagZoomIn}, int{kTagZoomOut}, int{kTagCropMode}, int{kTagHandMode},
                    int{kTagPositioningPrescan}}) {
        auto* button = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(toolView, tag));
        if (button == nullptr)
            continue;
        QObject::connect(button, &QAbstractButton::clicked, [this, button, tag] {
            if (tag == kTagZoomIn || tag == kTagZoomOut)
                changePreviewZoom(button);
            else if (tag == kTagPositioningPrescan)
                c.performPrescan();
            else
                changePreviewMode(button);
        });
    }
}

void Prescan::initPrescanUI() {
    // syncPrescanUI also ends in updatePreviewMode, but returns before it when there is no pool or
    // window; the direct call covers that case.
    updatePrescanControls();
    updatePreviewMode();
    syncPrescanUI();
}

void Prescan::setScanImage(const QImage& image, int resolution, bool positioning) {
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    CCapPool* pool = c.mSettings;
    // The old image goes first. A new one is stored only if it is not null and its resolution is
    // above 0; otherwise the page counts as empty.
    c.mScanImage = QImage();
    c.mPositioningPrescanMode = !image.isNull() && positioning;
    int r = kEmptyPageResolution;
    QSizeF size;
    if (!image.isNull() && resolution > 0) {
        r = resolution;
        size = image.size();
        c.mScanImage = image;
    }
    if (preview == nullptr)
        return;
    // Without an image, or when the image only serves to place the area, the page is the scan area
    // from the pool and not the image.
    if (c.mScanImage.isNull() || c.mPositioningPrescanMode) {
        if (pool != nullptr) {
            size = QSizeF(GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_WIDTH),
                          GetCapFloatValue(pool, custom::CCAP_KDIM_SCANAREA_HEIGHT));
            const int32_t turn = GetCapSIntValue(pool, custom::CCAP_KDI_DATAORIENTATION);
            // For these two orientation values the sides change places: 10200 by 13200 becomes
            // 13200 by 10200.
            if (turn == 2 || turn == 4)
                size.transpose();
        }
        // Base size and base resolution must share a unit, since the frame scales the image by
        // both. Pool lengths go with kLengthBaseResolution, image pixels with the image's own
        // resolution.
        preview->setBaseResolution(kLengthBaseResolution);
        // An empty page has nothing to enlarge or drag. A positioning image keeps the current
        // zoom.
        if (c.mScanImage.isNull()) {
            preview->setZoomRatio(1);
            preview->setDragImageMode(false);
        }
    } else {
        preview->setBaseResolution(static_cast<float>(r));
    }
    const SPanelLinks& links = c.panelLinks();
    // The filter hears of a dropped image too: it empties the preview.
    const QImage shown = links.applyImageFilter ? links.applyImageFilter(c.mScanImage) : c.mScanImage;
    preview->setPreviewImage(shown);
    // The filter may return an image of another size, so the page follows what is shown. A
    // positioning prescan keeps the scan area as its page.
    if (!shown.isNull() && !c.mPositioningPrescanMode)
        size = shown.size();
    preview->setBaseSize(size);
    preview->setPreviewResolution(static_cast<float>(r));
    // Setting the zoom to its own value is not idle: setBaseSize leaves the widget's size alone,
    // and setZoomRatio recalculates it for the new page.
    preview->setZoomRatio(preview->zoomRatio());
    if (c.mPositioningPrescanMode)
        return;
    c.basicSettings().syncBasicSettingUI();
    c.areaSelection().syncAreaSelectionUI();
    SPanelLinks::call(links.syncImageEnhanceUI);
    SPanelLinks::call(links.refreshGammaControls);
    SPanelLinks::call(links.syncToneSettingUI);
    SPanelLinks::call(links.syncExtraSettingUI);
    // Reads the preview image and zoom back from the frame, so it has to follow the calls that set
    // them.
    syncPrescanUI();
    SPanelLinks::call(links.syncPreferencePalette);
    SPanelLinks::call(links.updateFavoriteControls);
}

void Prescan::syncPrescanUI() {
    CCapPool* pool = c.mSettings;
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (pool == nullptr || preview == nullptr || !c.mWindow)
        return;
    // The rest of the method combines four facts: p, prescan is on; s, a setup sequence is
    // running; i, there is a scan image; e, the area can be edited.
    const bool p = GetCapSIntValue(pool, custom::CCAP_KDI_PRESCAN) == 1;
    const bool s = c.mIsSetupSequence;
    const bool i = c.hasScanImage();
    const bool e = c.areaSelection().isAreaEditable();
    SetItemHidden(c.mWindow, kTagCancelButton, !p && !s);
    SetItemHidden(c.mWindow, kTagOkButton, !p && !s);
    // With prescan on but no image yet, outside a setup sequence, Cancel and OK are visible but
    // disabled.
    SetItemEnabled(c.mWindow, kTagCancelButton, i || s);
    SetItemEnabled(c.mWindow, kTagOkButton, i || s);
    SetItemEnabled(c.currentView(), kTagPrescanCheck, !i);
    if (c.isSimpleMode()) {
        if (c.mSimPreviewControlSeparator2)
            c.mSimPreviewControlSeparator2->setHidden(!p);
        // Scan and Continue exclude each other: the first works until an image is there, the
        // second from then on.
        SetItemEnabled(c.mSimpleModeView, kTagSimpleScanButton, !i);
        SetItemEnabled(c.mSimpleModeView, kTagSimpleContinueButton, i);
        showScanAreaSettingView(false, p);
        showPreviewArea(p, true);
    } else {
        SetItemHidden(c.mAdvanceModeView, kTagAdvancedScanButton, s && !i);
        SetItemString(c.mAdvanceModeView, kTagAdvancedScanButton,
                      Text(i ? "AdvContinueScanTitle" : "AdvScanTitle"));
        // Prescan alone does not open the preview in a setup sequence; there it takes an image or
        // an editable area.
        const bool v = (p && !s) || i || e;
        showScanAreaSettingView(e, v);
        showPreviewArea(v, true);
    }
    const bool hasImage = !preview->previewImage().isNull();
    const float zoom = preview->zoomRatio();
    SetItemEnabled(c.mToolView, kTagZoomIn, hasImage && zoom < kMaxPreviewZoom);
    SetItemEnabled(c.mToolView, kTagZoomOut, hasImage && zoom > 1);
    // At zoom 1 the frame ignores the drag mode, so the hand is offered only above it.
    SetItemEnabled(c.mToolView, kTagHandMode, hasImage && zoom > 1);
    SetItemEnabled(c.mToolView, kTagCropMode, e);
    SetItemEnabled(c.mToolView, kTagPositioningPrescan, e && !i);
    // With an image the mode follows the zoom alone, whatever it was before: above 1 the image is
    // dragged, at 1 it is not.
    if (i)
        preview->setDragImageMode(zoom > 1);
    // Must follow the line that may change the drag mode, because it copies that mode to the two
    // buttons.
    updatePreviewMode();
    if (QWidget* view = c.currentView())
        ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(view);
}

void Prescan::changePreviewZoom(QWidget* sender) {
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (preview == nullptr)
        return;
    // A sender without a tag counts as 0, which takes no step and only rounds the level down to an
    // even one.
    const float zoom = NextPreviewZoom(preview->zoomRatio(), qx::ui::tag(sender).value_or(0));
    preview->setZoomRatio(zoom);
    preview->update();
    if (zoom < 2)
        preview->setDragImageMode(false);
    updatePreviewMode();
    syncPrescanUI();
}

void Prescan::updatePreviewMode() {
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    if (preview == nullptr)
        return;
    for (auto [tag, on] :
         {std::pair{kTagHandMode, preview->dragImageMode()}, {kTagCropMode, !preview->dragImageMode()}})
        if (auto* button = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(c.mToolView, tag))) {
            // setChecked does nothing on a button that is not checkable, so this comes first.
            button->setCheckable(true);
            button->setChecked(on);
        }
}

void Prescan::changePreviewMode(QWidget* sender) {
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();
    const int tag = qx::ui::tag(sender).value_or(0);
    if (preview != nullptr && tag == kTagCropMode)
        preview->setDragImageMode(false);
    else if (preview != nullptr && tag == kTagHandMode)
        preview->setDragImageMode(true);
    // A click toggles a checkable button by itself. This sets both buttons back to the frame's
    // real mode, also when the clicked one was already on.
    updatePreviewMode();
    syncPrescanUI();
}

void Prescan::updatePrescanControls() {
    if (c.mSettings != nullptr)
        SetItemIntValue(c.currentView(), kTagPrescanCheck,
                        GetCapSIntValue(c.mSettings, custom::CCAP_KDI_PRESCAN) == 1 ? 1 : 0);
}

int Prescan::runDetectWarning() {
    if (mDetectWarning)
        return mDetectWarning();
    QMessageBox alert(QMessageBox::Critical, QString(), Text("ColorModeDetectWarning Message"),
                      QMessageBox::NoButton, c.mWindow);
    alert.setInformativeText(Text("ColorModeDetectWarning Info"));
    QPushButton* ok = alert.addButton(Text("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = alert.addButton(Text("Cancel"), QMessageBox::RejectRole);
    // Return is bound to Cancel: switching detection off needs a deliberate click.
    alert.setDefaultButton(cancel);
    // Escape and closing the box count as Cancel, so both return 0.
    alert.setEscapeButton(cancel);
    alert.exec();
    return alert.clickedButton() == ok ? 1 : 0;
}

void Prescan::changePrescanControls(QWidget*) {
    CCapPool* pool = c.mSettings;
    if (pool == nullptr)
        return;
    const int value = std::max(GetItemIntValue(c.currentView(), kTagPrescanCheck), 0);
    // The order matters: the question appears only when prescan is being switched on and page
    // detection is active. Any answer but 1 clears the check box and leaves the pool untouched.
    if (value == 1 && GetCapSIntValue(pool, custom::CCAP_KDI_DETECTPAGETYPE) != 0 &&
        runDetectWarning() != 1) {
        SetItemIntValue(c.currentView(), kTagPrescanCheck, 0);
        return;
    }
    // Stored before the controls are rebuilt, since syncPrescanUI reads the switch from the pool
    // and not from the check box.
    SetCapSIntValue(pool, custom::CCAP_KDI_PRESCAN, value);
    if (value == 0 && c.isSimpleMode())
        for (uint16_t id : kSimplePrescanResets)
            ResetCapValue(pool, id);
    BasicSettings& basic = c.basicSettings();
    basic.buildColorModeControls();
    basic.updateColorModeControls();
    basic.changeColorModeControls(nullptr);
    basic.syncBasicSettingUI();
    SPanelLinks::call(c.panelLinks().syncToneSettingUI);
    syncPrescanUI();
    SPanelLinks::call(c.panelLinks().clearFavorite);
}

// --- layout ----------------------------------------------------------------------------------

void Prescan::showScanAreaSettingView(bool show, bool) {
    // Qt's layouts place the strip under the preview; the change is at once.
    QWidget* strip = c.mScanAreaSettingView;
    // isHidden() != show means the strip is already as wanted. isHidden is used because isVisible
    // is also false while the window itself is not shown.
    if (strip == nullptr || strip->isHidden() != show)
        return;
    strip->setHidden(!show);
}

void Prescan::showPreviewArea(bool show, bool adjustFrame) {
    QWidget* box = c.mPreviewFrameBox;
    QWidget* window = c.mWindow;
    // Leaving when nothing changes also protects the window's width: a second hide or show would
    // otherwise shrink or grow it again.
    if (box == nullptr || window == nullptr || box->isHidden() != show)
        return;
    const QRect frame = window->geometry();
    if (!show) {
        // The window keeps its right edge and shrinks by the preview's room.
        mPreviewAreaWidth = box->width() + (window->layout() != nullptr ? window->layout()->spacing() : 0);
        box->hide();
        if (c.mToolView)
            c.mToolView->hide();
        const int width = std::max(frame.width() - mPreviewAreaWidth, 1);
        // The minimum has to drop first, or Qt would hold the window at the old minimum width.
        window->setMinimumWidth(std::min(c.mMinWindowWidth, width));
        // With x 100, width 1000 and a preview room of 400, the window gets width 600 and x 500;
        // the right edge stays at 1100.
        window->setGeometry(frame.x() + frame.width() - width, frame.y(), width, frame.height());
        window->setFixedWidth(width);
        return;
    }
    // Undoes the fixed width set on hiding; without this the window could not grow.
    window->setMinimumWidth(c.mMinWindowWidth);
    window->setMaximumWidth(QWIDGETSIZE_MAX);
    box->show();
    if (c.mToolView)
        c.mToolView->show();
    // The room measured at the last hide is given back. Before any hide there is no such value and
    // the size hint serves.
    const int grow = mPreviewAreaWidth > 0 ? mPreviewAreaWidth : box->sizeHint().width();
    QRect wanted(frame.x() - grow, frame.y(), std::max(frame.width() + grow, c.mMinWindowWidth),
                 frame.height());
    if (adjustFrame) {
        if (const QScreen* screen = window->screen()) {
            const QRect visible = screen->availableGeometry();
            wanted.moveLeft(std::max(wanted.left(), visible.left()));
            wanted.moveTop(std::max(wanted.top(), visible.top()));
            // Whatever still sticks out on the right or below is cut off. The window's minimum
            // size is applied afterwards and wins, even if the window then exceeds the screen.
            wanted = wanted.intersected(visible);
            wanted.setSize(wanted.size().expandedTo(window->minimumSize()));
        }
    }
    window->setGeometry(wanted);
}

} // namespace qxds::ui
