// Text fields that refuse what their rule does not allow: a set of refused
// characters and a largest length in UTF-16 units, tested on every change
// the user proposes (typing, pasting, dropping, input-method composition)
// against the whole text it would give. KD_FTextField is the field,
// KD_FComboBox the editable combo box, KdTextField the field with a one-point
// frame that turns orange while it is edited.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QValidator>

#include <optional>
#include <string_view>

// Posted when a composition that broke the rule was abandoned, with the field
// as object and {"NSFieldEditor": the field}.
inline constexpr std::string_view kControlTextDidChangeNotification = "NSControlTextDidChangeNotification";
inline constexpr std::string_view kFieldEditorKey = "NSFieldEditor";

// The rule of one field, attached to its line edit as validator and as
// filter of its input-method events.
class KdTextFilter : public QValidator {
public:
    explicit KdTextFilter(QLineEdit* field);

    // Exactly the characters of `chars` are refused.
    void setInvalidCharsInString(const QString& chars);
    // Every character outside `chars` is refused.
    void setValidCharsInString(const QString& chars);
    bool hasCharacterSet() const { return mChars.has_value(); }
    // 0: no limit.
    void setValidLength(int32_t length) { mValidLength = length; }
    int32_t validLength() const { return mValidLength; }

    bool isRefused(char32_t c) const;
    // Whether a text of `currentLength` units may have `replacedLength` of
    // them replaced by `replacement`. The limit holds with or without a set.
    bool shouldChangeText(qsizetype currentLength, qsizetype replacedLength,
                          const QString& replacement) const;

    State validate(QString& input, int& pos) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void abandonComposition();

    QLineEdit* mField;
    std::optional<QSet<char32_t>> mChars;
    bool mInverted = false; // mChars are the allowed ones
    int32_t mValidLength = 0;
    QString mAccepted; // the text before the change being validated
    bool mComposing = false;
};

class KD_FTextField : public QLineEdit {
public:
    explicit KD_FTextField(QWidget* parent = nullptr);

    void setInvalidCharsInString(const QString& chars) { mFilter->setInvalidCharsInString(chars); }
    void setValidCharsInString(const QString& chars) { mFilter->setValidCharsInString(chars); }
    void setValidLength(int32_t length) { mFilter->setValidLength(length); }
    KdTextFilter* filter() const { return mFilter; }

private:
    KdTextFilter* mFilter;
};

class KD_FComboBox : public QComboBox {
public:
    explicit KD_FComboBox(QWidget* parent = nullptr);

    void setInvalidCharsInString(const QString& chars) { mFilter->setInvalidCharsInString(chars); }
    void setValidCharsInString(const QString& chars) { mFilter->setValidCharsInString(chars); }
    void setValidLength(int32_t length) { mFilter->setValidLength(length); }
    KdTextFilter* filter() const { return mFilter; }

private:
    KdTextFilter* mFilter;
};

class KdTextField : public KD_FTextField {
public:
    explicit KdTextField(QWidget* parent = nullptr);

    // The frame's colour while the field is not edited; none: the window's background.
    std::optional<QColor> frameColor() const { return mFrameColor; }
    void setFrameColor(std::optional<QColor> colour);
    // What the frame shows now.
    QColor currentFrameColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<QColor> mFrameColor;
};
