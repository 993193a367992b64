/*
 * Enforces a field's character and length rule on two routes that meet in shouldChangeText:
 * validate sees the whole proposed text and works out the change, while eventFilter judges
 * input-method events before the field gets them. mAccepted holds the text the next proposal is
 * compared with. The field classes own a filter through their line edit and add the frame drawing.
 */
#include "KD_FTextField.h"

#include "KdUI.h"
#include "foundation/NotificationCenter.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>

namespace {

constexpr QRgb kEditingFrame = 0xffa200;

QSet<char32_t> charactersOf(const QString& chars) {
    QSet<char32_t> set;
    for (char32_t c : chars.toUcs4()) {
        set.insert(c);
    }
    return set;
}

} // namespace

// Filter.

KdTextFilter::KdTextFilter(QLineEdit* field) : QValidator(field), mField(field), mAccepted(field->text()) {
    // The line edit does not take ownership of a validator; the parent given to QValidator is what
    // deletes this filter.
    field->setValidator(this);
    field->installEventFilter(this);
    // textChanged also fires for setText, so the comparison text follows changes made by the
    // program.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { mAccepted = text; });
}

void KdTextFilter::setInvalidCharsInString(const QString& chars) {
    mChars = charactersOf(chars);
    mInverted = false;
}

void KdTextFilter::setValidCharsInString(const QString& chars) {
    mChars = charactersOf(chars);
    mInverted = true;
}

bool KdTextFilter::isRefused(char32_t c) const {
    // With "/" as a refused set, "/" gives true != false and is refused. With digits as the
    // allowed set, "5" gives true != true and passes, "a" gives false != true and does not.
    // Without a set nothing is refused.
    return mChars && (mChars->contains(c) != mInverted);
}

bool KdTextFilter::shouldChangeText(qsizetype currentLength, qsizetype replacedLength,
                                    const QString& replacement) const {
    for (char32_t c : replacement.toUcs4()) {
        if (isRefused(c)) {
            return false;
        }
    }
    if (mValidLength != 0) {
        // Limit 5 and text "scan": replacing one unit by two gives 4 + 2 - 1 = 5, which passes. A
        // character outside the basic plane counts as two.
        const auto length = static_cast<uint64_t>(currentLength + replacement.size() - replacedLength);
        return length <= static_cast<uint32_t>(mValidLength);
    }
    return true;
}

QValidator::State KdTextFilter::validate(QString& input, int&) const {
    // Unchanged text is accepted even if it breaks the rule, as text set before the rule may.
    if (input == mAccepted) {
        return Acceptable;
    }
    // The change is what lies between the common start and the common end.
    const QString& old = mAccepted;
    const qsizetype shorter = std::min(old.size(), input.size());
    qsizetype prefix = 0;
    while (prefix < shorter && old[prefix] == input[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The bound keeps the two ends from overlapping: for "aa" becoming "aaa" the prefix takes 2,
    // the suffix 0, and the replacement is one "a".
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == input[input.size() - 1 - suffix]) {
        ++suffix;
    }
    const QString replacement = input.mid(prefix, input.size() - prefix - suffix);
    return shouldChangeText(old.size(), old.size() - prefix - suffix, replacement) ? Acceptable : Invalid;
}

bool KdTextFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != mField || event->type() != QEvent::InputMethod) {
        return false;
    }
    auto* im = static_cast<QInputMethodEvent*>(event);
    // The event replaces the selection as well as the range it names, so both are subtracted from
    // the length.
    const qsizetype replaced = mField->selectedText().size() + std::max(0, im->replacementLength());
    // Marked text is judged as if already committed, so a composition is stopped while it is being
    // typed.
    const QString replacement = im->commitString() + im->preeditString();
    if (shouldChangeText(mField->text().size(), replaced, replacement)) {
        mComposing = !im->preeditString().isEmpty();
        return false;
    }
    if (mComposing || !im->preeditString().isEmpty()) {
        abandonComposition();
    }
    // Swallows the event, so the field keeps its text.
    return true;
}

void KdTextFilter::abandonComposition() {
    mComposing = false;
    QGuiApplication::inputMethod()->reset();
    // Clears the marked text the field still shows.
    QInputMethodEvent clear;
    // The empty event must reach the field unexamined: in a text already over the limit this
    // filter would swallow it, and the marked text would stay.
    mField->removeEventFilter(this);
    QCoreApplication::sendEvent(mField, &clear);
    mField->installEventFilter(this);
    qx::foundation::NotificationCenter::defaultCenter().post(
        kControlTextDidChangeNotification, qx::foundation::Value::pointer(mField),
        qx::foundation::makeDictionary(
            {{std::string(kFieldEditorKey), qx::foundation::Value::pointer(mField)}}));
}

// Fields.

KD_FTextField::KD_FTextField(QWidget* parent) : QLineEdit(parent), mFilter(new KdTextFilter(this)) {}

KD_FComboBox::KD_FComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // lineEdit() is null until the box is editable, so the order matters.
    mFilter = new KdTextFilter(lineEdit());
}

KdTextField::KdTextField(QWidget* parent) : KD_FTextField(parent) {
    setFrame(false);
    // The text stays inside the frame, also the 2-point one while edited.
    setTextMargins(2, 1, 2, 1);
}

void KdTextField::setFrameColor(std::optional<QColor> colour) {
    mFrameColor = colour;
    update();
}

QColor KdTextField::currentFrameColor() const {
    if (hasFocus()) {
        return QColor::fromRgb(kEditingFrame);
    }
    // Without a colour of its own the frame blends into the window behind it.
    return mFrameColor.value_or(window()->palette().color(QPalette::Window));
}

void KdTextField::paintEvent(QPaintEvent* event) {
    KD_FTextField::paintEvent(event);
    QPainter p(this);
    // While edited the frame is the keyboard focus: 2 points, as every
    // focus stroke of the skin; otherwise the one-point frame.
    const qreal width = hasFocus() ? 2.0 : 1.0;
    p.setPen(QPen(currentFrameColor(), width));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so insetting by half its width keeps the whole stroke
    // inside the widget.
    p.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

void KdTextField::focusInEvent(QFocusEvent* event) {
    KD_FTextField::focusInEvent(event);
    // Frame width and colour both depend on hasFocus(), so a focus change needs a repaint.
    update();
}

void KdTextField::focusOutEvent(QFocusEvent* event) {
    KD_FTextField::focusOutEvent(event);
    update();
}
