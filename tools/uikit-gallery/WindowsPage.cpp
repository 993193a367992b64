// The kit's windows: alerts of each style, the popover with its arrow on each
// side, a flat window, a modal child over its parent, and the spinner's
// frames. Pictures of the windows, and buttons that open the real ones.
#include "Gallery.h"
#include "KdAlert.h"
#include "KdAnimationImageView.h"
#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdPopoverWindow.h"
#include "KdStaticLabel.h"
#include "KdUI.h"
#include "QtAlertPresenter.h"
#include "ui/WindowShield.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kBehind(0xd9, 0xd9, 0xd9); // what the windows stand over

QWidget* tile(const QPixmap& picture, const QString& caption, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel(box);
    image->setPixmap(picture);
    column->addWidget(image, 0, Qt::AlignLeft);
    column->addWidget(galleryCaption(caption, box));
    return box;
}

KdButton* colouredButton(const QString& title, uint32_t style, QWidget* parent) {
    auto* button = new KdButton(parent, std::make_unique<KdColoredPushButtonCell>(style));
    button->setText(title);
    button->resize(button->sizeHint().expandedTo(QSize(100, 0)));
    return button;
}

QPixmap alertPicture(int32_t style, const QString& message, const QString& info, QStringList buttons) {
    while (buttons.size() < 3) {
        buttons.push_back({});
    }
    auto alert = KdAlert::alertWithMessageText({message, buttons[0], buttons[1], buttons[2], info});
    alert->setAlertStyle(style);
    alert->layout();
    return alert->window()->grab();
}

// The message panels' alerts, made by their presenter from a panel's request.
pgw::AlertRequest panelRequest(bool skinned) {
    pgw::AlertRequest request;
    request.skinned = skinned;
    request.style = 2;
    request.headline = "Error";
    request.message = "The pages could not be written to the chosen folder.";
    request.buttons = {{"OK", "\r", 1}, {"Choose another folder", "\x1b", 0}};
    return request;
}

QPixmap panelPicture(bool skinned) {
    if (skinned) {
        return QtAlertPresenter::makeSkinnedAlert(panelRequest(true))->window()->grab();
    }
    std::unique_ptr<QMessageBox> box = QtAlertPresenter::makePlainAlert(panelRequest(false));
    box->adjustSize();
    return box->grab();
}

// A popover as the panel settings use it: a title row and two buttons.
void fillPopover(KdPopoverWindow& popover) {
    QWidget* content = popover.contentView();
    auto* title = new KdStaticLabel("Output settings", content);
    title->setFont(KdUI::systemFont(14));
    title->setGeometry(32, 30, 236, 22);
    auto* text = new QLabel("Save each scan as a PDF file in Documents.", content);
    text->setWordWrap(true);
    text->setGeometry(32, 58, 236, 40);
    colouredButton("Cancel", 0, content)->move(32, 112);
    colouredButton("Done", 2, content)->move(168, 112);
}

QPixmap popoverPicture(int32_t edge, float value) {
    KdPopoverWindow popover;
    popover.resize(300, 180);
    fillPopover(popover);
    popover.setRectEdge(edge);
    popover.setValueFromCorner(value);
    return popover.grab();
}

// The progress window: a panel with the spinner, a text and a button.
void fillProgress(KdFlatWindow& flat) {
    auto* spinner = new KdAnimationImageView(flat.contentView());
    spinner->setGeometry(20, 24, 32, 32);
    spinner->setImage(KdUI::imagePartsAtTag(0));
    auto* text = new KdStaticLabel("Scanning page 3 ...", flat.contentView());
    text->setFont(KdUI::systemFont(14));
    text->setGeometry(66, 30, 200, 22);
    colouredButton("Cancel", 1, flat.contentView())->move(180, 70);
}

QPixmap flatPicture() {
    KdFlatWindow flat;
    flat.resize(300, 120);
    fillProgress(flat);
    return flat.grab();
}

QPixmap modalChildPicture() {
    KdWindow parent;
    parent.resize(420, 260);
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(QColor(0xf1, 0xf1, 0xf1)));
    auto* label = new KdStaticLabel("Main window (takes no input now)", &parent);
    label->setGeometry(16, 12, 380, 22);
    colouredButton("Scan", 2, &parent)->move(16, 210);
    QPixmap picture = parent.grab();
    KdFlatWindow child;
    child.resize(300, 120);
    fillProgress(child);
    QPainter p(&picture);
    p.drawPixmap((parent.width() - child.width()) / 2, 70, child.grab());
    return picture;
}

QPixmap spinnerFrames() {
    KdUI::setupSpinnerImage();
    KdAnimationImageView view;
    view.resize(32, 32);
    view.setImage(KdUI::imagePartsAtTag(0));
    QPixmap strip(12 * 40, 32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    for (int frame = 0; frame < 12; ++frame) {
        p.drawPixmap(frame * 40, 0, view.grab());
        view.incrementCurrentFrame();
    }
    return strip;
}

// Buttons that open the real windows over the gallery.
QWidget* tryRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* alertButton = colouredButton("Open an alert", 0, row);
    QObject::connect(alertButton, &QAbstractButton::clicked, [] {
        auto alert = KdAlert::alertWithMessageText(
            {.message = "Restore the settings",
             .defaultButton = "Restore",
             .alternateButton = "Cancel",
             .informativeText = "The settings of the backup replace the current ones."});
        alert->setAlertStyle(KdAlert::kInformational);
        alert->runModal();
    });
    auto* popoverButton = colouredButton("Open a popover", 0, row);
    QObject::connect(popoverButton, &QAbstractButton::clicked, popoverButton, [popoverButton] {
        auto* parentWindow = qobject_cast<KdWindow*>(popoverButton->window());
        auto* popover = new KdPopoverWindow;
        popover->resize(300, 180);
        fillPopover(*popover);
        popover->showPopoverWindow({.parent = parentWindow,
                                    .bounds = QRectF(popoverButton->rect()),
                                    .view = popoverButton,
                                    .side = 6,
                                    .block = [popover] { popover->deleteLater(); }});
    });
    auto* flatButton = colouredButton("Open a flat window", 0, row);
    QObject::connect(flatButton, &QAbstractButton::clicked, flatButton, [flatButton] {
        auto* flat = new KdFlatWindow;
        flat->resize(300, 120);
        flat->setBaseAlpha(0.85f);
        flat->contentView()->setIsChangeAlpha(true);
        fillProgress(*flat);
        auto* close = colouredButton("Close", 0, flat->contentView());
        close->move(70, 70);
        QObject::connect(close, &QAbstractButton::clicked, flat, [flat] {
            KdWindow::endCloseWindow(flat);
            flat->deleteLater();
        });
        KdWindow::beginOpenWindow(flat, true, nullptr);
        static_cast<KdAnimationImageView*>(flat->contentView()->children().front())->startThreadAnimation();
    });
    for (QWidget* b : {static_cast<QWidget*>(alertButton), static_cast<QWidget*>(popoverButton),
                       static_cast<QWidget*>(flatButton)}) {
        b->setFixedSize(b->sizeHint().expandedTo(QSize(160, 36)));
        layout->addWidget(b);
    }
    layout->addStretch();
    return row;
}

} // namespace

QWidget* makeWindowsPage() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(kBehind));
    auto* grid = new QGridLayout(page);
    grid->setSpacing(18);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->addWidget(tryRow(page), 0, 0, 1, 3);
    grid->addWidget(tile(alertPicture(KdAlert::kWarning, "The scanner is not connected",
                                      "Connect the scanner and turn it on.", {"OK"}),
                         "Alert, warning style, one button", page),
                    1, 0);
    grid->addWidget(
        tile(alertPicture(KdAlert::kInformational, "Restore the settings",
                          "The settings of the backup replace the current ones.", {"Restore", "Cancel"}),
             "Alert, informational style, two buttons (the first rightmost)", page),
        1, 1);
    grid->addWidget(tile(alertPicture(KdAlert::kCritical, "Remove the paper size",
                                      "The paper size \"Receipt\" is removed from the list.",
                                      {"OK", "Cancel", "Keep it"}),
                         "Alert, critical style, three buttons", page),
                    1, 2);
    const QString edges[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(
            tile(popoverPicture(2 * i, 40.0f), QString("Popover, arrow on its %1 side").arg(edges[i]), page),
            2 + i / 3, i % 3);
    }
    grid->addWidget(tile(popoverPicture(2, 249 * 0.5f - 15), "Popover, arrow centred", page), 3, 1);
    grid->addWidget(tile(flatPicture(), "Flat window (the progress window)", page), 3, 2);
    grid->addWidget(tile(modalChildPicture(), "A modal child over its parent", page), 4, 0);
    grid->addWidget(tile(spinnerFrames(), "The spinner's twelve frames, 0 to 11", page), 4, 1, 1, 2);
    grid->addWidget(tile(panelPicture(true), "Message panel, skinned (Return: OK, Escape: the second)", page),
                    5, 0);
    grid->addWidget(tile(panelPicture(false), "Message panel, plain (while a settings window is open)", page),
                    5, 1);
    return page;
}
