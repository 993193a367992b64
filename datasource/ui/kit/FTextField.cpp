/*
 * Puts a validator on a line edit so that each proposed text is judged as one replacement within
 * the text before it. ChangeFilter works out the replaced range and asks shouldChangeText, which
 * applies the character list and the length limit. mLast has to follow textChanged, because the
 * comparison needs the text from before the edit.
 */
#include "FTextField.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QValidator>

namespace {

// Sees each edit as the replacement of one range: the text the field holds
// and the text it would hold share a head and a tail.
class ChangeFilter : public QValidator {
public:
    explicit ChangeFilter(ComKelvarDevicesQxT72FTextField* field) : QValidator(field), mField(field) {
        // The field's own text already holds the change when it asks.
        QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { mLast = text; });
    }

    State validate(QString& proposed, int&) const override {
        const QString& current = mLast;
        qsizetype head = 0;
        const qsizetype shorter = std::min(current.size(), proposed.size());
        while (head < shorter && current[head] == proposed[head])
            ++head;
        qsizetype tail = 0;
        // The tail stops short of the head, or repeated characters would count twice: "aa" to
        // "aaa" has head 2 and tail 0, so 0 characters are replaced by "a".
        while (tail < shorter - head &&
               current[current.size() - 1 - tail] == proposed[proposed.size() - 1 - tail])
            ++tail;
        // From "abcd" to "abXd", head is 2 and tail is 1, so 4 - 2 - 1 = 1 character is replaced
        // by "X".
        const int replaced = static_cast<int>(current.size() - head - tail);
        const QString replacement = proposed.mid(head, proposed.size() - head - tail);
        if (mField->shouldChangeText(current, replaced, replacement))
            return Acceptable;
        // Text still being composed goes with the refused change.
        if (QInputMethod* input = QGuiApplication::inputMethod())
            input->reset();
        return Invalid;
    }

private:
    ComKelvarDevicesQxT72FTextField* mField;
    QString mLast;
};

} // namespace

ComKelvarDevicesQxT72FTextField::ComKelvarDevicesQxT72FTextField(QWidget* parent) : QLineEdit(parent) {
    setValidator(new ChangeFilter(this));
}

void ComKelvarDevicesQxT72FTextField::setInvalidCharsInString(const QString& chars) {
    mListedChars = QSet<QChar>(chars.begin(), chars.end());
    mListedAreValid = false;
}

void ComKelvarDevicesQxT72FTextField::setValidCharsInString(const QString& chars) {
    mListedChars = QSet<QChar>(chars.begin(), chars.end());
    mListedAreValid = true;
}

void ComKelvarDevicesQxT72FTextField::setValidLength(int length) {
    mValidLength = std::max(0, length);
}

bool ComKelvarDevicesQxT72FTextField::isInvalid(QChar c) const {
    // The flag flips the test: a listed character is invalid while the flag is false, an unlisted
    // one while it is true.
    return mListedChars && mListedChars->contains(c) != mListedAreValid;
}

bool ComKelvarDevicesQxT72FTextField::shouldChangeText(const QString& current, int replacedLength,
                                                       const QString& replacement) const {
    if (!mListedChars)
        return true;
    // Only incoming characters are tested, and one invalid character refuses the whole paste.
    for (QChar c : replacement) {
        if (isInvalid(c))
            return false;
    }
    if (mValidLength == 0)
        return true;
    // With 8 characters, replacing 3 by 5 gives 8 + 5 - 3 = 10, which a limit of 10 still allows.
    const qsizetype length = current.size() + replacement.size() - replacedLength;
    return length >= 0 && length <= mValidLength;
}
