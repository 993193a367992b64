// Small helpers the window's panels share: the pool and pop-up items, text
// lookup, and the units the window shows lengths in.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ComKelvarDevicesQxT72FTextField;
class ComKelvarDevicesQxT72QXUIController;
class QComboBox;
class QWidget;

namespace qxds {
class CCapPool;
}

namespace qxds::ui {

// Lengths in the pool are in 1/1200 inch.
inline constexpr double kLengthUnitsPerInch = 1200;
inline constexpr double kMillimetresPerInch = 25.4;
// The units of the preference palette's unit pop-up (tag 187).
enum Unit : int { kUnitPixels = 0, kUnitInches = 1, kUnitMillimetres = 2 };

QString Text(std::string_view key);

struct SPopupItem {
    QString title;
    int tag = 0;
    bool enabled = true;
    bool separator = false;
};
// The pop-up of `tag` in `view` gets exactly these items; the last is selected.
void FillPopup(QWidget* view, int tag, const std::vector<SPopupItem>& items);
QComboBox* PopupOf(QWidget* view, int tag);
bool IsPopupItemEnabled(QComboBox* popup, int index);
// The index of the first item with `title`, or -1.
int PopupIndexOfTitle(QComboBox* popup, const QString& title);

// A field whose number costs work: its action runs a second after the last
// keystroke (through the controller) and at once when editing ends.
void ConnectTypedField(ComKelvarDevicesQxT72QXUIController& controller,
                       ComKelvarDevicesQxT72FTextField* field, std::function<void()> action);

// The X resolution, and 300 where the pool has none, so that no length
// is divided by zero.
double XResolution(CCapPool* pool);

// The 66-byte name slot of a string capability as UTF-8, and back.
std::string GetCapName(CCapPool* pool, uint16_t id);
void SetCapName(CCapPool* pool, uint16_t id, std::string_view name);

} // namespace qxds::ui
