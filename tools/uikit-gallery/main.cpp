// The UI kit's gallery: every page in one window, or, with --screenshots
// <folder>, each page written to <folder>/<page>.png.
#include "Gallery.h"
#include "KdUI.h"
#include "KdWindow.h"
#include "ui/Animator.h"
#include "ui/UiLayer.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

namespace {

int writeScreenshots(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "uikit-gallery: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    for (const GalleryPage& page : galleryPages()) {
        QWidget* widget = page.make();
        widget->setWindowTitle(page.title);
        // Its whole size, also beyond the screen: the grab renders the widget itself.
        if (widget->sizeHint().isValid()) {
            widget->resize(widget->sizeHint());
        }
        widget->show();
        // Let the window system map and paint it before it is grabbed.
        QApplication::processEvents();
        settleGalleryPage(widget);
        QApplication::processEvents();
        const QString path = QDir(folder).filePath(page.name + ".png");
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "uikit-gallery: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        delete widget;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("uikit-gallery");
    qx::ui::installUiLayer();
    KdUI::load();

    const QStringList args = QApplication::arguments();
    const qsizetype shots = args.indexOf("--screenshots");
    if (shots >= 0) {
        if (shots + 1 >= args.size()) {
            std::fprintf(stderr, "usage: uikit-gallery [--screenshots <folder>]\n");
            return 2;
        }
        qx::ui::Animator::setAnimationsEnabled(false);
        return writeScreenshots(args.at(shots + 1));
    }

    // A kit window, so the real popover can present itself over it.
    KdWindow window;
    window.setWindowTitle("UI kit gallery");
    auto* layout = new QHBoxLayout(&window);
    auto* list = new QListWidget(&window);
    auto* stack = new QStackedWidget(&window);
    list->setFixedWidth(180);
    for (const GalleryPage& page : galleryPages()) {
        list->addItem(page.title);
        auto* scroll = new QScrollArea(stack);
        scroll->setWidget(page.make());
        stack->addWidget(scroll);
    }
    QObject::connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    list->setCurrentRow(0);
    layout->addWidget(list);
    layout->addWidget(stack, 1);
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
