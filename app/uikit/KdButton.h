// The application's buttons: a button keeps its state and hands it to a cell,
// which packs it into a KdUIDrawFlags word and asks the skin to paint. A
// KdButton also tracks whether the pointer is over it (roll-over) and shows
// the tool tip its cell supplies.
#pragma once

#include "KdUIDrawFlags.h"

#include "ui/Image.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <memory>

class KdButton;
class QKeyEvent;

class KdButtonCell {
public:
    virtual ~KdButtonCell() = default;
    virtual void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const = 0;
    // The state word the cell hands to the skin for `control`.
    virtual KdUIDrawFlags drawFlags(const KdButton& control) const { return stateFlags(control); }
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
    KdUIDrawFlags drawFlags(const KdButton& control) const override;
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

// The round edit button; it never looks disabled.
class KdRoundedButtonCell : public KdButtonCell {
public:
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    KdUIDrawFlags drawFlags(const KdButton& control) const override;
};

// A button whose title stands before an arrow (the steps of the main window).
class KdArrowButtonCell : public KdButtonCell {
public:
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    std::optional<QSizeF> bestSize(const KdButton& control) const override;
};

// A glyph button of the skin's button-image table; it shows its tool tip.
// A checkable button is on while checked.
class KdImageButtonCell : public KdButtonCell {
public:
    explicit KdImageButtonCell(uint32_t imageIndex = 0) : mImageIndex(imageIndex) {}
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    KdUIDrawFlags drawFlags(const KdButton& control) const override;
    QString toolTipString() const override { return mToolTipString; }
    void setToolTipString(const QString& tip) { mToolTipString = tip; }
    uint32_t imageIndex() const { return mImageIndex; }
    void setImageIndex(uint32_t row) { mImageIndex = row; }

private:
    uint32_t mImageIndex;
    QString mToolTipString;
};

// A thumbnail button of the preview; on while checked.
class KdPreviewButtonCell : public KdButtonCell {
public:
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    KdUIDrawFlags drawFlags(const KdButton& control) const override;
    const qx::ui::ImageRef& image() const { return mImage; }
    void setImage(qx::ui::ImageRef image) { mImage = std::move(image); }

private:
    qx::ui::ImageRef mImage;
};

// A disclosure title: the skin paints the title, the cell the triangle
// "btn_expandor.png", a quarter turn down while the button is checked.
class KdTriangleButtonCell : public KdButtonCell {
public:
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    KdUIDrawFlags drawFlags(const KdButton& control) const override;
    // The triangle's turn in degrees, clockwise on the screen.
    static qreal rotation(const KdButton& control);
    // Where the triangle stands: 15 from the left, centred in the height.
    static QRectF triangleFrame(const KdButton& control);
};

// The title of a menu button, with the arrow of its menu at the right end.
class KdMenuButtonCell : public KdButtonCell {
public:
    void drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const override;
    std::optional<QSizeF> bestSize(const KdButton& control) const override;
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
    // Whether entering and leaving change the roll-over state (tool buttons do not).
    bool tracksRollOver() const { return mTracksRollOver; }
    void setTracksRollOver(bool tracks) { mTracksRollOver = tracks; }

    // The key its window answers with a click on it: "\r" Return (and
    // Enter), "\x1b" Escape, or "" none.
    const QString& keyEquivalent() const { return mKeyEquivalent; }
    void setKeyEquivalent(const QString& key) { mKeyEquivalent = key; }
    // True when `event` presses this button's key equivalent.
    bool matchesKeyEquivalent(const QKeyEvent& event) const;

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
    bool mTracksRollOver = true;
    QString mKeyEquivalent;
};

// A button that can be kept out of the keyboard focus loop.
class KdToolButton : public KdButton {
    Q_OBJECT

public:
    explicit KdToolButton(QWidget* parent = nullptr, std::unique_ptr<KdButtonCell> cell = nullptr);
    bool excludeKeyViewLoop() const { return mExcludeKeyViewLoop; }
    void setExcludeKeyViewLoop(bool exclude);

private:
    bool mExcludeKeyViewLoop = false;
};

// A button whose right end (and the up and down arrow keys) pops up its menu
// under it, right-aligned, 5 points below.
class KdMenuButton : public KdButton {
    Q_OBJECT

public:
    // The width at the right end where a click opens the menu.
    static constexpr int kMenuArea = 34;

    explicit KdMenuButton(QWidget* parent = nullptr);
    QMenu* btnMenu() const { return mBtnMenu; }
    void setBtnMenu(QMenu* menu) { mBtnMenu = menu; }
    // Where the menu's top-left corner goes, in the button's coordinates.
    QPoint menuOrigin() const;
    void showBtnMenu();

signals:
    void menuShown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QMenu> mBtnMenu;
};
