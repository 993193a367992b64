// A view filled with one colour. In wrap mode it is a cover that catches
// every click (running its block when it has one), swallows pointer
// movement and keeps the keyboard focus: the dark shield over the main window.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class KdColoedView : public QWidget {
public:
    explicit KdColoedView(QWidget* parent = nullptr);

    std::optional<QColor> color() const { return mColor; }
    void setColor(std::optional<QColor> colour);
    bool wrapMode() const { return mWrapMode; }
    void setWrapMode(bool wrap);
    const std::function<void()>& clickActionBlock() const { return mClickActionBlock; }
    void setClickActionBlock(std::function<void()> block) { mClickActionBlock = std::move(block); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<QColor> mColor;
    bool mWrapMode = false;
    std::function<void()> mClickActionBlock;
};
