// A button drawn from six state pictures that lights up while the mouse is
// over it, and the tracker that tells the buttons of a window when it is.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <array>

class ComKelvarDevicesQxT72FRollOverButtonCell : public QAbstractButton {
public:
    // Picture order: normal, roll-over, normal with focus, roll-over with
    // focus, disabled, pressed (_N, _S, _NF, _SF, _G, _C).
    enum StateImage { Normal, RollOver, NormalFocus, RollOverFocus, Disabled, Pressed, StateCount };
    using Images = std::array<QPixmap, StateCount>;

    explicit ComKelvarDevicesQxT72FRollOverButtonCell(QWidget* parent = nullptr);

    void setButtonImages(const Images& images);
    const Images& buttonImages() const { return mImages; }
    void setRollOverEnabled(bool enabled) { mRollOverEnabled = enabled; }
    bool isRollOverEnabled() const { return mRollOverEnabled; }
    void setRollOver(bool rolledOver);
    bool isRollOver() const { return mIsRollOver; }
    // Whether the roll-over tracker may light the button now.
    bool acceptsRollOverControl() const { return isEnabled() && mRollOverEnabled; }

    static int stateIndex(bool enabled, bool pressed, bool rolledOver, bool keyboardFocus);
    // Alpha of the black outline and the white inner outline drawn when the
    // state's own picture is missing; none (0) in the normal states.
    struct SFill {
        double outline;
        double inner;
    };
    static SFill fillFor(bool pressed, bool rolledOver);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Images mImages;
    bool mRollOverEnabled = false;
    bool mIsRollOver = false;
};

// Polls the mouse every 0.1 s while its window is active and lights the
// roll-over button under it, if any.
class ComKelvarDevicesQxT72FRollOverInitiator {
public:
    ComKelvarDevicesQxT72FRollOverInitiator();
    ~ComKelvarDevicesQxT72FRollOverInitiator();
    ComKelvarDevicesQxT72FRollOverInitiator(const ComKelvarDevicesQxT72FRollOverInitiator&) = delete;
    ComKelvarDevicesQxT72FRollOverInitiator&
    operator=(const ComKelvarDevicesQxT72FRollOverInitiator&) = delete;

    void startWithWindow(QWidget* window);
    void stop();
    // One tick: the control under `globalPos` in the window.
    void testRollOverControls(const QPoint& globalPos);
    QWidget* currentRollOverButton() const { return mCurrent; }

private:
    QPointer<QWidget> mWindow;
    QTimer mTimer;
    QPointer<ComKelvarDevicesQxT72FRollOverButtonCell> mCurrent;
};
