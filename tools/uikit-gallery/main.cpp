// The UI kit's gallery: every page in one kit window. With --screenshots
// <folder> it photographs the screen (under Xvfb and a window manager, see
// scripts/screenshots.sh): the gallery window on each page, then each real
// window that the Windows page opens, and quits. --dark gives the
// application a dark palette, as a dark desktop theme does.
#include "Gallery.h"
#include "KdButton.h"
#include "KdPopoverWindow.h"
#include "KdUI.h"
#include "KdWindow.h"
#include "ui/UiLayer.h"
#include "ui/WindowShape.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// What a dark desktop theme hands every application.
QPalette darkPalette() {
    QPalette dark;
    // QPalette::All writes the colour to the active, inactive and disabled groups alike, so a
    // window keeps these colours when it loses focus.
    const auto set = [&dark](QPalette::ColorRole role, QColor colour) {
        dark.setColor(QPalette::All, role, colour);
    };
    set(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    set(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    set(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    set(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    set(QPalette::Text, QColor(0xee, 0xee, 0xee));
    set(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    set(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    set(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    set(QPalette::HighlightedText, Qt::white);
    set(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    set(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    return dark;
}

// The window is held by value and owns the list and the stack through Qt's parent link, so the two
// pointers are borrowed and must not be deleted here. Since it holds a widget, a Gallery can only
// be built once the QApplication exists.
struct Gallery {
    KdWindow window;
    QListWidget* list = nullptr;
    QStackedWidget* stack = nullptr;

    Gallery() {
        window.setWindowTitle("UI kit gallery");
        auto* layout = new QHBoxLayout(&window);
        list = new QListWidget(&window);
        stack = new QStackedWidget(&window);
        list->setFixedWidth(180);
        // List row, stack index and position in galleryPages() are the same number because one
        // loop fills both widgets. writeScreenshots relies on this when it picks a page by index.
        for (const GalleryPage& page : galleryPages()) {
            list->addItem(page.title);
            auto* scroll = new QScrollArea(stack);
            QWidget* content = page.make();
            // The screenshot code finds a page again by this name, searching down from the scroll
            // area that the stack shows.
            content->setObjectName(page.name);
            scroll->setWidget(content);
            stack->addWidget(scroll);
        }
        QObject::connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
        list->setCurrentRow(0);
        layout->addWidget(list);
        layout->addWidget(stack, 1);
    }
};

// Lets the window manager, the compositor and the fades do their part.
void pause(int ms) {
    // A nested event loop keeps timers, repaints and window events running during the wait; a
    // plain sleep would freeze the very changes being waited for.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A failed picture does not stop the run: ok_ turns false, is never set back, and decides the exit
// code at the end.
class Shooter {
public:
    explicit Shooter(QString folder) : folder_(std::move(folder)) {}

    // The screen as it shows `area` (logical pixels), windows manager's
    // frames and compositor's work included.
    bool shoot(const QString& name, QRect area) {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Margins may reach past the screen edge, so the area is cut to it: a left edge at -20
        // becomes 0 and the picture gets 20 pixels narrower.
        area = area.intersected(screen->geometry());
        const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(folder_).filePath(name + ".png");
        if (picture.isNull() || !picture.save(path)) {
            std::fprintf(stderr, "uikit-gallery: cannot write %s\n", qPrintable(path));
            ok_ = false;
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    bool ok() const { return ok_; }

private:
    QString folder_;
    bool ok_ = true;
};

QRect around(const QRect& r, int margin) {
    return r.adjusted(-margin, -margin, margin, margin);
}

// Returns the first visible match, or null, which callers must test. Windows that share an object
// name can't be told apart here, so one has to be gone before the next is looked up.
QWidget* visibleTopLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == name) {
            return w;
        }
    }
    return nullptr;
}

// Presses the opener of a real window and photographs what it shows.
void shootWindows(Gallery& g, Shooter& shooter) {
    // Works only while the Windows page is the current one, as the search starts at the stack's
    // current widget.
    QWidget* page = g.stack->currentWidget()->findChild<QWidget*>("windows");
    const auto button = [page](const QString& name) { return page->findChild<KdButton*>(name); };
    // Alerts and panels run modally: photographed and ended from inside.
    for (const QString& name : QStringList{"alert-warning", "alert-two", "alert-three", "alert-german",
                                           "panel-skinned", "panel-plain"}) {
        // The timer must be armed before the click, because click() doesn't return until the modal
        // dialog ends. It fires inside the dialog's own event loop; the name is captured by value
        // because it's used after this statement has finished.
        QTimer::singleShot(900, [&shooter, name] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shooter.shoot(name, around(dialog->frameGeometry(), 40));
                // Ending the dialog lets the click() below return and the loop go on to the next
                // name.
                dialog->done(0);
            }
        });
        button(name)->click();
        pause(300);
    }
    for (int side : {6, 4, 2, 0}) {
        KdButton* anchor = button(QString("popover-%1").arg(side));
        anchor->click();
        pause(900);
        if (auto* popover = qobject_cast<KdPopoverWindow*>(visibleTopLevel("popover"))) {
            // The anchor is mapped to global coordinates to match the popover's frame, and the
            // union keeps both in the picture. A popover at (300,200) sized 200x100 and a button
            // at (350,310) sized 80x30 unite to 200x140 at (300,200), and the margin makes that
            // 300x240 at (250,150).
            const QRect anchorRect(anchor->mapToGlobal(QPoint()), anchor->size());
            shooter.shoot(QString("popover-%1").arg(side),
                          around(popover->frameGeometry().united(anchorRect), 50));
            popover->resignKeyWindow();
        }
        pause(900);
    }
    // Here click() has to return with the window still open, since the picture is taken after it.
    // Each name serves as the button's, the window's and the picture's.
    for (const QString& name : QStringList{"flat", "modal-child"}) {
        button(name)->click();
        pause(900);
        if (QWidget* window = visibleTopLevel(name)) {
            shooter.shoot(name, around(window->frameGeometry(), name == "flat" ? 60 : 140));
            if (auto* close = window->findChild<KdButton*>("close")) {
                close->click();
            }
        }
        pause(900);
    }
}

// Opens each settings sheet over the gallery and photographs it.
void shootSettingsSheets(Gallery& g, Shooter& shooter) {
    QWidget* page = g.stack->currentWidget()->findChild<QWidget*>("settings");
    // Two openers lead to the same sheet name, so pictures are named after the button: "open-pdf"
    // gives "sheet-pdf".
    const std::pair<const char*, const char*> sheets[] = {{"open-filename", "sheet-filename"},
                                                          {"open-pdf", "sheet-options"},
                                                          {"open-tiff", "sheet-options"},
                                                          {"open-jpeg", "sheet-compression"}};
    for (const auto& [button, sheet] : sheets) {
        page->findChild<KdButton*>(button)->click();
        pause(900);
        if (QWidget* window = visibleTopLevel(sheet)) {
            shooter.shoot(QString(button).replace("open-", "sheet-"), around(window->frameGeometry(), 40));
            KdWindow::endModalWindow(window);
        }
        pause(900);
    }
}

int writeScreenshots(Gallery& g, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "uikit-gallery: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("compositor: %s\n", qx::ui::compositorRunning() ? "yes" : "no");
    Shooter shooter(folder);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    g.window.move(screen.topLeft() + QPoint(20, 20));
    g.window.show();
    pause(800);
    const std::vector<GalleryPage>& pages = galleryPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        // Changing the row also switches the stack through the connected signal, so
        // currentWidget() below is already the new page. The cast holds because the Gallery
        // constructor puts nothing but scroll areas in the stack.
        g.list->setCurrentRow(static_cast<int>(i));
        auto* scroll = static_cast<QScrollArea*>(g.stack->currentWidget());
        // The whole page where the screen has room for it.
        const QWidget* content = scroll->widget();
        // Children can reach beyond the size hint, so the largest of hint, current size and
        // children's extent wins. Children ending at (599,399) give a corner of (615,415); with a
        // content size of 500x500 and a smaller hint, whole is 615x500 and page 845x540.
        const QPoint corner = content->childrenRect().bottomRight() + QPoint(16, 16);
        const QSize whole =
            content->sizeHint().expandedTo(content->size()).expandedTo(QSize(corner.x(), corner.y()));
        // The 180 matches the list's fixed width set in the Gallery constructor; change both
        // together.
        const QSize page = whole + QSize(180 + 50, 40);
        g.window.resize(page.boundedTo(screen.size() - QSize(60, 80)));
        pause(700);
        shooter.shoot(pages[i].name, around(g.window.frameGeometry(), 8));
        // These run after the page's own picture and before the next row is chosen, because they
        // look for their buttons on the current page.
        if (pages[i].name == "windows") {
            shootWindows(g, shooter);
        } else if (pages[i].name == "settings") {
            shootSettingsSheets(g, shooter);
        }
        if (pages[i].name == "preferences") {
            shootPreferencesWindow(
                [&shooter](const QString& name, QRect area) { return shooter.shoot(name, area); }, pause);
        }
    }
    return shooter.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("uikit-gallery");
    qx::ui::installUiLayer();
    KdUI::load();

    const QStringList args = QApplication::arguments();
    if (args.contains("--dark")) {
        // Fusion paints from the palette, which native styles may partly ignore. Both are set
        // before the Gallery is built, so its widgets start out dark.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    }
    Gallery gallery;
    const qsizetype shots = args.indexOf("--screenshots");
    if (shots >= 0) {
        // The folder must follow the option: with "--screenshots" as the last of two arguments,
        // shots is 1 and 1 + 1 >= 2 ends the program with code 2.
        if (shots + 1 >= args.size()) {
            std::fprintf(stderr, "usage: uikit-gallery [--dark] [--screenshots <folder>]\n");
            return 2;
        }
        // app.exec() isn't reached in this mode; events are handled by the loops in pause() and in
        // the modal dialogs.
        return writeScreenshots(gallery, args.at(shots + 1));
    }
    gallery.window.resize(1200, 800);
    gallery.window.show();
    return app.exec();
}
