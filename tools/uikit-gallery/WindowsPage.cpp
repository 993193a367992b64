// The kit's windows, each opened for real by its button: alerts of each
// style (one with long German titles), the popover with its arrow on each
// side of the button that opens it, the progress window in the screen's
// bottom-right corner, a modal child over the gallery, the message panels,
// and the spinner's frames in order.
#include "Gallery.h"
#include "KdAlert.h"
#include "KdAnimationImageView.h"
#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdPopoverWindow.h"
#include "KdStaticLabel.h"
#include "KdUI.h"
#include "QtAlertPresenter.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The size set here, at least 100 by 32, is only a starting size that the caller may change;
// opener fixes a larger one.
KdButton* colouredButton(const QString& title, uint32_t style, QWidget* parent) {
    auto* button = new KdButton(parent, std::make_unique<KdColoredPushButtonCell>(style));
    button->setText(title);
    button->resize(button->sizeHint().expandedTo(QSize(100, 32)));
    return button;
}

// A button of the page that opens a real window; the screenshots press it.
KdButton* opener(const QString& name, const QString& title, QWidget* parent) {
    KdButton* button = colouredButton(title, 0, parent);
    button->setObjectName(name);
    // A fixed size keeps the grid from stretching the button, and the common minimum of 190 lines
    // up the columns; long titles still get the width they need.
    button->setFixedSize(button->sizeHint().expandedTo(QSize(190, 32)));
    return button;
}

// What one alert button shows. The message is also used in the line that runAlert prints, and
// buttons may hold fewer than three titles.
struct AlertSample {
    int32_t style;
    QString message, info;
    QStringList buttons;
};

// The alert takes exactly three titles, so the list is filled up with empty strings: {"OK"}
// becomes "OK", "", "". Without this, b[1] would read past the end of a short list. Titles after
// the third are not used.
void runAlert(const AlertSample& sample) {
    QStringList b = sample.buttons;
    while (b.size() < 3) {
        b.push_back({});
    }
    auto alert = KdAlert::alertWithMessageText({sample.message, b[0], b[1], b[2], sample.info});
    alert->setAlertStyle(sample.style);
    const int answer = alert->runModal();
    // The answer goes to standard output and is flushed at once, so it can be read while the
    // gallery is still running, even through a pipe.
    std::printf("alert \"%s\" answered %d\n", qPrintable(sample.message), answer);
    std::fflush(stdout);
}

// Both message panels get the same texts and buttons, so that the skinned and the plain look can
// be compared. "\r" and "\x1b" are the characters of the Return and Escape keys.
pgw::AlertRequest panelRequest(bool skinned) {
    pgw::AlertRequest request;
    request.skinned = skinned;
    request.style = 2;
    request.headline = "Error";
    request.message = "The pages could not be written to the chosen folder.";
    request.buttons = {{"OK", "\r", 1}, {"Choose another folder", "\x1b", 0}};
    return request;
}

// A popover as the panel settings use it: a title, a text, plain Qt
// controls and two buttons.
void fillPopover(KdPopoverWindow& popover) {
    // Everything is placed by hand for the 300 by 220 that openPopover sets: 32 on the left, 236
    // of content and 32 on the right make 300. The "Done" button at 168 ends at 268, the same
    // right edge, as long as its title fits the minimum width of 100.
    QWidget* content = popover.contentView();
    auto* title = new KdStaticLabel("Output settings", content);
    title->setFont(KdUI::systemFont(14));
    title->setGeometry(32, 28, 236, 22);
    auto* text = new QLabel("Save each scan as a PDF file in Documents.", content);
    text->setWordWrap(true);
    text->setGeometry(32, 54, 236, 36);
    auto* check = new QCheckBox("Open the folder afterwards", content);
    check->setGeometry(32, 92, 236, 22);
    auto* combo = new QComboBox(content);
    combo->addItems({"PDF", "TIFF", "JPEG"});
    combo->setGeometry(32, 118, 110, 26);
    colouredButton("Cancel", 0, content)->move(32, 156);
    auto* done = colouredButton("Done", 2, content);
    done->move(168, 156);
    // The handler does not delete the popover; that is left to the block given in openPopover. The
    // reference stays good because the popover is also the context object, so the connection goes
    // when it does.
    QObject::connect(done, &QAbstractButton::clicked, &popover, [&popover] { popover.resignKeyWindow(); });
}

// Each click makes a new popover without a parent, and its block is what frees it. deleteLater is
// used there because the popover may still be running its own code when the block is called; the
// deletion waits for the event loop.
void openPopover(KdButton* anchor, int32_t side, float value) {
    auto* popover = new KdPopoverWindow;
    popover->setObjectName("popover");
    popover->resize(300, 220);
    fillPopover(*popover);
    // The bounds are the anchor's rectangle in its own coordinates, so they start at (0, 0) and
    // have a meaning only together with the view passed beside them.
    popover->showPopoverWindow({.parent = qobject_cast<KdWindow*>(anchor->window()),
                                .bounds = QRectF(anchor->rect()),
                                .view = anchor,
                                .side = side,
                                .valueFromCorner = value,
                                .block = [popover] { popover->deleteLater(); }});
}

// The progress window: a panel with the spinner, a text and a button.
KdFlatWindow* makeProgressWindow(const QString& name) {
    // The window is made without a parent and is not shown here. The caller has to place it, open
    // it, connect its button and see to its deletion, as openFlatWindow and openModalChild do.
    auto* flat = new KdFlatWindow;
    flat->setObjectName(name);
    flat->resize(300, 120);
    auto* spinner = new KdAnimationImageView(flat->contentView());
    spinner->setGeometry(20, 24, 32, 32);
    // spinnerFrames sets this image up while the page is being built, so it is there before any
    // button can open this window.
    spinner->setImage(KdUI::imagePartsAtTag(0));
    auto* text = new KdStaticLabel("Scanning page 3 ...", flat->contentView());
    text->setFont(KdUI::systemFont(14));
    text->setGeometry(66, 30, 220, 22);
    auto* cancel = colouredButton("Cancel", 1, flat->contentView());
    // Both callers find the button by this name; if it changes here, their findChild calls return
    // null and the window's button does nothing.
    cancel->setObjectName("close");
    cancel->move(180, 70);
    spinner->startThreadAnimation();
    return flat;
}

// The window is placed and its button connected before it opens, so it appears in its corner and
// can be closed from the start.
void openFlatWindow() {
    KdFlatWindow* flat = makeProgressWindow("flat");
    flat->setBaseAlpha(0.9f);
    flat->contentView()->setIsChangeAlpha(true);
    // Where the progress and complete windows stand: the screen's bottom-right corner.
    qx::ui::windowPositionAdjustment(flat, nullptr, qx::ui::kAlignRight | qx::ui::kAlignBottom);
    QObject::connect(flat->findChild<KdButton*>("close"), &QAbstractButton::clicked, flat, [flat] {
        // The block is set before closing starts, and the window is deleted only when the close is
        // complete. Deleting it in the click handler would destroy the button that is still
        // sending the signal.
        flat->setWindowCloseCompleteBlock([flat] { flat->deleteLater(); });
        KdWindow::endCloseWindow(flat);
    });
    KdWindow::beginOpenWindow(flat, true, nullptr);
}

// Same window as openFlatWindow, but centred on the gallery and run as its modal child. What
// beginModalWindow starts is ended with endModalWindow, not with endCloseWindow, so the two ways
// of opening must not be mixed.
void openModalChild(QWidget* from) {
    auto* parent = qobject_cast<KdWindow*>(from->window());
    KdFlatWindow* child = makeProgressWindow("modal-child");
    qx::ui::windowPositionAdjustment(child, parent, qx::ui::kAlignCentre);
    QObject::connect(child->findChild<KdButton*>("close"), &QAbstractButton::clicked, child, [child] {
        child->setWindowCloseCompleteBlock([child] { child->deleteLater(); });
        KdWindow::endModalWindow(child);
    });
    KdWindow::beginModalWindow({.window = child, .parent = parent, .animate = true});
}

// The spinner's twelve frames as its image holds them, numbered.
QPixmap spinnerFrames() {
    // The image has to be set up before it is fetched by its tag on the next line.
    KdUI::setupSpinnerImage();
    const qx::ui::ImageRef spinner = KdUI::imagePartsAtTag(0);
    const auto& frames = spinner->representations();
    const qreal scale = 2.0;
    // The strip has twice the pixels of its shown size: twelve frames make 576 by 52 on the page
    // and 1152 by 104 in memory. The ratio is set before the painter is made, so all drawing below
    // counts in page units.
    QPixmap strip(QSize(static_cast<int>(frames.size()) * 48, 52) * scale);
    strip.setDevicePixelRatio(scale);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.setPen(QColor(0x50, 0x50, 0x50));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each frame has a cell 48 wide with the 32 wide picture in its middle: frame 3 has its
        // cell at 144 and its picture from 152 to 184, with the number centred below.
        const int x = static_cast<int>(i) * 48;
        p.drawImage(QRectF(x + 8, 0, 32, 32), frames[i]->bitmapFor(scale));
        p.drawText(QRect(x, 34, 48, 16), Qt::AlignHCenter, QString::number(i));
    }
    return strip;
}

// The grid must already belong to a widget, because the caption takes its parent from there.
// Column 0 holds the caption and the widgets follow from column 1.
void addRow(QGridLayout* grid, int row, const QString& caption, const QList<QWidget*>& widgets) {
    // The cast holds because galleryCaption makes a QLabel, though it returns a QWidget; it would
    // have to change if that function made something else.
    auto* label = static_cast<QLabel*>(galleryCaption(caption, grid->parentWidget()));
    label->setWordWrap(true);
    label->setFixedWidth(260);
    grid->addWidget(label, row, 0);
    int column = 1;
    for (QWidget* w : widgets) {
        // Left alignment keeps each widget at its own size instead of filling the cell.
        grid->addWidget(w, row, column++, Qt::AlignLeft);
    }
}

} // namespace

QWidget* makeWindowsPage() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(0xd9, 0xd9, 0xd9)));
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(16);
    grid->setContentsMargins(16, 16, 16, 16);

    // Entries are matched with alertTitles below by position, so both lists must have the same
    // length and order. The first string is the object name of the button, not a text on the page.
    const std::vector<std::pair<QString, AlertSample>> alerts{
        {"alert-warning",
         {KdAlert::kWarning, "The scanner is not connected", "Connect the scanner and turn it on.", {"OK"}}},
        {"alert-two",
         {KdAlert::kInformational,
          "Restore the settings",
          "The settings of the backup replace the current ones.",
          {"Restore", "Cancel"}}},
        {"alert-three",
         {KdAlert::kCritical,
          "Remove the paper size",
          "The paper size \"Receipt\" is removed from the list.",
          {"OK", "Cancel", "Keep it"}}},
        {"alert-german",
         {KdAlert::kWarning,
          "Die Einstellungen wiederherstellen",
          "Die Einstellungen der Sicherung ersetzen die aktuellen Einstellungen dieses Profils.",
          {"Einstellungen wiederherstellen", "Abbrechen", "Sicherung anzeigen"}}},
    };
    QList<QWidget*> alertButtons;
    const QStringList alertTitles{"Alert, one button", "Alert, Restore or Cancel", "Alert, three buttons",
                                  "Alert, long German titles"};
    for (size_t i = 0; i < alerts.size(); ++i) {
        KdButton* b = opener(alerts[i].first, alertTitles[static_cast<int>(i)], page);
        // The handler keeps its own copy of the sample, as the alerts list is gone once the page
        // is built.
        const AlertSample sample = alerts[i].second;
        QObject::connect(b, &QAbstractButton::clicked, [sample] { runAlert(sample); });
        alertButtons.push_back(b);
    }
    addRow(grid, 0, "Alerts (Return: the green default, Escape: Cancel, Tab and Space)", alertButtons);

    QList<QWidget*> popoverButtons;
    const QString sides[] = {"below", "to the right", "above", "to the left"};
    // Matched with sides by position, so code 6 is "below" and its button is named "popover-6".
    // The code and not the loop index goes into the name and to openPopover, so reordering the
    // buttons leaves their names alone.
    const int32_t codes[] = {6, 4, 2, 0}; // the side of the anchor the popover goes to
    for (int i = 0; i < 4; ++i) {
        KdButton* b = opener(QString("popover-%1").arg(codes[i]), "Popover " + sides[i], page);
        const int32_t side = codes[i];
        QObject::connect(b, &QAbstractButton::clicked, b, [b, side] { openPopover(b, side, 20.0f); });
        popoverButtons.push_back(b);
    }
    addRow(grid, 1, "Popovers over the gallery (a click beside one closes it, Escape too)", popoverButtons);

    KdButton* flat = opener("flat", "Progress window", page);
    QObject::connect(flat, &QAbstractButton::clicked, [] { openFlatWindow(); });
    KdButton* modal = opener("modal-child", "Modal child", page);
    // The button is passed along so that openModalChild can ask for its window at the click, when
    // the page stands in the gallery.
    QObject::connect(modal, &QAbstractButton::clicked, modal, [modal] { openModalChild(modal); });
    addRow(grid, 2, "Flat windows: in the screen's corner, and as a modal child over the gallery",
           {flat, modal});

    KdButton* skinned = opener("panel-skinned", "Message panel, skinned", page);
    // The two presenters are run differently: the skinned alert with runModal, the plain one with
    // exec. The skinned flag in each request matches the function that gets it.
    QObject::connect(skinned, &QAbstractButton::clicked,
                     [] { QtAlertPresenter::makeSkinnedAlert(panelRequest(true))->runModal(); });
    KdButton* plain = opener("panel-plain", "Message panel, plain", page);
    QObject::connect(plain, &QAbstractButton::clicked,
                     [] { QtAlertPresenter::makePlainAlert(panelRequest(false))->exec(); });
    addRow(grid, 3, "Message panels (the plain one while a settings window is open)", {skinned, plain});

    auto* frames = new QLabel(page);
    frames->setPixmap(spinnerFrames());
    auto* framesCaption = static_cast<QLabel*>(galleryCaption("The spinner's twelve frames, 0 to 11", page));
    framesCaption->setFixedWidth(260);
    grid->addWidget(framesCaption, 4, 0);
    // The strip spans columns 1 to 4, the same four that the alert and popover buttons fill, so
    // its width is shared among them and does not widen the first button column alone.
    grid->addWidget(frames, 4, 1, 1, 4, Qt::AlignLeft);
    // Row 5 and column 5 are empty and take up the spare space, which keeps the content together
    // at the top left when the page is larger than it needs.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(5, 1);
    return page;
}
