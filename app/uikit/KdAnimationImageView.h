// A view that plays an image with several frames: an animated bitmap (a
// representation that knows its frame count) or a multi-representation image
// whose representations are the frames, like the skin's spinner. It plays on
// the GUI thread, one pass per frame on the main run loop, in every mode.
#pragma once

#include "ui/Image.h"

#include <QWidget>

class KdAnimationImageView : public QWidget {
public:
    explicit KdAnimationImageView(QWidget* parent = nullptr);
    ~KdAnimationImageView() override;

    const qx::ui::ImageRef& image() const { return mImage; }
    // Nothing when it is the image shown already; the frame position stays.
    void setImage(qx::ui::ImageRef image);
    const qx::ui::ImageRepRef& imageRep() const { return mImageRep; }
    void setImageRep(qx::ui::ImageRepRef rep);

    void incrementCurrentFrame();
    // Starts playing unless an animation runs or is still finishing.
    void startThreadAnimation();
    // The running animation ends at its next pass.
    void stopThreadAnimation();

    // What a test or the window reads of the animation.
    bool isAnimating() const { return mIsInvalidDetach; }
    int currentFrame() const;
    float duration() const { return mDuration; }
    int frameCount() const { return mFrameCount; }
    bool isGifFormat() const { return mIsGifFormat; }

    // The first representation of `image` that is a bitmap, or none.
    static qx::ui::ImageRepRef GetBitmapImage(const qx::ui::ImageRef& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void performAnimation();
    void finishAnimation();
    bool canDraw() const;

    qx::ui::ImageRef mImage;
    qx::ui::ImageRepRef mImageRep;
    float mDuration = 0.0f;
    int mFrameCount = 0;
    int mCurrentFrame = 0;
    bool mThreadRunning = false;
    bool mIsInvalidDetach = false; // an animation was started and has not ended yet
    bool mIsGifFormat = true;
};
