/*
 * Paints the kit's controls and backgrounds and supplies the matching fonts, colours, palette and
 * sizes. A drawing method takes a painter and a frame, mostly with a flag word; where styles
 * exist, a field of that word picks a row in an attribute table, checked against the table's size
 * first. Each asks canPaint, then opens a PaintScope, so the caller's painter comes back as it
 * was. Shared pictures live in a store behind a mutex: load fills it once, and setupSpinnerImage
 * needs it filled. The size calculators repeat font sizes of the drawing methods, so change the
 * two together.
 */
#include "KdUI.h"

#include "KdColor.h"
#include "ui/GuiThread.h"
#include "ui/ImageUtils.h"
#include "ui/NamedImageStore.h"
#include "ui/TangentArc.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <array>
#include <cmath>
#include <mutex>

using qx::ui::ImageRef;

namespace {

// The spinner turns at ten frames a second.
constexpr double kSpinnerFrameSeconds = 0.1;
// One for each of the tags 0 to 11; at a tenth of a second each, a turn takes 1.2 seconds.
constexpr int kSpinnerFrames = 12;
constexpr uint32_t kFocusOrange = 0xffa200;
constexpr uint32_t kScrollerKnob = 0xa4a4a4;
// The keyboard focus is 2 points wide, inside the control's edge: the orange
// is too light on white to be seen as a hairline.
constexpr qreal kFocusStrokeWidth = 2.0;
// A disabled glyph without a grey variant.
constexpr qreal kFadedGlyphOpacity = 0.35;
// Between a title that does not fit and the control's border.
constexpr qreal kTitlePadding = 8.0;

struct ImagePartStore {
    std::mutex mutex;
    // Indexed by tag and read or written only with the mutex held; a slot is null until its
    // picture is found.
    std::array<ImageRef, kKdUIImagePartCount> parts;
};

ImagePartStore& partStore() {
    // Built on first use, by one thread while others wait, so it exists whatever the order in
    // which static objects elsewhere are set up.
    static ImagePartStore store;
    return store;
}

// Saves the painter's state for one operation and restores it at the end.
class PaintScope {
public:
    // Must be a named local that outlives the drawing: a temporary would restore the painter at
    // once. Clip, opacity, font and pen set inside the scope are undone with it.
    explicit PaintScope(QPainter& p) : p_(p) {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
        p_.setRenderHint(QPainter::TextAntialiasing);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    ~PaintScope() { p_.restore(); }
    // A copy would call restore a second time for one save.
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    QPainter& p_;
};

// Widgets are painted on the GUI thread only; images anywhere.
bool canPaint(const QPainter& p) {
    if (!p.isActive()) {
        return false;
    }
    const QPaintDevice* device = p.device();
    // The thread matters only for a widget: a QImage may be painted from a worker, since its
    // devType is not Widget.
    return device == nullptr || device->devType() != QInternal::Widget || qx::ui::isGuiThread();
}

QRectF inset(const QRectF& r, qreal dx, qreal dy) {
    return r.adjusted(dx, dy, -dx, -dy);
}

QRectF inset(const QRectF& r, qreal d) {
    return inset(r, d, d);
}

QPainterPath roundedRect(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath rectPath(const QRectF& r) {
    QPainterPath path;
    path.addRect(r);
    return path;
}

QPainterPath ovalPath(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

void fill(QPainter& p, const QPainterPath& path, const QColor& colour) {
    p.fillPath(path, colour);
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& colour, qreal width = 1.0) {
    QPen pen(colour, width);
    // Qt's default join is a bevel, which would cut the corners off square shapes.
    pen.setJoinStyle(Qt::MiterJoin);
    p.strokePath(path, pen);
}

// Strokes the inner `width` points of `outline` (a shape on the control's
// edge), crisp on whole pixels at every scale.
void strokeInside(QPainter& p, const QPainterPath& outline, const QColor& colour, qreal width) {
    p.save();
    // Half of a stroke lies outside its path, so the stroke is made twice as wide and the clip
    // drops the outer half: for 2 points it draws 4 and keeps the inner 2. The save and restore
    // around it put the caller's clip back.
    p.setClipPath(outline, Qt::IntersectClip);
    stroke(p, outline, colour, 2 * width);
    p.restore();
}

void strokeFocus(QPainter& p, const QPainterPath& outline) {
    strokeInside(p, outline, colorWithDeviceRGB(kFocusOrange), kFocusStrokeWidth);
}

QSizeF measure(const QString& title, const QFont& font) {
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(title), metrics.height());
}

qreal centredY(const QRectF& frame, qreal height) {
    return frame.y() + (frame.height() - height) / 2;
}

// A title drawn from the top of `rect` on one line; `truncate` cuts the
// tail with an ellipsis where it does not fit.
void drawTitle(QPainter& p, const QString& title, const QRectF& rect, const QFont& font, const QColor& colour,
               Qt::Alignment alignment = Qt::AlignLeft, bool truncate = false) {
    if (title.isEmpty() || rect.width() <= 0) {
        return;
    }
    p.setFont(font);
    p.setPen(colour);
    const QString shown =
        truncate ? QFontMetricsF(font).elidedText(title, Qt::ElideRight, rect.width()) : title;
    p.drawText(rect, static_cast<int>(alignment | Qt::AlignTop | Qt::TextSingleLine), shown);
}

ImageRef named(const char* name) {
    // A null name, as imageButtonImageName can give, yields a null image, which drawImage skips;
    // callers need no test of their own.
    return name != nullptr ? qx::ui::NamedImageStore::shared().imageNamed(name) : nullptr;
}

QSizeF sizeOf(const ImageRef& image) {
    return image ? image->size() : QSizeF();
}

void drawImage(QPainter& p, const ImageRef& image, QPointF origin) {
    if (image) {
        image->draw(p, origin);
    }
}

void drawImageCentred(QPainter& p, const ImageRef& image, const QRectF& frame) {
    const QSizeF s = sizeOf(image);
    drawImage(
        p, image,
        QPointF(frame.x() + (frame.width() - s.width()) / 2, frame.y() + (frame.height() - s.height()) / 2));
}

bool has(KdUIDrawFlags flags, KdUIDrawFlags bit) {
    return (flags & bit) != 0;
}

// The grey scheme of the arrow and menu buttons; a disabled button ignores
// pressed and focused.
struct GreyScheme {
    QColor fill, stroke, title;
    bool focused = false;
};

GreyScheme greyScheme(KdUIDrawFlags flags) {
    if (has(flags, kKdUIFlagDisabled)) {
        // The fourth member is left out and stays false, which is how a disabled button loses its
        // focus ring.
        return {colorWithDeviceRGB(0xdedede), colorWithDeviceRGB(0xc9c9c9), colorWithDeviceRGB(0xababab)};
    }
    return {colorWithDeviceRGB(has(flags, kKdUIFlagPressed) ? 0xc7c7c7 : 0xd8d8d8),
            colorWithDeviceRGB(0x999999), colorWithDeviceRGB(0x101010), has(flags, kKdUIFlagFocused)};
}

// `outline` is the same shape on the frame's edge, for the focus.
void fillAndStroke(QPainter& p, const QPainterPath& path, const QPainterPath& outline,
                   const GreyScheme& scheme) {
    // The order matters: the border covers the fill's edge, and the focus ring covers the border.
    fill(p, path, scheme.fill);
    stroke(p, path, scheme.stroke);
    if (scheme.focused) {
        strokeFocus(p, outline);
    }
}

QImage spinnerFrame(const ImageRef& part, QSizeF size, qreal scale) {
    // The image has size times scale pixels but is drawn on in points: 16 by 16 at scale 2 makes
    // 32 by 32 pixels, and the ratio set next lets the same origin and size serve both densities.
    QImage frame((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, so the fill comes before the drawing; it also makes the
    // frame opaque.
    frame.fill(Qt::white);
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImage(p, part, QPointF(0, 0));
    return frame;
}

} // namespace

// Image parts.

void KdUI::load() {
    static std::once_flag loaded;
    // Later calls do nothing, and a call made while another thread is still loading waits for it
    // to finish.
    std::call_once(loaded, [] { loadUIImageParts(sUI_ImageParts.data(), kKdUIImagePartCount); });
}

void KdUI::loadUIImageParts(const StKdUIParts* rows, int32_t count) {
    if (rows == nullptr || count <= 0) {
        return;
    }
    ImagePartStore& store = partStore();
    for (int32_t i = 0; i < count; ++i) {
        // The picture is looked up before the lock is taken, so readers of the store do not wait
        // for the lookup. Where two rows share a tag the later one wins, and a row with a tag out
        // of range is skipped.
        ImageRef image = named(rows[i].name);
        std::lock_guard lock(store.mutex);
        if (rows[i].tag >= 0 && rows[i].tag < kKdUIImagePartCount) {
            store.parts[static_cast<size_t>(rows[i].tag)] = std::move(image);
        }
    }
}

ImageRef KdUI::imagePartsAtTag(int32_t tag) {
    if (tag < 0 || tag >= kKdUIImagePartCount) {
        return nullptr;
    }
    ImagePartStore& store = partStore();
    std::lock_guard lock(store.mutex);
    // The reference is copied while the lock is held, so a load that replaces the slot cannot
    // change it midway.
    return store.parts[static_cast<size_t>(tag)];
}

void KdUI::setupSpinnerImage() {
    const ImageRef spinner = imagePartsAtTag(0);
    // More than one representation means the frames are already in, so a second call changes
    // nothing. Before load has run, tag 0 is null and the call has no effect, but a later one
    // still can.
    if (!spinner || spinner->representations().size() > 1) {
        return;
    }
    const QSizeF size = spinner->size();
    for (int32_t tag = 0; tag < kSpinnerFrames; ++tag) {
        // Tag 0 is the spinner itself, so its first frame is drawn from the loaded picture; that
        // is why the picture is removed only after the loop.
        const ImageRef part = imagePartsAtTag(tag);
        auto rep = std::make_shared<qx::ui::ImageRep>(spinnerFrame(part, size, 1.0));
        rep->addDensity(spinnerFrame(part, size, 2.0));
        spinner->addRepresentation(std::move(rep));
    }
    spinner->removeRepresentation(0); // the picture it was loaded with
    spinner->representations().front()->setCurrentFrameDuration(kSpinnerFrameSeconds);
}

QColor KdUI::controlTitleColor(int32_t kind) {
    // KdStaticLabel asks for kind 0, which has no case of its own and is black like every other
    // unlisted kind.
    switch (kind) {
    case 1:
    case 3:
        return Qt::white;
    case 2:
        return kdGrey(105);
    case 4:
        return kdGrey(16);
    default:
        return Qt::black;
    }
}

// Control drawing.

void KdUI::drawScrollerWithFrame(QPainter& p, const QRectF& frame, uint32_t isKnob, KdUIDrawFlags flags) {
    const uint32_t style = kdUIStyleField(flags);
    // The knob has one colour for all styles, so only the slot needs a style that the table holds.
    if (!canPaint(p) || (isKnob == 0 && style >= sScrollerAttribute.size())) {
        return;
    }
    PaintScope scope(p);
    const uint32_t colour = isKnob != 0 ? kScrollerKnob : sScrollerAttribute[style].colors[0];
    fill(p, roundedRect(inset(frame, 0.5), 4), colorWithDeviceRGB(colour));
}

void KdUI::drawRoundedButtonWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    // The circle's line is centred 1.5 points in and covers 1 to 2; the focus ring starts at 1 and
    // covers 1 to 3, thus hiding the line.
    const QPainterPath oval = ovalPath(inset(frame, 1.5));
    fill(p, oval, colorWithDeviceRGB(has(flags, kKdUIFlagPressed) ? 0xe5e5e5 : 0xf6f6f6));
    stroke(p, oval, colorWithDeviceRGB(0xcecece));
    if (has(flags, kKdUIFlagFocused)) {
        strokeFocus(p, ovalPath(inset(frame, 1)));
    }
    drawImageCentred(p, named("panel_edit.png"), frame);
}

void KdUI::drawArrowButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                    KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const QFont font = systemFont(15);
    // A box rounded on the left with a point 16 deep on the right.
    const auto shape = [](const QRectF& r) {
        const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
        // The path starts in the middle of the bottom edge so that the first corner, like the
        // others, is met along a straight side.
        QPainterPath path(QPointF(x + w / 2, y + h));
        qx::ui::appendArcFromPoint(path, {x, y + h}, {x, y}, 5);
        qx::ui::appendArcFromPoint(path, {x, y}, {x + w - 16, y}, 5);
        qx::ui::appendArcFromPoint(path, {x + w - 16, y}, {x + w, y + h / 2}, 5);
        qx::ui::appendArcFromPoint(path, {x + w, y + h / 2}, {x + w - 16, y + h}, 5);
        qx::ui::appendArcFromPoint(path, {x + w - 16, y + h}, {x, y + h}, 5);
        path.closeSubpath();
        return path;
    };
    const GreyScheme scheme = greyScheme(flags);
    // The half point keeps the 1-point line on whole pixels: at the left edge of a frame at x 0 it
    // is centred on 0.5 and covers 0 to 1. The focus takes the full frame, since strokeInside
    // paints only inwards from it.
    fillAndStroke(p, shape(inset(frame, 0.5)), shape(frame), scheme);
    // Centred in the box left of the point; a title too long for it ends in
    // an ellipsis short of the point.
    const QSizeF t = measure(title, font);
    const qreal left = frame.x() + kTitlePadding;
    const qreal room = frame.width() - 16 - 2 * kTitlePadding;
    const qreal width = std::min(t.width(), room);
    // In a frame 120 wide at x 0 the room is 88. A title of 40 starts at 7 + (90 - 40) / 2 = 32;
    // one of 100 is cut to 88, starts at 8 and ends at 96, 8 short of where the point begins.
    drawTitle(p, title,
              QRectF(std::max(left, frame.x() + 7 + ((frame.width() - 30) - width) / 2),
                     centredY(frame, t.height()), width, t.height()),
              font, scheme.title, Qt::AlignLeft, true);
}

void KdUI::drawColoredPushButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                          KdUIDrawFlags flags) {
    const uint32_t style = kdUIStyleField(flags);
    if (!canPaint(p) || style >= sPushButtonAttribute.size()) {
        return;
    }
    PaintScope scope(p);
    const KdPushButtonAttribute& a = sPushButtonAttribute[style];
    // Row 0 means a button without a picture, so the first row of sButtonImages cannot be asked
    // for here.
    const uint32_t row = kdUIPushButtonImageField(flags);
    const QFont font = systemFont(a.fontSize, a.bold != 0);
    uint32_t fillColour = a.fill, strokeColour = a.stroke, titleColour = a.title;
    if (has(flags, kKdUIFlagDisabled)) {
        fillColour = a.disabledFill;
        strokeColour = a.disabledStroke;
        titleColour = a.disabledTitle;
    } else {
        if (has(flags, kKdUIFlagPressed)) {
            fillColour = a.pressedFill;
            strokeColour = a.pressedStroke;
        }
    }
    const bool focused = has(flags, kKdUIFlagFocused) && !has(flags, kKdUIFlagDisabled);
    const QPainterPath path = roundedRect(inset(frame, 0.5), 5);
    fill(p, path, colorWithDeviceRGB(fillColour));
    stroke(p, path, colorWithDeviceRGB(strokeColour));
    if (focused) {
        // A radius of 5.5 on the frame is the border's radius of 5 moved half a point out, so ring
        // and border bend alike. The ring's colour comes from the style, not from the common
        // orange.
        strokeInside(p, roundedRect(frame, 5.5), colorWithDeviceRGB(a.focusedStroke), kFocusStrokeWidth);
    }

    const QSizeF t = measure(title, font);
    QRectF titleRect(frame.x() + kTitlePadding, centredY(frame, t.height()),
                     frame.width() - 2 * kTitlePadding, frame.height());
    if (row != 0) {
        const ImageRef image = row < sButtonImages.size() ? named(sButtonImages[row].normal) : nullptr;
        const QSizeF s = sizeOf(image);
        drawImage(p, image, QPointF(20, frame.y() + (frame.height() - s.height()) / 2));
        // setLeft keeps the right edge and only narrows the rectangle. A picture 16 wide puts the
        // title at 46, aligned left; without a picture the title is centred between the paddings.
        titleRect.setLeft(20 + s.width() + 10);
        titleRect.setRight(frame.right() - kTitlePadding);
    }
    drawTitle(p, title, titleRect, font, colorWithDeviceRGB(titleColour),
              row == 0 ? Qt::AlignHCenter : Qt::AlignLeft, true);
}

void KdUI::drawMenuButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                   KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const QFont font = systemFont(15);
    const GreyScheme scheme = greyScheme(flags);
    fillAndStroke(p, roundedRect(inset(frame, 0.5), 5), roundedRect(frame, 5.5), scheme);
    const ImageRef drop = named("btn_create_drop");
    const ImageRef plus = named("btn_create_plus");
    const qreal dropX = frame.x() + frame.width() - 23;
    drawImage(p, drop, QPointF(dropX, centredY(frame, sizeOf(drop).height())));
    drawImage(p, plus, QPointF(12, centredY(frame, sizeOf(plus).height())));
    const qreal plusWidth = sizeOf(plus).width();
    const QSizeF t = measure(title, font);
    // With a plus picture 12 wide in a frame 200 wide at x 0, the drop mark sits at 177 and the
    // title has 133 points, from 34 to 167, which is 10 away from both pictures.
    drawTitle(p, title,
              QRectF(12 + plusWidth + 10, centredY(frame, t.height()), dropX - (12 + plusWidth) - 20,
                     frame.height()),
              font, scheme.title, Qt::AlignHCenter, true);
}

const char* KdUI::imageButtonImageName(KdUIDrawFlags flags) {
    const uint32_t row = kdUIStyleField(flags);
    if (row >= sButtonImages.size()) {
        return nullptr;
    }
    const KdButtonImages& images = sButtonImages[row];
    const bool on = has(flags, kKdUIFlagOn);
    // Disabled is settled before roll-over and pressed are looked at. The name is null where the
    // row has no such picture, and drawImageButtonWithFrame then looks for a substitute.
    if (has(flags, kKdUIFlagDisabled)) {
        return on ? images.disabledOn : images.disabled;
    }
    const char* name = has(flags, kKdUIFlagRollOver) ? (on ? images.rollOverOn : images.rollOver)
                                                     : (on ? images.on : images.normal);
    // Only the page-selection buttons show a pressed image.
    if (has(flags, kKdUIFlagPressed) && row >= 3 && row <= 5) {
        // In rows 3 to 5 this replaces the on and roll-over pictures as well.
        name = images.pressed;
    }
    return name;
}

void KdUI::drawImageButtonWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    ImageRef image = named(imageButtonImageName(flags));
    const uint32_t row = kdUIStyleField(flags);
    if (!image && has(flags, kKdUIFlagDisabled) && row < sButtonImages.size()) {
        // A row without a disabled image shows the glyph's grey variant, or
        // the glyph faded, so that a disabled row does not vanish.
        const KdButtonImages& images = sButtonImages[row];
        const char* normal = has(flags, kKdUIFlagOn) && images.on != nullptr ? images.on : images.normal;
        if (normal != nullptr) {
            QString grey = QString::fromLatin1(normal);
            // The suffix goes before the extension: panel_edit.png, 14 characters long, gets it at
            // 10 and becomes panel_edit_G.png; a name without .png gets it at the end.
            grey.insert(grey.endsWith(QLatin1String(".png")) ? grey.size() - 4 : grey.size(),
                        QLatin1String("_G"));
            image = qx::ui::NamedImageStore::shared().imageNamed(grey.toStdString());
            if (!image) {
                image = named(normal);
                p.setOpacity(kFadedGlyphOpacity);
            }
        }
    }
    drawImageCentred(p, image, frame);
    // Full opacity returns before the ring, which would otherwise fade with the glyph.
    p.setOpacity(1.0);
    if (has(flags, kKdUIFlagFocused)) {
        strokeFocus(p, rectPath(inset(frame, 1)));
    }
}

void KdUI::drawPreviewButtonWithFrame(QPainter& p, const QRectF& frame, const ImageRef& image,
                                      KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const bool on = has(flags, kKdUIFlagOn);
    fill(p, rectPath(inset(frame, 0.5)), colorWithDeviceRGB(on ? 0xe2e2e2 : 0xffffff));
    if (image) {
        const QSizeF fitted = qx::ui::resizeKeepRatio(image->size(), frame.size());
        image->draw(p, QRectF(frame.x() + (frame.width() - fitted.width()) / 2,
                              frame.y() + (frame.height() - fitted.height()) / 2, fitted.width(),
                              fitted.height()));
    }
    // A preview that is on wears the ring without having the focus; it differs from a merely
    // focused one by its grey face.
    if (on || has(flags, kKdUIFlagFocused)) {
        strokeFocus(p, rectPath(frame));
    }
}

void KdUI::drawTriangleButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                       KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const QFont font = systemFont(14);
    const QSizeF t = measure(title, font);
    drawTitle(p, title,
              QRectF(frame.x() + 36, centredY(frame, t.height()), frame.width() - 36 - kTitlePadding,
                     frame.height()),
              font, colorWithDeviceRGB(0x101010, has(flags, kKdUIFlagDisabled) ? 0.5 : 1.0), Qt::AlignLeft,
              true);
    if (has(flags, kKdUIFlagFocused)) {
        strokeFocus(p, rectPath(frame));
    }
}

void KdUI::drawSliderKnobWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags) {
    const uint32_t style = kdUIStyleField(flags);
    if (!canPaint(p) || style >= sSliderAttribute.size()) {
        return;
    }
    PaintScope scope(p);
    const KdSliderAttribute& a = sSliderAttribute[style];
    uint32_t face = a.faceNormal, body = a.bodyNormal;
    if (has(flags, kKdUIFlagDisabled)) {
        face = a.faceDisabled;
        body = a.bodyDisabled;
    } else if (has(flags, kKdUIFlagPressed)) {
        face = a.facePressed;
        body = a.bodyPressed;
    }
    // A knob of 28 gets a body 27 across and over it a face 19 across, which leaves the body
    // visible as a rim 4 wide.
    fill(p, ovalPath(inset(frame, 0.5)), colorWithDeviceRGB(body));
    fill(p, ovalPath(inset(frame, 4.5)), colorWithDeviceRGB(face));
    // The focus ring shows also on a disabled knob.
    if (has(flags, kKdUIFlagFocused)) {
        strokeInside(p, ovalPath(inset(frame, 1)), colorWithDeviceRGB(a.focusRing), kFocusStrokeWidth);
    }
}

void KdUI::drawSliderBarWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags) {
    const uint32_t style = kdUIStyleField(flags);
    if (!canPaint(p) || style >= sSliderAttribute.size()) {
        return;
    }
    PaintScope scope(p);
    const KdSliderAttribute& a = sSliderAttribute[style];
    const uint32_t face = has(flags, kKdUIFlagDisabled)  ? a.faceDisabled
                          : has(flags, kKdUIFlagPressed) ? a.facePressed
                                                         : a.faceNormal;
    // The bar stops 14 points short of both ends, half of a 28-point knob, so it runs between the
    // knob's centres at minimum and maximum: in a frame 160 wide, from 14 to 146.
    p.fillRect(QRectF(frame.x() + 14, frame.y() + (frame.height() - 2) / 2, frame.width() - 28, 2),
               colorWithDeviceRGB(face));
}

void KdUI::drawSegmentWithFrame(QPainter& p, const QRectF& frame, const QString& title, KdUIDrawFlags flags) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const QFont font = systemFont(12);
    const bool first = has(flags, kKdUIFlagFirstSegment);
    const bool last = has(flags, kKdUIFlagLastSegment);
    // A segment after the first reaches one point to the left, so that its
    // left border lies on its neighbour's right one: one crisp line.
    const QRectF outer = frame.adjusted(first ? 0 : -1, 0, 0, 0);
    const auto shape = [first, last](const QRectF& r) {
        const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
        QPainterPath path;
        if (first) {
            // Also for the only segment of a control: rounded on the left only.
            path.moveTo(x + w / 2, y + h);
            qx::ui::appendArcFromPoint(path, {x, y + h}, {x, y}, 5);
            qx::ui::appendArcFromPoint(path, {x, y}, {x + w, y}, 5);
            path.lineTo(x + w, y);
            path.lineTo(x + w, y + h);
            path.closeSubpath();
        } else if (last) {
            path.moveTo(x + w / 2, y + h);
            qx::ui::appendArcFromPoint(path, {x + w, y + h}, {x + w, y}, 5);
            qx::ui::appendArcFromPoint(path, {x + w, y}, {x, y}, 5);
            path.lineTo(x, y);
            path.lineTo(x, y + h);
            path.closeSubpath();
        } else {
            path.addRect(r);
        }
        return path;
    };
    // These are the disabled colours; an enabled segment replaces them below. On and pressed share
    // one fill.
    uint32_t fillColour = 0xffffff, strokeColour = 0xdddddd, titleColour = 0xd0d0d0;
    const bool focused = !has(flags, kKdUIFlagDisabled) && has(flags, kKdUIFlagFocused);
    if (!has(flags, kKdUIFlagDisabled)) {
        strokeColour = 0xa3a3a3;
        titleColour = 0x101010;
        if (has(flags, kKdUIFlagOn) || has(flags, kKdUIFlagPressed)) {
            fillColour = 0xdfdfdf;
        }
    }
    const QPainterPath path = shape(inset(outer, 0.5));
    fill(p, path, colorWithDeviceRGB(fillColour));
    stroke(p, path, colorWithDeviceRGB(strokeColour));
    if (focused) {
        strokeFocus(p, shape(outer));
    }
    const QSizeF t = measure(title, font);
    drawTitle(p, title,
              QRectF(frame.x() + kTitlePadding / 2, centredY(frame, t.height()),
                     frame.width() - kTitlePadding, frame.height()),
              font, colorWithDeviceRGB(titleColour), Qt::AlignHCenter, true);
}

void KdUI::drawSettingTitleWithFrame(QPainter& p, const QRectF& frame, const QString& title, bool isRounded) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const QFont font = systemFont(14, true);
    const qreal x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    QPainterPath path;
    if (isRounded) {
        // The two corners of the top edge rounded.
        path.moveTo(x + w, y + h / 2);
        qx::ui::appendArcFromPoint(path, {x + w, y}, {x, y}, 3);
        qx::ui::appendArcFromPoint(path, {x, y}, {x, y + h}, 3);
        path.lineTo(x, y + h);
        path.lineTo(x + w, y + h);
        path.closeSubpath();
    } else {
        path.addRect(frame);
    }
    fill(p, path, colorWithDeviceRGB(0x747474));
    const QSizeF t = measure(title, font);
    drawTitle(p, title, QRectF(15, centredY(frame, t.height()), t.width(), t.height()), font, Qt::white);
}

void KdUI::drawAlertContentView(QPainter& p, const QRectF& rect) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    // A white rim of 3 points around a light grey face.
    fill(p, roundedRect(rect, 5), colorWithDeviceRGB(0xffffff));
    fill(p, roundedRect(inset(rect, 3), 5), colorWithDeviceRGB(0xebebeb));
}

void KdUI::drawPanelContentView(QPainter& p, const QRectF& rect) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    // A grey line of 1 point around a white face.
    fill(p, roundedRect(rect, 5), colorWithDeviceRGB(0x959595));
    fill(p, roundedRect(inset(rect, 1), 5), colorWithDeviceRGB(0xffffff));
}

void KdUI::drawRectForView(QPainter& p, const QRectF& r, int32_t viewType) {
    if (!canPaint(p)) {
        return;
    }
    PaintScope scope(p);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QRectF rightEdge(x + w - 1, y, 1, h);
    const QRectF leftEdge(x, y, 1, h);
    const QRectF bottomEdge(x, y + h - 1, w, 1);
    // The edge lines lie inside the rectangle, so they are painted after the fill, which would
    // cover them. A type without a case of its own, such as the 13 that KdSettingGridView passes,
    // is painted as a settings row.
    switch (viewType) {
    case 0:
    case 5:
        p.fillRect(r, kdGrey(62));
        break;
    case 1:
        p.fillRect(r, kdGrey(62));
        p.fillRect(rightEdge, kdGrey(116));
        break;
    case 2:
        p.fillRect(r, kdGrey(62));
        p.fillRect(leftEdge, kdGrey(116));
        break;
    case 3:
        p.fillRect(r, kdGrey(226));
        p.fillRect(rightEdge, kdGrey(247));
        break;
    case 4:
        p.fillRect(r, kdGrey(241));
        p.fillRect(leftEdge, kdGrey(247));
        break;
    case 6:
        p.fillRect(r, kdGrey(110));
        break;
    case 7:
        p.fillRect(r, kdGrey(62));
        p.fillRect(QRectF(x, y, 2, h), kdGrey(183));
        break;
    case 8:
        p.fillRect(r, kdGrey(243));
        p.fillRect(QRectF(x, y, 2, h), kdGrey(183));
        break;
    case 9:
        p.fillRect(r, Qt::white);
        p.fillRect(QRectF(x, y, w, 2), kdGrey(172)); // along the top
        break;
    case 10:
        p.fillRect(bottomEdge, kdGrey(174)); // the rest stays transparent
        break;
    case 11:
        p.fillRect(r, Qt::white);
        break;
    case 12:
        p.fillRect(r, Qt::white);
        p.fillRect(QRectF(x + 19, y, w - 38, 1), kdGrey(174)); // along the top, 19 short of each side
        break;
    default:
        // The settings row: its left half, and a line along the bottom.
        p.fillRect(QRectF(x, y, std::floor(w / 2), h), colorWithDeviceRGB(0xf6f6f6));
        p.fillRect(bottomEdge, colorWithDeviceRGB(0xd8d8d8));
        break;
    }
}

// Size calculators.

QSizeF KdUI::calcBestArrowButtonSizeWithTitle(const QString& title) {
    // The drawing keeps 32 points from the title, 16 for the point and 8 at each side, so the 34
    // added here leave 2 to spare: a title of 60 gives 94 and has room for 62.
    return QSizeF(measure(title, systemFont(15)).width() + 4 + 30, 29);
}

QSizeF KdUI::calcColoredPushButtonButtonSizeWithTitle(const QString& title, float minSize) {
    const qreal natural = measure(title, systemFont(15)).width() + 10;
    // A minSize of 0 or less asks for no minimum. With a title of 50, minSize 80 gives 80 and
    // minSize 40 gives 60.
    return QSizeF(minSize > 0 && minSize > natural ? minSize : natural, 36);
}

qreal KdUI::coloredPushButtonTitleWidth(const QString& title, uint32_t style) {
    if (style >= sPushButtonAttribute.size()) {
        return 0;
    }
    const KdPushButtonAttribute& a = sPushButtonAttribute[style];
    // Measured in the style's own font. The two paddings are what drawColoredPushButtonWithFrame
    // takes off: a title of 50.3 gives 51 + 16 + 2 = 69, which leaves it 53 in a button without a
    // picture.
    return std::ceil(measure(title, systemFont(a.fontSize, a.bold != 0)).width()) + 2 * kTitlePadding + 2;
}

QSizeF KdUI::calcMenuButtonButtonSizeWithTitle(const QString& title) {
    // drawMenuButtonWithFrame keeps 55 points plus the width of the plus picture from the title.
    // The 72 added here therefore let the title fit beside a picture up to 17 wide.
    return QSizeF(measure(title, systemFont(15)).width() + 4 + 68, 29);
}

QPalette KdUI::skinPalette() {
    struct Role {
        QPalette::ColorRole role;
        uint32_t active, disabled;
    };
    static constexpr Role kRoles[] = {
        {QPalette::Window, 0xf2f2f2, 0xf2f2f2},        {QPalette::WindowText, 0x101010, 0x9a9a9a},
        {QPalette::Base, 0xffffff, 0xf6f6f6},          {QPalette::AlternateBase, 0xf6f6f6, 0xf6f6f6},
        {QPalette::Text, 0x101010, 0x9a9a9a},          {QPalette::PlaceholderText, 0x8a8a8a, 0xb0b0b0},
        {QPalette::Button, 0xf6f6f6, 0xf0f0f0},        {QPalette::ButtonText, 0x101010, 0x9a9a9a},
        {QPalette::BrightText, 0xffffff, 0xffffff},    {QPalette::Light, 0xffffff, 0xffffff},
        {QPalette::Midlight, 0xe4e4e4, 0xe4e4e4},      {QPalette::Mid, 0xb8b8b8, 0xc8c8c8},
        {QPalette::Dark, 0xa3a3a3, 0xbdbdbd},          {QPalette::Shadow, 0x767676, 0x9a9a9a},
        {QPalette::Highlight, kFocusOrange, 0xdedede}, {QPalette::HighlightedText, 0x101010, 0x9a9a9a},
        {QPalette::Link, 0x1a6fd6, 0x8aa6c8},          {QPalette::LinkVisited, 0x6a3fb0, 0x9a8ab8},
        {QPalette::ToolTipBase, 0xffffe1, 0xffffe1},   {QPalette::ToolTipText, 0x101010, 0x101010},
    };
    QPalette palette;
    for (const Role& r : kRoles) {
        // Active and inactive share a colour, so these roles do not change shade when the window
        // loses activation. A role missing from the table keeps QPalette's default.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, r.role, colorWithDeviceRGB(r.active));
        }
        palette.setColor(QPalette::Disabled, r.role, colorWithDeviceRGB(r.disabled));
    }
    return palette;
}

void KdUI::applySkinPalette(QWidget* window) {
    if (window != nullptr) {
        window->setPalette(skinPalette());
    }
}

QFont KdUI::systemFont(qreal points, bool bold) {
    // QGuiApplication::font() needs a GUI application; with none, or only a core one, the default
    // QFont stands in.
    QFont font = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                     ? QGuiApplication::font()
                     : QFont();
    // Qt accepts only pixel sizes above 0, hence the lower limit of 1. The number is used as
    // pixels, rounded: 12.6 gives 13.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    font.setBold(bold);
    return font;
}

void KdUI::setBestWidth(QWidget* textField) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(textField)) {
        text = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(textField)) {
        text = edit->text();
    } else {
        // Other widgets, and a null pointer, have no text to measure here and are left alone.
        return;
    }
    const qreal width = QFontMetricsF(textField->font()).horizontalAdvance(text) + 6;
    // Rounded up so that the fraction is not lost to the text: an advance of 40.2 gives 46.2 and a
    // width of 47. Position and height stay.
    textField->setGeometry(textField->x(), textField->y(), static_cast<int>(std::ceil(width)),
                           textField->height());
}
