// The thirteen screen views, put together roughly as the main window's top
// and scan screens use them.
#include "Gallery.h"
#include "ScreenViews.h"

#include <QLabel>

namespace {

// The label is measured last, because adjustSize needs the final font and style to give a box that
// fits the text. The transparent background lets the drawing of the view beneath show through. x
// and y count from the parent's own corner, not the page's.
QLabel* title(const QString& text, QWidget* parent, QColor colour, int x, int y) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background: transparent").arg(colour.name()));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Makes a view of the given class and hands it back, so that a title can be put into it in the
// same expression. The class needs a constructor that takes just the parent.
template <class View> View* place(QWidget* parent, int x, int y, int w, int h) {
    auto* view = new View(parent);
    view->setGeometry(x, y, w, h);
    return view;
}

// The views tile the 900 by 300 area without gaps: rows start at 0, 44 and 80, and the two columns
// are 560 and 340 wide. Changing one size means moving its neighbours too.
QWidget* topScreen(QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->resize(900, 300);
    title("Pagewick", place<Top_HeaderView>(screen, 0, 0, 900, 44), Qt::white, 16, 12);
    title("Step by step", place<Top_StepHeaderView>(screen, 0, 44, 560, 36), Qt::white, 16, 9);
    title("Favourites", place<Top_FavoritHeaderView>(screen, 560, 44, 340, 36), Qt::white, 16, 9);
    title("Top_StepScan_BaseView", place<Top_StepScan_BaseView>(screen, 0, 80, 560, 220),
          QColor(0x50, 0x50, 0x50), 16, 12);
    title("Top_FavoritScan_BaseView", place<Top_FavoritScan_BaseView>(screen, 560, 80, 340, 220),
          QColor(0x50, 0x50, 0x50), 16, 12);
    return screen;
}

// The bands meet exactly: the header ends at 44, the tool bar at 84, the editing column at 334 and
// the information bar at 380, which is the screen's height.
QWidget* scanScreen(QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->resize(900, 380);
    title("Scanning", place<Scan_HeaderView>(screen, 0, 0, 900, 44), Qt::white, 16, 12);
    auto* toolbar = new QWidget(screen);
    toolbar->setGeometry(0, 44, 680, 40);
    toolbar->setAutoFillBackground(true);
    toolbar->setPalette(QPalette(QColor(0xf7, 0xf7, 0xf7)));
    title("Pages", toolbar, QColor(0x50, 0x50, 0x50), 16, 11);
    place<Scan_SeparateView>(toolbar, 200, 8, 1, 24);
    title("Preview", toolbar, QColor(0x50, 0x50, 0x50), 216, 11);
    title("Editing", place<Scan_ImageProc_HeaderView>(screen, 680, 44, 220, 40), Qt::white, 16, 11);
    // The four panels are children of this column, so their positions count from its corner. Each
    // starts where the one above ends: 8 + 32 = 40, 40 + 110 = 150, 150 + 40 = 190, and the last
    // ends at 230 of 250.
    auto* column = place<Scan_ImageProc_BaseView>(screen, 680, 84, 220, 250);
    const QColor ink(0x50, 0x50, 0x50);
    title("Image processing", place<EditImage_Header_BackView>(column, 2, 8, 218, 32), ink, 16, 7);
    title("EditImage_ContentView", place<EditImage_ContentView>(column, 2, 40, 218, 110), ink, 24, 14);
    title("Transform (collapsed)", place<EditImage_ShrinkView>(column, 2, 150, 218, 40), ink, 16, 10);
    title("Rotation (collapsed)", place<EditImage_ShrinkView>(column, 2, 190, 218, 40), ink, 16, 10);
    title("Scan_InfoView", place<Scan_InfoView>(screen, 0, 334, 900, 46), ink, 16, 14);
    return screen;
}

} // namespace

// No layout is used, so the page's size has to be kept in step by hand: 16 + 900 + 16 = 932 wide,
// and 376 + 380 + 16 = 772 high.
QWidget* makeScreenViewsPage() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    galleryCaption("Top screen: header, step and favourites headers and areas", page, true)->move(16, 12);
    topScreen(page)->move(16, 36);
    galleryCaption("Scan screen: header, tool-bar separator, editing column and panels, information bar",
                   page, true)
        ->move(16, 352);
    scanScreen(page)->move(16, 376);
    page->resize(932, 772);
    return page;
}
