// A text field that refuses characters outside its set and text beyond its
// length, as the user types or pastes.
#pragma once

#include <QLineEdit>
#include <QSet>

#include <functional>

#include <optional>

class ComKelvarDevicesQxT72FTextField : public QLineEdit {
public:
    explicit ComKelvarDevicesQxT72FTextField(QWidget* parent = nullptr);

    // The characters of chars become the invalid ones (replacing any earlier set).
    void setInvalidCharsInString(const QString& chars);
    // Every character except those of chars becomes invalid.
    void setValidCharsInString(const QString& chars);
    // 0: no limit.
    void setValidLength(int length);

    // Whether replacing `replacedLength` characters of `current` by
    // `replacement` is allowed.
    bool shouldChangeText(const QString& current, int replacedLength, const QString& replacement) const;

    // The action that runs once typing pauses (the window's controller
    // schedules it); none for a field without one.
    void setAction(std::function<void()> action) { mAction = std::move(action); }
    const std::function<void()>& action() const { return mAction; }

private:
    bool isInvalid(QChar c) const;

    std::optional<QSet<QChar>> mListedChars; // nullopt = no restriction
    bool mListedAreValid = false;
    int mValidLength = 0;
    std::function<void()> mAction;
};
