#include "KdAlert.h"

#include "KdUI.h"
#include "foundation/NotificationCenter.h"
#include "ui/NamedImageStore.h"
#include "ui/RunLoopBridge.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAlertWidth = 420; // the least width; long texts and buttons widen it
constexpr int kButtonStyle = 3;
constexpr int kDefaultButtonStyle = 2; // the skin's primary green: Return presses it
constexpr int kSideMargin = 20;        // beside the row of buttons and the longest word
constexpr int kScreenMargin = 40;      // an alert stays this far inside the screen
constexpr int kMinimumButtonWidth = 120;
constexpr int kButtonGap = 3;
constexpr int kButtonHeight = 29;
constexpr int kButtonBottom = 14;
constexpr int kImageTop = 13;
constexpr int kFieldGap = 3;
constexpr int kTopAndBottom = 16; // with the image's top margin and the gaps
constexpr int kFieldEdge = 6;     // a field is at most the window width less this
constexpr int kTextMargin = 10;   // inside a field, each side
constexpr int kTextBottom = 10;   // below the information text, clear of the buttons
// The headline stands above the information text in size as well.
constexpr int kMessageFontSize = 16;
constexpr int kInformationFontSize = 14;

// The run's answer for the button at `index`: 1, 0, -1.
int returnCodeOf(qsizetype index) {
    return 1 - static_cast<int>(index);
}

void postRunModal(const KdAlert* alert, bool start) {
    qx::foundation::NotificationCenter::defaultCenter().post(
        kKdAlertRunModalNotification, qx::foundation::Value::pointer(const_cast<KdAlert*>(alert)),
        qx::foundation::makeDictionary({{std::string(kIsStartRunmodalKey), start}}));
}

// A field's width: its text on one line with its margins, plus 6, but no
// wider than the window less 6; its height: the text wrapped in that width.
QSize fieldSize(const KdStaticLabel* field, int windowWidth) {
    if (field->text().isEmpty()) {
        return QSize(0, 0);
    }
    const QFontMetrics metrics(field->font());
    const int own = metrics.horizontalAdvance(field->text()) + 2 * kTextMargin;
    const int width = std::min(own + 6, windowWidth - kFieldEdge);
    return QSize(width, field->heightForWidth(width));
}

// The widest word of a field's text: the window is never narrower than it.
int longestWord(const KdStaticLabel* field) {
    const QFontMetrics metrics(field->font());
    int widest = 0;
    for (const QString& word : field->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest + 2 * kTextMargin + kFieldEdge;
}

int screenWidthFor(const QWidget* window) {
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry().width() : kAlertWidth;
}

} // namespace

class KdAlert::ImageView : public QWidget {
public:
    using QWidget::QWidget;
    void setImage(qx::ui::ImageRef image) {
        mImage = std::move(image);
        update();
    }
    const qx::ui::ImageRef& image() const { return mImage; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (mImage) {
            QPainter p(this);
            mImage->draw(p, QRectF(rect()));
        }
    }

private:
    qx::ui::ImageRef mImage;
};

std::unique_ptr<KdAlert> KdAlert::alertWithMessageText(const AlertWithMessageTextArgs& args) {
    auto alert = std::make_unique<KdAlert>();
    alert->setMessageText(args.message);
    alert->setInformativeText(args.informativeText);
    alert->addButtonWithTitle(args.defaultButton.isEmpty() ? QStringLiteral("OK") : args.defaultButton);
    for (const QString& title : {args.alternateButton, args.otherButton}) {
        if (!title.isEmpty()) {
            alert->addButtonWithTitle(title);
        }
    }
    return alert;
}

// The alerts that exist, so that an observer can tell one from another notifying object.
std::set<const void*>& KdAlert::liveAlerts() {
    static std::set<const void*> alerts;
    return alerts;
}

bool KdAlert::isAlert(const void* object) {
    return object && liveAlerts().count(object) > 0;
}

KdAlert::KdAlert()
    : mPanel(new KdAlertWindow(QRect(0, 0, kAlertWidth, 160))),
      mImageView(new ImageView(mPanel->contentView())),
      mMessageField(new KdStaticLabel({}, mPanel->contentView())),
      mInformationField(new KdStaticLabel({}, mPanel->contentView())) {
    for (auto [field, size] :
         {std::pair{mMessageField, kMessageFontSize}, {mInformationField, kInformationFontSize}}) {
        field->setFont(KdUI::systemFont(size));
        field->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        field->setWordWrap(true);
        field->setContentsMargins(kTextMargin, 0, kTextMargin, 0);
    }
    mInformationField->setContentsMargins(kTextMargin, 0, kTextMargin, kTextBottom);
    liveAlerts().insert(this);
}

KdAlert::~KdAlert() {
    liveAlerts().erase(this);
    delete mPanel;
}

QWidget* KdAlert::imageView() const {
    return mImageView;
}

void KdAlert::setMessageText(const QString& text) {
    mMessageField->setText(text);
}

void KdAlert::setInformativeText(const QString& text) {
    mInformationField->setText(text);
}

KdButton* KdAlert::addButtonWithTitle(const QString& title) {
    auto* button =
        new KdButton(mPanel->contentView(), std::make_unique<KdColoredPushButtonCell>(kButtonStyle));
    button->setText(title);
    // Return answers the first button and Escape a "Cancel" button, as the
    // platform's alert does.
    if (mButtons.isEmpty()) {
        button->setKeyEquivalent(QStringLiteral("\r"));
    } else if (title == QLatin1String("Cancel")) {
        button->setKeyEquivalent(QStringLiteral("\x1b"));
    }
    const int code = returnCodeOf(mButtons.size());
    QObject::connect(button, &QAbstractButton::clicked, mPanel, [this, code] { mPanel->done(code); });
    mButtons.push_back(button);
    return button;
}

const char* KdAlert::imageNameForStyle(int32_t style) {
    // Every critical alert of the application reports an error or asks
    // before something is lost, so it shows the caution sign, not the tick.
    switch (style) {
    case kCritical:
    case kWarning:
    case kInformational:
        return "bmp_caution.png";
    default:
        return nullptr;
    }
}

void KdAlert::layout() {
    const char* imageName = imageNameForStyle(mStyle);
    mImageView->setImage(imageName != nullptr ? qx::ui::NamedImageStore::shared().imageNamed(imageName)
                                              : nullptr);
    const QSize imageSize = mImageView->image() ? mImageView->image()->size().toSize() : QSize(0, 0);

    // Buttons from right to left, the first rightmost, 3 apart.
    int running = 8;
    int leftmost = 65535;
    int rightmost = 0;
    for (KdButton* button : mButtons) {
        // The default button looks like the default.
        if (auto* cell = button->cellAs<KdColoredPushButtonCell>()) {
            const bool isDefault = button->keyEquivalent() == QLatin1String("\r");
            cell->setStyle(isDefault ? kDefaultButtonStyle : kButtonStyle);
            button->update();
            if (isDefault) {
                button->setFocus(Qt::OtherFocusReason); // the keyboard starts where Return goes
            }
        }
        // Wide enough for its title in its own style's font: never cut.
        const auto* cell = button->cellAs<KdColoredPushButtonCell>();
        const qreal titleWidth =
            cell != nullptr ? KdUI::coloredPushButtonTitleWidth(button->text(), cell->style()) : 0;
        const int natural =
            static_cast<int>(std::ceil(std::max<qreal>(button->sizeHint().width(), titleWidth)));
        const int buttonWidth = std::max(natural, kMinimumButtonWidth);
        const int x = running - (buttonWidth + kButtonGap);
        button->setGeometry(x, 0, buttonWidth, kButtonHeight);
        running = x;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x + buttonWidth);
    }

    // As wide as the buttons and the longest words need, within the screen.
    const int needed = std::max({kAlertWidth, rightmost - leftmost + 2 * kSideMargin,
                                 longestWord(mMessageField), longestWord(mInformationField)});
    const int width = std::min(needed, std::max(kAlertWidth, screenWidthFor(mPanel) - kScreenMargin));

    const QSize message = fieldSize(mMessageField, width);
    const QSize information = fieldSize(mInformationField, width);
    int height =
        kTopAndBottom + message.height() + information.height() + kFieldGap + imageSize.height() + kFieldGap;
    if (!mButtons.isEmpty()) {
        height += kButtonHeight + kButtonBottom;
    }
    mPanel->resize(width, height);

    // Top-down: the image 13 below the top, each field 3 below the one above.
    mImageView->setGeometry((width - imageSize.width()) / 2, kImageTop, imageSize.width(),
                            imageSize.height());
    const int messageTop = kImageTop + imageSize.height() + kFieldGap;
    mMessageField->setGeometry((width - message.width()) / 2, messageTop, message.width(), message.height());
    mInformationField->setGeometry((width - information.width()) / 2,
                                   messageTop + message.height() + kFieldGap, information.width(),
                                   information.height());

    if (!mButtons.isEmpty()) {
        const int offset = static_cast<int>(std::ceil((width - (rightmost - leftmost)) / 2.0));
        for (KdButton* button : mButtons) {
            button->setGeometry(button->x() - leftmost + offset, height - kButtonBottom - kButtonHeight,
                                button->width(), kButtonHeight);
        }
    }
}

int KdAlert::runModal() {
    layout();
    qx::ui::windowPositionAdjustment(mPanel, nullptr, qx::ui::kAlignCentre);
    postRunModal(this, true);
    int result = 0;
    {
        qx::ui::ScopedRunLoopMode modal(qx::foundation::RunLoopMode::ModalPanel);
        result = mPanel->exec();
    }
    postRunModal(this, false);
    return result;
}
