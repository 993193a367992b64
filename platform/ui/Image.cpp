/*
 * Keeps a picture as bitmaps of several densities, or as animation frames in the same list, and
 * paints the one that suits the target device. An image paints through its first representation,
 * which picks a bitmap by the painter's device pixel ratio and scales it into the target
 * rectangle. Rendering takes the same path into a fresh transparent bitmap. Sizes are in points:
 * pixels divided by the bitmap's ratio.
 */
#include "ui/Image.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace qx::ui {

ImageRep::ImageRep(QImage bitmap) {
    if (!bitmap.isNull()) {
        size_ = QSizeF(bitmap.size()) / bitmap.devicePixelRatio();
        densities_.push_back(std::move(bitmap));
    }
}

std::shared_ptr<ImageRep> ImageRep::animated(std::vector<QImage> frames,
                                             std::optional<double> frameDuration) {
    // A null bitmap makes the constructor leave the list and size empty, ready for the frames.
    auto rep = std::make_shared<ImageRep>(QImage());
    if (!frames.empty()) {
        rep->size_ = QSizeF(frames.front().size()) / frames.front().devicePixelRatio();
    }
    rep->densities_ = std::move(frames);
    rep->animated_ = true;
    rep->frameDuration_ = frameDuration;
    rep->currentFrame_ = 0;
    return rep;
}

void ImageRep::addDensity(QImage bitmap) {
    // An animation's list holds its frames in order, so adding and sorting a density there would
    // break the sequence.
    if (bitmap.isNull() || animated_) {
        return;
    }
    if (densities_.empty()) {
        size_ = QSizeF(bitmap.size()) / bitmap.devicePixelRatio();
    }
    densities_.push_back(std::move(bitmap));
    // bitmapFor takes the first bitmap that is dense enough, which is the least dense only while
    // the list is sorted upwards.
    std::sort(densities_.begin(), densities_.end(),
              [](const QImage& a, const QImage& b) { return a.devicePixelRatio() < b.devicePixelRatio(); });
}

std::optional<int> ImageRep::frameCount() const {
    if (!animated_) {
        return std::nullopt;
    }
    return static_cast<int>(densities_.size());
}

void ImageRep::setCurrentFrame(int frame) {
    if (animated_) {
        currentFrame_ = frame;
    }
}

const QImage& ImageRep::bitmapFor(qreal devicePixelRatio) const {
    static const QImage none;
    if (densities_.empty()) {
        return none;
    }
    if (animated_) {
        // setCurrentFrame stores any number, so the range is enforced here: of 3 frames, 7 shows
        // the last and -1 the first.
        const int frame = std::clamp(currentFrame_.value_or(0), 0, static_cast<int>(densities_.size()) - 1);
        return densities_[static_cast<size_t>(frame)];
    }
    // With densities 1 and 2, a ratio of 1.5 takes 2, and a ratio of 3 falls through to 2 as well.
    for (const QImage& bitmap : densities_) {
        if (bitmap.devicePixelRatio() >= devicePixelRatio) {
            return bitmap;
        }
    }
    return densities_.back();
}

void ImageRep::draw(QPainter& painter, const QRectF& target) const {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& bitmap = bitmapFor(ratio);
    if (bitmap.isNull() || target.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, bitmap);
    painter.restore();
}

std::shared_ptr<Image> Image::fromBitmaps(std::vector<QImage> densities) {
    std::erase_if(densities, [](const QImage& b) { return b.isNull(); });
    if (densities.empty()) {
        return nullptr;
    }
    auto rep = std::make_shared<ImageRep>(densities.front());
    for (size_t i = 1; i < densities.size(); ++i) {
        rep->addDensity(densities[i]);
    }
    auto image = std::make_shared<Image>(rep->size());
    image->addRepresentation(std::move(rep));
    return image;
}

void Image::addRepresentation(ImageRepRef rep) {
    if (rep) {
        reps_.push_back(std::move(rep));
    }
}

void Image::removeRepresentation(size_t index) {
    if (index < reps_.size()) {
        reps_.erase(reps_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void Image::draw(QPainter& painter, QPointF origin) const {
    draw(painter, QRectF(origin, size_));
}

void Image::draw(QPainter& painter, const QRectF& target) const {
    if (!reps_.empty()) {
        reps_.front()->draw(painter, target);
    }
}

QImage Image::render(qreal scale) const {
    const QSize pixels = (size_ * scale).toSize();
    if (pixels.isEmpty()) {
        return {};
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so drawing is in points: a 16 x 16 image at scale 2 fills 32 x
    // 32 pixels.
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QRectF(QPointF(), size_));
    return out;
}

} // namespace qx::ui
