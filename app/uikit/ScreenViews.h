// The plain views the main window's screens are built from: each paints its
// background with the skin's view-background operation and its own view
// type. The two screen headers show a thin translucent dark line along their
// bottom; the two area headers pass a click on to a control they stand for.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

class KdScreenView : public QWidget {
public:
    KdScreenView(int32_t viewType, QWidget* parent);
    int32_t viewType() const { return viewType_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t viewType_;
};

// A screen header: the skin paints all but its lowest 2 points, where black at
// 9 % opacity over whatever lies behind makes a thin dark line.
class KdScreenHeaderView : public KdScreenView {
public:
    using KdScreenView::KdScreenView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An area header: a click anywhere on it clicks the first of its two related
// controls that is enabled, and goes no further.
class KdAreaHeaderView : public KdScreenView {
public:
    using KdScreenView::KdScreenView;
    void setRelatedView(QWidget* view) { mRelatedView = view; }
    void setRelatedView2(QWidget* view) { mRelatedView2 = view; }
    QWidget* relatedView() const { return mRelatedView; }
    QWidget* relatedView2() const { return mRelatedView2; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> mRelatedView;
    QPointer<QWidget> mRelatedView2;
};

// One class per view type, as the main window names them.
template <class Base, int32_t Type> class KdTypedScreenView : public Base {
public:
    static constexpr int32_t kViewType = Type;
    explicit KdTypedScreenView(QWidget* parent = nullptr) : Base(kViewType, parent) {}
};

using Top_HeaderView = KdTypedScreenView<KdScreenHeaderView, 0>;
using Top_StepHeaderView = KdTypedScreenView<KdAreaHeaderView, 1>;
using Top_FavoritHeaderView = KdTypedScreenView<KdAreaHeaderView, 2>;
using Top_StepScan_BaseView = KdTypedScreenView<KdScreenView, 3>;
using Top_FavoritScan_BaseView = KdTypedScreenView<KdScreenView, 4>;
using Scan_HeaderView = KdTypedScreenView<KdScreenHeaderView, 5>;
using Scan_SeparateView = KdTypedScreenView<KdScreenView, 6>;
using Scan_ImageProc_HeaderView = KdTypedScreenView<KdScreenView, 7>;
using Scan_ImageProc_BaseView = KdTypedScreenView<KdScreenView, 8>;
using Scan_InfoView = KdTypedScreenView<KdScreenView, 9>;
using EditImage_ShrinkView = KdTypedScreenView<KdScreenView, 10>;
using EditImage_Header_BackView = KdTypedScreenView<KdScreenView, 11>;
using EditImage_ContentView = KdTypedScreenView<KdScreenView, 12>;
