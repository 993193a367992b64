#include "WickAboutPanel.h"

#include "KdButton.h"
#include "KdStaticLabel.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "ui/ViewTag.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace wick {
namespace {

constexpr int kIconSize = 64;
// Wide enough that a long copyright line wraps into a few lines, not many.
constexpr int kMinimumWidth = 320;

KdStaticLabel* centredLabel(const QString& text, bool bold, qreal pointScale, QWidget* parent) {
    auto* label = new KdStaticLabel(text, parent);
    QFont font = label->font();
    font.setBold(bold);
    // The factor applies to the label's own font size, so a 10-point font becomes 12.5 points at
    // 1.25.
    font.setPointSizeF(font.pointSizeF() * pointScale);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

WickAboutPanel::WickAboutPanel(const AboutContent& content, QWidget* parent)
    : KdWindow(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      licenceFolder_(content.licenceFolder) {
    setWindowTitle(content.title);
    setObjectName("WickAboutPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(":/agent/icn_pgw_on_task_mac.svg").pixmap(kIconSize, kIconSize));
    icon->setAlignment(Qt::AlignHCenter);
    qx::ui::setTag(icon, kIconTag);
    layout->addWidget(icon);

    auto* name = centredLabel(content.name, true, 1.25, this);
    qx::ui::setTag(name, kNameTag);
    layout->addWidget(name);
    auto* version = centredLabel(QStringLiteral("Version ") + content.version, false, 0.9, this);
    qx::ui::setTag(version, kVersionTag);
    layout->addWidget(version);
    auto* copyright = centredLabel(content.copyright, false, 0.9, this);
    qx::ui::setTag(copyright, kCopyrightTag);
    copyright->setMinimumWidth(kMinimumWidth);
    layout->addWidget(copyright);

    // The button receives its cell through a unique_ptr, so ownership passes to it here.
    auto* licence = new KdButton(this, std::make_unique<KdColoredPushButtonCell>(0));
    licence->setText(content.licenceButtonTitle);
    // The hint is read after the text is set, so a long title widens the button beyond 140 by 32
    // instead of being cut.
    licence->setMinimumSize(licence->sizeHint().expandedTo(QSize(140, 32)));
    qx::ui::setTag(licence, kLicenceTag);
    connect(licence, &QAbstractButton::clicked, this, &WickAboutPanel::openLicenceFolder);
    layout->addSpacing(8);
    layout->addWidget(licence, 0, Qt::AlignHCenter);
    // The window follows the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void WickAboutPanel::openVersionPanel() {
    // A panel already on screen stays where the user moved it; only a hidden one is centred.
    if (!isVisible()) {
        // The size has to be settled first, because the centring below works from the current
        // geometry.
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    // For a panel that is already visible, show changes nothing, so raising and activating are
    // what bring it forward.
    raise();
    activateWindow();
}

void WickAboutPanel::openLicenceFolder() {
    // With no folder given, a click on the button does nothing.
    if (!licenceFolder_.isEmpty())
        pgw::PgwUtilsMethod::openLinkPath(licenceFolder_.toStdString());
}

void WickAboutPanel::keyPressEvent(QKeyEvent* event) {
    // The modifiers must match exactly: Ctrl+W closes, while Ctrl+Shift+W goes on to the base
    // class.
    const bool closeKey = (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier) ||
                          (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier);
    if (closeKey) {
        // After the key's own handling, as a window closing itself should.
        QTimer::singleShot(0, this, &QWidget::hide);
        event->accept();
        return;
    }
    KdWindow::keyPressEvent(event);
}

} // namespace wick
