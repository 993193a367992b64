// Images as the application's views use them: an image of a size in points
// with an ordered list of representations. A representation is one picture,
// held at one or more pixel densities, with the frame properties that an
// animation reads and writes (frame duration, frame count, current frame).
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace qx::ui {

class ImageRep {
public:
    // `bitmap`'s device pixel ratio tells its density; its size in points is
    // its pixel size divided by that ratio.
    explicit ImageRep(QImage bitmap);
    // An animated bitmap: one frame per image, all of the first one's size.
    static std::shared_ptr<ImageRep> animated(std::vector<QImage> frames,
                                              std::optional<double> frameDuration);

    // The same picture at another density.
    void addDensity(QImage bitmap);

    QSizeF size() const { return size_; }
    // The least dense bitmap that is at least as dense as `devicePixelRatio`,
    // else the densest; the current frame's for an animated bitmap.
    const QImage& bitmapFor(qreal devicePixelRatio) const;
    void draw(QPainter& painter, const QRectF& target) const;

    std::optional<double> currentFrameDuration() const { return frameDuration_; }
    void setCurrentFrameDuration(std::optional<double> seconds) { frameDuration_ = seconds; }
    // Set only for an animated bitmap.
    std::optional<int> frameCount() const;
    std::optional<int> currentFrame() const { return currentFrame_; }
    void setCurrentFrame(int frame);

private:
    QSizeF size_;
    std::vector<QImage> densities_; // the picture, or the frames of an animation
    bool animated_ = false;
    std::optional<double> frameDuration_;
    std::optional<int> currentFrame_;
};

using ImageRepRef = std::shared_ptr<ImageRep>;

class Image {
public:
    explicit Image(QSizeF size = {}) : size_(size) {}
    // One representation holding the given densities of one picture; the
    // image takes the size of the first.
    static std::shared_ptr<Image> fromBitmaps(std::vector<QImage> densities);

    QSizeF size() const { return size_; }
    void setSize(QSizeF size) { size_ = size; }

    const std::vector<ImageRepRef>& representations() const { return reps_; }
    void addRepresentation(ImageRepRef rep);
    void removeRepresentation(size_t index);

    // The first representation, at its image's size at `origin` or fitted
    // into `target`; nothing without representations.
    void draw(QPainter& painter, QPointF origin) const;
    void draw(QPainter& painter, const QRectF& target) const;

    // A picture of the image as drawn, `scale` pixels per point.
    QImage render(qreal scale = 1.0) const;

private:
    QSizeF size_;
    std::vector<ImageRepRef> reps_;
};

using ImageRef = std::shared_ptr<Image>;

} // namespace qx::ui
