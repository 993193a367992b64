// A borderless, transparent window showing a white bubble whose arrow points
// at a rectangle of a view in another window. It is presented as a modal
// child of the window it points into and closes itself when it stops being
// key (or on Escape, or on a click on its parent's shield) once the
// application has accepted the settings edited in it.
#pragma once

#include "KdWindow.h"

#include <functional>

// Paints the bubble and its arrow; the popover's controls go inside it.
class KdPopoverWindowContentView : public QWidget {
public:
    explicit KdPopoverWindowContentView(QWidget* parent = nullptr);

    // The bubble: the bounds inset by 10.5 on every side.
    QRectF insetFrame() const;
    // Used only outside a popover window.
    int32_t rectEdge() const { return mRectEdge; }
    void setRectEdge(int32_t edge) { mRectEdge = edge; }
    float valueFromCorner() const { return mValueFromCorner; }
    void setValueFromCorner(float value) { mValueFromCorner = value; }

    // The bubble's outline as painted, with the arrow's edge and distance.
    QPainterPath currentBubblePath() const;

    // The bubble's outline for an arrow on `edge` at `distance` from the
    // corner that ends that side.
    static QPainterPath bubblePath(const QRectF& bubble, int32_t edge, qreal distance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t mRectEdge = 0;
    float mValueFromCorner = 10.0f;
};

class KdPopoverWindow : public KdWindow {
    Q_OBJECT

public:
    // Asked before the popover closes itself; false keeps it open (the
    // application has shown why). Set by the application; none accepts.
    using SettingCheck = std::function<bool(KdPopoverWindow*)>;
    static void setSettingCheck(SettingCheck check);

    explicit KdPopoverWindow(QWidget* parent = nullptr);

    KdPopoverWindowContentView* contentView() const { return mContentView; }

    int32_t rectEdge() const { return mRectEdge; }
    void setRectEdge(int32_t edge) { mRectEdge = edge; }
    float valueFromCorner() const { return mValueFromCorner; }
    void setValueFromCorner(float value) { mValueFromCorner = value; }

    bool canBecomeKeyWindow() const override { return true; }
    // Escape: the same rule as losing key status.
    void cancelOperation() { resignKeyWindow(); }
    // The closing rule.
    void resignKeyWindow();

    struct ShowPopoverWindowArgs {
        KdWindow* parent = nullptr; // the window it points into
        QRectF bounds{};            // the anchor, in the view's coordinates
        QWidget* view = nullptr;
        int32_t side = 2;              // the anchor's side to show the popover at (an edge code)
        float valueFromCorner = 20.0f; // the arrow along its side; negative: centred
        CloseCompleteBlock block{};
    };
    // Places the popover beside its anchor and presents it over the parent.
    void showPopoverWindow(const ShowPopoverWindowArgs& args);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Without a compositor the window is cut to its bubble.
    void applyShape();

    KdPopoverWindowContentView* mContentView;
    int32_t mRectEdge = 0;
    float mValueFromCorner = 10.0f;
    bool mClosing = false; // ordered out, or on its way out
};
