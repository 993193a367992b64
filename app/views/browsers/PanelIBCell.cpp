/*
 * Renders the tile of an input, output or job panel and tells where its parts lie in a browser
 * cell. createPanelImage has contentsForPanel paint the tile off screen and stores the bitmap and
 * size type in the model; a cell built afterwards reads that size type to place its frames. Layout
 * is y-up throughout, and TileCanvas turns it into Qt's y-down coordinates while painting. The
 * drawing code and the frame methods repeat the same rectangles, so the two must change together.
 * Plugin answers come from a shared context that has to be set first, and fitted icons stay in a
 * shared cache until it is cleared.
 */
#include "PanelIBCell.h"

#include "KdColor.h"
#include "KdUI.h"
#include "KdUIDrawFlags.h"
#include "app/foundation/KD_Func.h"
#include "ui/Coordinates.h"
#include "ui/ImageUtils.h"
#include "ui/NamedImageStore.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>

namespace pgw {

using namespace panel_tables;

namespace {

// Panel sizes by kind and size type; a job's height depends on its outputs.
constexpr std::array<double, 3> kSideOfPanel{110, 140, 190};
// Indexed by size type alone: a job gets taller with more outputs, not wider.
constexpr std::array<double, 3> kJobWidth{210, 280, 354};
// The row is the number of outputs less one, the column the size type: two outputs at size type 1
// give 232. makePanelSize turns away other output counts before it indexes here.
constexpr std::array<std::array<double, 3>, 3> kJobHeight{
    {{110, 140, 190}, {188, 232, 280}, {266, 324, 374}}};

// Tile colours.
constexpr uint32_t kSelectedRing = 0xFFA200;
constexpr uint32_t kPlainRing = 0xDCDCDC;
constexpr uint32_t kTitleColour = 0x101010;
constexpr uint32_t kNoteColour = 0x707070;

// A cubic corner's control points lie this fraction of the radius from its ends.
constexpr double kKappaRest = 1.0 - 0.553;

// A function-local static is built on first use, so it exists however early another static
// initialiser asks for it.
PanelImageContext& sContext() {
    static PanelImageContext c;
    return c;
}

// Keyed by icon path, or by the string a plugin gives for its icon; inputs and outputs share the
// one map. The key holds no size because entries are already fitted to the icon box, whatever the
// tile's size type.
std::map<std::string, qx::ui::ImageRef>& sIconCache() {
    static std::map<std::string, qx::ui::ImageRef> cache;
    return cache;
}

// The size type is used directly as an index into three-entry tables, so it has to pass this check
// before any lookup.
bool validSizeType(int32_t t) {
    return t >= 0 && t <= 2;
}

QColor rgb(uint32_t c) {
    return colorWithDeviceRGB(c);
}

// Without a query in the context each plugin value is simply absent, and callers take their
// no-plugin path.
std::optional<Value> pluginValue(const std::string& pluginID, int32_t type) {
    const auto& query = PanelIBCell::context().pluginValue;
    return query ? query(pluginID, type) : std::nullopt;
}

qx::ui::ImageRef named(const char* name) {
    return qx::ui::NamedImageStore::shared().imageNamed(name);
}

QSizeF fitted(QSizeF size) {
    return qx::ui::resizeKeepRatio(size, QSizeF(PanelIBCell::kIconBox, PanelIBCell::kIconBox));
}

// A raster copy of `image` at its size fitted into the icon box, held at
// twice its density so that it stays sharp on scaled screens.
qx::ui::ImageRef fittedCopy(const qx::ui::ImageRef& image) {
    if (!image || image->representations().empty()) {
        return nullptr;
    }
    const QSizeF size = fitted(image->size());
    auto copy = std::make_shared<qx::ui::Image>(size);
    // Rounded up so that a fractional size loses no edge: 40.5 units become 81 pixels, and 40.3
    // become 81 rather than 80.
    QImage bitmap(QSize(int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2))),
                  QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(2, 2);
        image->draw(p, QRectF(QPointF(), size));
    }
    // Set only after painting. The painter above already scales by 2, and a ratio set earlier
    // would make Qt scale a second time.
    bitmap.setDevicePixelRatio(2.0);
    copy->addRepresentation(std::make_shared<qx::ui::ImageRep>(bitmap));
    copy->setSize(size);
    return copy;
}

// The image cached under `key`, else `make()` fitted, copied and cached.
template <class Make> qx::ui::ImageRef cachedOr(const std::string& key, Make make) {
    auto& cache = sIconCache();
    // A hit returns without calling make(), so a file changed on disk keeps its old icon until
    // clearIconCache runs.
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    qx::ui::ImageRef copy = fittedCopy(make());
    // A failed load is not remembered, so the next request for the same key tries again.
    if (copy) {
        cache.emplace(key, copy);
    }
    return copy;
}

// The panel's own image fitted, without a copy: the built-in icons.
qx::ui::ImageRef fittedView(const qx::ui::ImageRef& image) {
    if (!image) {
        return nullptr;
    }
    // The fitted size goes on a new Image that shares the representations, which leaves the size
    // of the source image, possibly one from the shared store, untouched.
    auto view = std::make_shared<qx::ui::Image>(fitted(image->size()));
    for (const auto& rep : image->representations()) {
        view->addRepresentation(rep);
    }
    return view;
}

// Chosen by whether a plugin ID is present, not by whether the plugin is valid. The copy is made
// anew on each call and bypasses the icon cache.
qx::ui::ImageRef outputFallback(const OutputModel& output) {
    const bool plugin = !output.pluginID.valueOr(std::string()).empty();
    return fittedCopy(named(plugin ? "icn_plugin.icns" : "icn_folder.icns"));
}

// Drawing in y-up coordinates on a painter whose device is y-down.
class TileCanvas {
public:
    // `size` is the whole tile in unscaled units; its height is the axis about which y is flipped.
    TileCanvas(QPainter& p, QSizeF size) : p_(p), h_(size.height()) {}

    QRectF qt(const QRectF& up) const { return qx::ui::flipRect(up, h_); }

    void fillPath(const QRectF& upFrame, uint32_t colour) {
        // Maps y to h - y: on a tile 140 high, the bottom edge at 0 lands at 140 on the device.
        // The path must be flipped point by point, since its corners differ and flipping only its
        // frame would put the large one at the top.
        const QTransform flip(1, 0, 0, -1, 0, h_);
        p_.fillPath(flip.map(PanelIBCell::contentsPathWithFrame(upFrame)), rgb(colour));
    }
    // `upOrigin` is the image's lower-left corner; a null image draws nothing, so callers may pass
    // a failed lookup straight in.
    void image(const qx::ui::ImageRef& image, QPointF upOrigin) {
        if (image) {
            image->draw(p_, qt(QRectF(upOrigin, image->size())));
        }
    }
    void text(const QString& s, const QRectF& up, const QFont& font, uint32_t colour, Qt::Alignment align) {
        if (s.isEmpty()) {
            return;
        }
        p_.save();
        p_.setFont(font);
        p_.setPen(rgb(colour));
        const QRectF r = qt(up);
        // Shortened to the box width before drawing, so a long title ends in an ellipsis instead
        // of being cut off.
        const QString elided = QFontMetricsF(font).elidedText(s, Qt::ElideRight, r.width());
        p_.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine), elided);
        p_.restore();
    }
    QPainter& painter() { return p_; }

private:
    QPainter& p_;
    qreal h_;
};

void drawTitle(TileCanvas& c, const PanelModel& model, int32_t t, QSizeF size) {
    const std::shared_ptr<WholeModel> whole = model.wholeModel();
    if (!whole) {
        return;
    }
    const OptString title = whole->title.get();
    if (!title) {
        return;
    }
    const double inset = PanelIBCell::titleInset(&model, t);
    const QRectF r(std::floor(inset), std::floor(size.height() - sTitleOffsY[size_t(t)] - 19),
                   std::ceil(size.width() - 2 * inset), 19);
    c.text(QString::fromStdString(*title), r, KdUI::systemFont(16), kTitleColour, Qt::AlignHCenter);
}

// Keeps 4 units from the right and bottom edges: on a tile 140 wide it spans x 104 to 136.
// editButtonFrame reports the same rectangle.
void drawEditButton(TileCanvas& c, QSizeF size) {
    KdUI::drawRoundedButtonWithFrame(c.painter(), c.qt(QRectF(size.width() - 36, 4, 32, 32)), 0);
}

void drawBadge(TileCanvas& c, const OutputModel& output, QPointF upOrigin) {
    if (PanelIBCell::showsFileFormatBadge(output)) {
        c.image(imageForRef(output.dispFileFormatImage()), upOrigin);
    }
}

// `model` has to be an input or an output, as contentsForPanel ensures by sending jobs elsewhere
// and stopping earlier for a panel of no known type. The tables are indexed by `t` unchecked,
// which relies on that same early stop.
void drawInputOrOutput(TileCanvas& c, const PanelModel& model, int32_t t, QSizeF size) {
    const auto* input = dynamic_cast<const InputModel*>(&model);
    const auto* output = dynamic_cast<const OutputModel*>(&model);
    const qx::ui::ImageRef icon =
        input ? PanelIBCell::getInputIcon(input) : PanelIBCell::getOutputIcon(output);
    if (icon) {
        const double top = input ? sInputIconOffs[size_t(t)] : sOutputIconOffs[size_t(t)];
        const QSizeF s = icon->size();
        // The icon box hangs `top` units below the tile's upper edge and the icon is centred
        // within it, so wide and tall icons share a middle line.
        c.image(icon, QPointF((size.width() - s.width()) / 2, size.height() - top - PanelIBCell::kIconBox +
                                                                  (PanelIBCell::kIconBox - s.height()) / 2));
    }
    // The smallest tile carries just the icon and the title; editButtonFrame is likewise empty for
    // it.
    if (t == 0) {
        return;
    }
    drawEditButton(c, size);
    if (output) {
        drawBadge(c, *output, QPointF(9, 9));
        if (t == 2 && output->isValidPlugin()) {
            // The box is 158 wide and centred: on a tile 190 wide it runs from 16 to 174. A plugin
            // that gives no string leaves the line out.
            if (auto description = PanelIBCell::pluginString(output->pluginID.valueOr(std::string()), 2)) {
                c.text(QString::fromStdString(*description), QRectF(size.width() / 2 - 79, 45, 158, 18),
                       KdUI::systemFont(13), kTitleColour, Qt::AlignHCenter);
            }
        }
    }
    if (input && t == 2) {
        c.text(QString::fromStdString(input->dispPaperSize()), QRectF(9, 7, 135, 16),
               KdUI::systemFont(12, true), kNoteColour, Qt::AlignLeft);
        c.image(imageForRef(input->dispReaderSideIcon()), QPointF(9, 26));
        c.image(imageForRef(input->dispDeskewIcon()), QPointF(39, 26));
        c.image(imageForRef(input->dispRecognizeDirectionIcon()), QPointF(69, 26));
    }
}

// Needs one to three outputs, because `n - 1` selects a table row. contentsForPanel guarantees
// this: makePanelSize gives any other count a zero size and no drawing starts.
void drawJob(TileCanvas& c, const JobModel& job, int32_t t, QSizeF size) {
    const auto inputs = job.jobInputModel_List.get();
    const auto outputs = job.jobOutputModel_List.get();
    const size_t n = outputs.size();
    const double box = PanelIBCell::kIconBox;
    const double w = size.width(), h = size.height();

    // Only the first input is shown. Its height comes from the row for the output count, because
    // the tile grows with the outputs.
    if (!inputs.empty()) {
        if (const qx::ui::ImageRef icon = PanelIBCell::getInputIcon(inputs.front().get())) {
            const QSizeF s = icon->size();
            c.image(icon, QPointF(sJobIconOffsX[size_t(t)] + (box - s.width()) / 2,
                                  h - sJobIconOffsY[n - 1][size_t(t)] - box + (box - s.height()) / 2));
        }
    }
    int k = 0; // icons drawn so far; an output without icon takes no slot
    for (const auto& output : outputs) {
        const qx::ui::ImageRef icon = output ? PanelIBCell::getOutputIcon(output.get()) : nullptr;
        if (!icon) {
            continue;
        }
        const QSizeF s = icon->size();
        const double m = std::max(s.width(), s.height());
        // Slots run downwards from the top right. Each icon already drawn moves the next one down
        // by m plus the gap: with m = 48 the second icon sits 48 + gap below the first. The last
        // term centres the icon vertically, as in the input's box.
        const QPointF at(w - sJobIconOffsX[size_t(t)] - box + (box - s.width()) / 2,
                         h - sOutputIconOffs[size_t(t)] - (k + 1) * m - k * sJobOutputIconGap[size_t(t)] +
                             (box - s.height()) / 2);
        c.image(icon, at);
        if (t >= 1 && PanelIBCell::showsFileFormatBadge(*output)) {
            if (const qx::ui::ImageRef badge = imageForRef(output->dispFileFormatImage())) {
                const QSizeF b = badge->size();
                // Centred under its icon with one unit between them. Being y-up, going below means
                // subtracting the badge's height as well.
                c.image(badge, QPointF(at.x() + (s.width() - b.width()) / 2, at.y() - 1 - b.height()));
            }
        }
        ++k;
    }
    // Placed by the number of outputs in the job, not by `k`, so an output without an icon does
    // not move the arrow.
    if (const qx::ui::ImageRef arrow = named("panel_jobarrow.png")) {
        const QSizeF a = arrow->size();
        c.image(arrow, QPointF((w - a.width()) / 2, h - sJobIconArrowOffsY[n - 1][size_t(t)] - a.height()));
    }
    if (t == 0) {
        return;
    }
    // A status of -1 means the job has no scan button to show.
    if (job.scanBtnStatus != -1) {
        if (const qx::ui::ImageRef scan = named("panel_scan.png")) {
            const QSizeF s = scan->size();
            c.image(scan, QPointF(6, h - 6 - s.height()));
            const auto& multi = PanelIBCell::context().isSupportedMultiDeviceBtns;
            if (multi && multi()) {
                const auto it =
                    std::find(scanBtnStatusList.begin(), scanBtnStatusList.end(), job.scanBtnStatus);
                // The number is the status's position in the list counted from 1, so the third
                // entry shows 3. A status not in the list gives an empty string, which text()
                // skips.
                const QString number = it == scanBtnStatusList.end()
                                           ? QString()
                                           : QString::number(it - scanBtnStatusList.begin() + 1);
                c.text(number, QRectF(s.width() + 6, h - 9 - s.height(), 20, 26), KdUI::systemFont(21, true),
                       kNoteColour, Qt::AlignHCenter);
            }
        }
    }
    // These two rectangles are repeated in continueScanButtonFrame and imageProcessButtonFrame;
    // move one and its partner must follow.
    if (t == 2) {
        KdUI::drawImageButtonWithFrame(
            c.painter(), c.qt(QRectF(9, 6, 36, 30)),
            kdUIStyleFlags(kContinueScanRow) |
                (job.isContinueScan ? KdUIDrawFlags(kKdUIFlagOn) : KdUIDrawFlags(0)));
        KdUI::drawImageButtonWithFrame(
            c.painter(), c.qt(QRectF(52, 6, 36, 30)),
            kdUIStyleFlags(kImageProcessRow) |
                (job.isImageProcess ? KdUIDrawFlags(kKdUIFlagOn) : KdUIDrawFlags(0)));
    }
    drawEditButton(c, size);
}

} // namespace

// Tests the real class, so a null model, for which every dynamic_cast gives null, comes out as
// kPanelTypeNone.
int32_t panelTypeOf(const PanelModel* model) {
    if (dynamic_cast<const InputModel*>(model)) {
        return kPanelTypeInput;
    }
    if (dynamic_cast<const OutputModel*>(model)) {
        return kPanelTypeOutput;
    }
    if (dynamic_cast<const JobModel*>(model)) {
        return kPanelTypeJob;
    }
    return kPanelTypeNone;
}

// Null stands for no reference, an empty name or a file that does not decode. A File reference is
// read from disk at each call; the caching is done by the icon getters.
qx::ui::ImageRef imageForRef(const OptImage& ref) {
    if (!ref || ref->name.empty()) {
        return nullptr;
    }
    switch (ref->source) {
    case ImageRef::Source::Named:
        return qx::ui::NamedImageStore::shared().imageNamed(ref->name);
    case ImageRef::Source::File: {
        QImage image(QString::fromStdString(ref->name));
        if (image.isNull()) {
            return nullptr;
        }
        return qx::ui::Image::fromBitmaps({image});
    }
    case ImageRef::Source::FileIcon:
        return qx::ui::fileIcnImage(QString::fromStdString(ref->name));
    }
    return nullptr;
}

// Replaces the whole context at once and leaves cached icons in place; clearIconCache is a
// separate call.
void PanelIBCell::setContext(PanelImageContext context) {
    sContext() = std::move(context);
}

const PanelImageContext& PanelIBCell::context() {
    return sContext();
}

// A zero size means there is no tile: a bad size type, an unknown or null panel, or a job without
// one to three outputs. contentsForPanel then draws nothing and imageFrame falls back to the
// framework's frame.
QSizeF PanelIBCell::makePanelSize(const PanelModel* model, int32_t t) {
    const QSizeF zero(0, 0);
    if (!validSizeType(t)) {
        return zero;
    }
    switch (panelTypeOf(model)) {
    case kPanelTypeInput:
    case kPanelTypeOutput:
        return {kSideOfPanel[size_t(t)], kSideOfPanel[size_t(t)]};
    case kPanelTypeJob: {
        // The static_cast holds because panelTypeOf has just found a JobModel.
        const size_t n = static_cast<const JobModel*>(model)->jobOutputModel_List.get().size();
        if (n < 1 || n > 3) {
            return zero;
        }
        return {kJobWidth[size_t(t)], kJobHeight[n - 1][size_t(t)]};
    }
    default:
        return zero;
    }
}

// Built in y-up coordinates, starting at the lower left. Three corners have a radius of 4; the
// lower right one has 19, making room around the edit button there. A y-down painter needs the
// path flipped, as TileCanvas::fillPath does.
QPainterPath PanelIBCell::contentsPathWithFrame(const QRectF& f) {
    const double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    const double s = 4 * kKappaRest;  // 1.788
    const double l = 19 * kKappaRest; // 8.493
    QPainterPath path(QPointF(x + 4, y));
    path.cubicTo(x + s, y, x, y + s, x, y + 4);
    path.lineTo(x, y + h - 4);
    path.cubicTo(x, y + h - s, x + s, y + h, x + 4, y + h);
    path.lineTo(x + w - 4, y + h);
    path.cubicTo(x + w - s, y + h, x + w, y + h - s, x + w, y + h - 4);
    path.lineTo(x + w, y + 19);
    path.cubicTo(x + w, y + l, x + w - l, y, x + w - 19, y);
    path.lineTo(x + 4, y);
    path.closeSubpath();
    return path;
}

QImage PanelIBCell::contentsForPanel(const PanelModel* model, int32_t t, qreal scale) {
    if (model == nullptr) {
        return {};
    }
    const QSizeF size = makePanelSize(model, t);
    if (size.isEmpty()) {
        return {};
    }
    // `scale` is pixels per unit: a tile of 140 by 140 at scale 2 is painted into 280 by 280
    // pixels.
    QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        p.scale(scale, scale);
        TileCanvas c(p, size);
        const QRectF whole(QPointF(), size);
        // The ring is what remains of the first fill after the face is laid over it, inset by 2
        // units when selected and 1 otherwise, so the order of the fills matters.
        if (model->isSelected) {
            c.fillPath(whole, kSelectedRing);
            c.fillPath(whole.adjusted(2, 2, -2, -2), kSelectedFace);
        } else {
            c.fillPath(whole, kPlainRing);
            c.fillPath(whole.adjusted(1, 1, -1, -1), kPlainFace);
        }
        if (const auto* job = dynamic_cast<const JobModel*>(model)) {
            drawJob(c, *job, t, size);
        } else {
            drawInputOrOutput(c, *model, t, size);
        }
        drawTitle(c, *model, t, size);
    }
    // Comes after the painter's scope has closed, as the painter was scaled by hand; setting the
    // ratio first would apply the scale twice.
    image.setDevicePixelRatio(scale);
    return image;
}

void PanelIBCell::createPanelImage(PanelModel* model, int32_t t) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Rounded up to a whole number and at least 1: a screen at 1.25 gets a tile at 2, which is
    // then scaled down rather than up.
    const qreal scale = screen ? std::max<qreal>(1.0, std::ceil(screen->devicePixelRatio())) : 1.0;
    const QImage image = contentsForPanel(model, t, scale);
    // When no tile can be drawn, the model keeps its previous image and size type, so the two
    // still match each other.
    if (image.isNull()) {
        return;
    }
    model->dispImage.set(bitmapFromImage(image));
    model->panelSizeType = t;
}

qx::ui::ImageRef PanelIBCell::getInputIcon(const InputModel* model) {
    if (model == nullptr) {
        return nullptr;
    }
    const std::shared_ptr<WholeModel> whole = model->wholeModel();
    std::string key;
    if (whole) {
        // The path serves only as the cache key; the picture itself comes from dispIcon. Without a
        // path there is nothing to key on, and the icon is fitted without caching.
        key = (whole->useAlternateIcon ? whole->alternateIconPath : whole->iconPath).valueOr(std::string());
    }
    if (key.empty()) {
        return fittedView(imageForRef(model->dispIcon()));
    }
    return cachedOr(key, [&] { return imageForRef(model->dispIcon()); });
}

// Tries one source, in this order: the alternate icon if switched on, the plugin's icon if there
// is a plugin ID, else the whole model's own icon. If that source yields nothing, the next is not
// tried; outputFallback supplies the picture.
qx::ui::ImageRef PanelIBCell::getOutputIcon(const OutputModel* model) {
    if (model == nullptr) {
        return nullptr;
    }
    const std::shared_ptr<WholeModel> whole = model->wholeModel();
    const std::string pluginID = model->pluginID.valueOr(std::string());
    const auto ownImage = [&](const std::string& key) -> qx::ui::ImageRef {
        if (key.empty()) {
            return nullptr;
        }
        return cachedOr(key, [&] { return imageForRef(model->dispIcon()); });
    };
    qx::ui::ImageRef found;
    if (whole && whole->useAlternateIcon) {
        found = ownImage(whole->alternateIconPath.valueOr(std::string()));
    } else if (!pluginID.empty()) {
        if (const auto icon = pluginString(pluginID, 4); icon && !icon->empty()) {
            found = cachedOr(*icon, [&]() -> qx::ui::ImageRef {
                // The plugin's string is first read as an image file; if it does not exist or does
                // not decode, the system-style lookup by fileIcnImage takes over.
                if (KD_Func::isExistsFile(*icon)) {
                    if (qx::ui::ImageRef file = imageForRef(ImageRef::file(*icon))) {
                        return file;
                    }
                }
                return qx::ui::fileIcnImage(QString::fromStdString(*icon));
            });
        }
    } else if (whole) {
        found = ownImage(whole->iconPath.valueOr(std::string()));
    }
    return found ? found : outputFallback(*model);
}

void PanelIBCell::clearIconCache() {
    sIconCache().clear();
}

size_t PanelIBCell::iconCacheCount() {
    return sIconCache().size();
}

// Absent and non-string values both give nullopt, while an empty string is passed through, so
// callers that need text must test for it.
std::optional<std::string> PanelIBCell::pluginString(const std::string& pluginID, int32_t type) {
    const std::optional<Value> v = pluginValue(pluginID, type);
    if (v && v->string()) {
        return *v->string();
    }
    return std::nullopt;
}

// A value that is missing or not a boolean counts as off.
bool PanelIBCell::pluginSwitch(const std::string& pluginID, int32_t type) {
    const std::optional<Value> v = pluginValue(pluginID, type);
    return v && v->boolean() && *v->boolean();
}

// An output that is not a valid plugin shows its badge without asking; a valid plugin has to
// switch it on.
bool PanelIBCell::showsFileFormatBadge(const OutputModel& output) {
    return !output.isValidPlugin() || pluginSwitch(output.pluginID.valueOr(std::string()), 10);
}

BitmapRef PanelIBCell::bitmapFromImage(const QImage& image) {
    // RGBA8888 is not premultiplied, so this also undoes the premultiplied alpha of the painted
    // tile. The device pixel ratio is not kept: a 140-unit tile drawn at 2 is stored as plain 280
    // pixels.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = rgba.width();
    bitmap->height = rgba.height();
    bitmap->bitsPerPixel = 32;
    bitmap->bytesPerRow = rgba.width() * 4;
    bitmap->pixels.resize(size_t(bitmap->bytesPerRow) * size_t(bitmap->height));
    // Copied row by row because QImage may pad its lines, while the bitmap's rows are packed at
    // width * 4 bytes.
    for (int y = 0; y < rgba.height(); ++y) {
        std::copy_n(rgba.constScanLine(y), bitmap->bytesPerRow,
                    bitmap->pixels.data() + size_t(y) * size_t(bitmap->bytesPerRow));
    }
    return bitmap;
}

QImage PanelIBCell::imageFromBitmap(const BitmapRef& bitmap) {
    // The buffer must cover every row before QImage is pointed at it: 280 rows of 1120 bytes need
    // 313600. A short buffer gives a null image, as does an unlisted bit depth below.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 ||
        bitmap->pixels.size() < size_t(bitmap->bytesPerRow) * size_t(bitmap->height)) {
        return {};
    }
    QImage::Format format = QImage::Format_Invalid;
    switch (bitmap->bitsPerPixel) {
    case 1:
        format = QImage::Format_Mono;
        break;
    case 8:
        format = QImage::Format_Grayscale8;
        break;
    case 24:
        format = QImage::Format_RGB888;
        break;
    case 32:
        format = QImage::Format_RGBA8888;
        break;
    default:
        return {};
    }
    // Shares the model's pixels, which never change once made; the shared
    // pointer rides along as the image's cleanup so the pixels outlive it.
    auto* keep = new BitmapRef(bitmap);
    QImage image(
        bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->bytesPerRow, format,
        [](void* p) { delete static_cast<BitmapRef*>(p); }, keep);
    if (format == QImage::Format_Mono) {
        // Bilevel scans: 0 is black.
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return image;
}

// --- Cell geometry -----------------------------------------------------------

PanelIBCell::PanelIBCell(const PanelModel* item, QRectF frameworkImageFrame)
    : item_(item), frameworkFrame_(frameworkImageFrame), sizeType_(item ? item->panelSizeType : 1),
      size_(makePanelSize(item, item ? item->panelSizeType : 1)) {}

int32_t PanelIBCell::titleInset(const PanelModel* model, int32_t t) {
    if (!validSizeType(t)) {
        return 0;
    }
    return panelTypeOf(model) == kPanelTypeJob ? sJobTitleOffsX[size_t(t)] : sTitleOffsX[size_t(t)];
}

// Centres the tile in the framework's frame: 140 by 140 inside 160 by 160 at the origin starts at
// (10, 10). The other frames are all built on this one.
QRectF PanelIBCell::imageFrame() const {
    if (size_.width() == 0 && size_.height() == 0) {
        return frameworkFrame_;
    }
    const QPointF c = frameworkFrame_.center();
    return {c.x() - size_.width() / 2, c.y() - size_.height() / 2, size_.width(), size_.height()};
}

// Moves a rectangle from tile coordinates into the document. With y-up frames, topLeft(), the
// corner of least x and y, is the tile's lower left.
QRectF PanelIBCell::offset(const QRectF& r) const {
    return r.translated(imageFrame().topLeft());
}

// The same line as drawTitle lays out, moved into the document. Only the origin is rounded,
// upwards: 10.2 becomes 11 while the size stays as it is.
QRectF PanelIBCell::titleFrame() const {
    if (!validSizeType(sizeType_)) {
        return {};
    }
    const double inset = titleInset(item_, sizeType_);
    const QRectF r = offset(
        QRectF(inset, size_.height() - sTitleOffsY[size_t(sizeType_)] - 19, size_.width() - 2 * inset, 19));
    return {std::ceil(r.x()), std::ceil(r.y()), r.width(), r.height()};
}

// Reaches 5 units beyond the tile on each side, so a 140-unit tile gets a 150-unit frame.
QRectF PanelIBCell::selectionFrame() const {
    return imageFrame().adjusted(-5, -5, 5, 5);
}

namespace {
// Rounds the origin down to whole units and keeps the size, so a button does not grow or shrink
// with its cell's position.
QRectF floored(const QRectF& r) {
    return {std::floor(r.x()), std::floor(r.y()), r.width(), r.height()};
}
} // namespace

// Empty at the smallest size, where drawInputOrOutput and drawJob paint no edit button.
QRectF PanelIBCell::editButtonFrame() const {
    if (sizeType_ != 1 && sizeType_ != 2) {
        return {};
    }
    return floored(offset(QRectF(imageFrame().width() - 36, 4, 32, 32)));
}

// Only jobs at the largest size have this button; the rectangle is the one drawJob paints, placed
// in the document.
QRectF PanelIBCell::continueScanButtonFrame() const {
    if (sizeType_ != 2 || panelTypeOf(item_) != kPanelTypeJob) {
        return {};
    }
    return floored(offset(QRectF(9, 6, 36, 30)));
}

QRectF PanelIBCell::imageProcessButtonFrame() const {
    if (sizeType_ != 2 || panelTypeOf(item_) != kPanelTypeJob) {
        return {};
    }
    return floored(offset(QRectF(52, 6, 36, 30)));
}

} // namespace pgw
