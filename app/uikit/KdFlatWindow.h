// Borderless, transparent windows whose content view paints a skinned
// background: the flat window of the main window's small floating windows
// (it can turn fully opaque while the pointer is over it) and the panel that
// carries an alert. Every pointer movement over their content is announced.
#pragma once

#include "KdWindow.h"

#include <QDialog>
#include <QPainterPath>

#include <string_view>

inline constexpr std::string_view kMouseMovedInFlatWindowContentViewDidChange =
    "MouseMovedInFlatWindowContentViewDidChange";
// A small floating window's alpha while the pointer is away from it.
inline constexpr float kFlatWindowRestingAlpha = 0.9f;

class KdFlatWindowContentView : public QWidget {
public:
    enum Style : int32_t { kPanel = 0, kAlert = 1 };

    explicit KdFlatWindowContentView(QWidget* parent = nullptr);

    // 0 panel, 1 alert; other values paint nothing.
    int32_t style() const { return mStyle; }
    void setStyle(int32_t style);
    // With a style-0 view in a flat window: opaque while the pointer is over it.
    bool isChangeAlpha() const { return mIsChangeAlpha; }
    void setIsChangeAlpha(bool change) { mIsChangeAlpha = change; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The window is dragged by any point of its background.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pointerMoved(bool inside);

public:
    // The outline of the background the view paints, for a window's mask.
    static QPainterPath backgroundShape(const QRectF& rect);

private:
    int32_t mStyle = kPanel;
    bool mIsChangeAlpha = false;
    std::optional<QPoint> mDragOffset; // from the window's origin to the pressed point
};

class KdFlatWindow : public KdWindow {
    Q_OBJECT

public:
    explicit KdFlatWindow(QWidget* parent = nullptr);
    KdFlatWindowContentView* contentView() const { return mContentView; }
    bool canBecomeKeyWindow() const override { return true; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    KdFlatWindowContentView* mContentView;
};

// The panel of a skinned alert: its content view has the alert style.
class KdAlertWindow : public QDialog {
    Q_OBJECT

public:
    explicit KdAlertWindow(const QRect& contentRect = QRect(0, 0, 420, 160));
    KdFlatWindowContentView* contentView() const { return mContentView; }

    // Escape (and the window manager's close) answers the alert's cancel
    // button, the one whose key equivalent is Escape; without one, nothing.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A key clicks the visible, enabled button whose key equivalent it is.
    void keyPressEvent(QKeyEvent* event) override;

private:
    KdFlatWindowContentView* mContentView;
};
