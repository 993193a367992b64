// The application's buttons: a button keeps its state and hands it to a cell,
// which packs it into a KdUIDrawFlags word and asks the skin to paint. A
// KdButton also tracks whether the pointer is over it (roll-over) and shows
// the tool tip its cell supplies.
#pragma once

#include "KdUIDrawFlags.h"

#include <QAbstractButton>

#include <memory>

class KdButton;

class KdButtonCell {
public:
    virtual ~KdButtonCell() = default;
    virtual void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const = 0;
    // The size the button takes for its title, or none for cells that have no rule.
    virtual std::optional<QSizeF> bestSize(const KdButton& control) const;
    virtual QString toolTipString() const { return {}; }

    // The flags every cell starts from: flipped (Qt draws top-down), pressed
    // while held down, disabled, focused in the key window.
    static KdUIDrawFlags stateFlags(const KdButton& control);
};

// A rounded push button in one of the skin's colour styles, optionally with
// an image of the skin's button-image table before its title.
class KdColoredPushButtonCell : public KdButtonCell {
public:
    explicit KdColoredPushButtonCell(uint32_t style = 0) : mStyle(style) {}
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    std::optional<QSizeF> bestSize(const KdButton& control) const override;

    uint32_t style() const { return mStyle; }
    void setStyle(uint32_t style) { mStyle = style; }
    uint32_t imageIndex() const { return mImageIndex; }
    void setImageIndex(uint32_t row) { mImageIndex = row; }
    // The least width setBestWidth gives the button.
    float minSize() const { return mMinSize; }
    void setMinSize(float width) { mMinSize = width; }

private:
    uint32_t mStyle;
    uint32_t mImageIndex = 0;
    float mMinSize = 0.0f;
};

class KdButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit KdButton(QWidget* parent = nullptr, std::unique_ptr<KdButtonCell> cell = nullptr);
    ~KdButton() override;

    KdButtonCell* cell() const { return mCell.get(); }
    void setCell(std::unique_ptr<KdButtonCell> cell);
    template <class Cell> Cell* cellAs() const { return dynamic_cast<Cell*>(mCell.get()); }

    bool isRollOverState() const { return mIsRollOverState; }
    void setIsRollOverState(bool rollOver);

    // Takes the cell's best size, keeping its right edge and its y.
    void setBestWidth();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::unique_ptr<KdButtonCell> mCell;
    bool mIsRollOverState = false;
};
