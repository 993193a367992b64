// The pieces the settings sheets share: tagged labels, check boxes and
// buttons in the kit's look, the width a text needs, and showing a sheet
// modally over its parent and closing it again.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

class KdButton;
class KdWindow;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace pgw::sheet {

// Measures every sheet keeps: the margin, a check box's or radio's square
// and the gap before its title, and the buttons.
inline constexpr int kMargin = 20;
inline constexpr int kBoxChrome = 24;
inline constexpr int kButtonWidth = 96;
inline constexpr int kButtonHeight = 28;
// What a number field accepts.
inline constexpr const char* kDigitChars = "1234567890";

QString text(const char* key);
QLabel* label(QWidget* parent, int tag, const QString& text, const QRect& frame);
QCheckBox* checkBox(QWidget* parent, int tag, const QString& title, const QRect& frame);
QRadioButton* radio(QWidget* parent, int tag, const QString& title, const QRect& frame);
// OK answers Return, Cancel Escape.
KdButton* button(QWidget* parent, int tag, const QString& title, const QRect& frame, bool isDefault);
// The width of the control's own text in its font.
int textWidth(const QWidget* control);
// A field's text as an integer; 0 when it is none.
int32_t intValue(const QLineEdit* field);
// Widens `window` to `needed` (rounded up), never narrows it.
void widenTo(QWidget* window, double needed);

// Centres `sheet` over `parent` and shows it modally there with a fade;
// with `reactivateParent` the parent is made key and brought to the front
// once the sheet has closed.
void open(QWidget* sheet, KdWindow* parent, bool reactivateParent);
void close(QWidget* sheet);

} // namespace pgw::sheet
