// What the palettes' files share: texts, building tagged controls, the
// lists of named entries (user gammas, favourites) with their modal panel,
// and the preferences they keep.
#pragma once

#include "Palettes.h"
#include "foundation/TextFormat.h"
#include "foundation/Value.h"

#include <QPointer>

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;

namespace qxds::ui::kit {

// The item data of a channel pop-up that holds the channel's tone method.
inline constexpr int kMethodRole = Qt::UserRole + 1;

QString Text(std::string_view key);
// The text of key with its placeholders filled, never through printf.
QString Format(std::string_view key, const std::vector<qx::foundation::FormatArgument>& arguments);

// Controls that carry their tag.  A pop-up's items keep their tags as item data.
QComboBox* Popup(QWidget* parent, int tag, const std::vector<std::pair<std::string, int>>& items);
// A two-position choice whose first position means on.
QComboBox* OnFirstSwitch(QWidget* parent, int tag, const char* onKey = "SwitchOn",
                         const char* offKey = "SwitchOff");
QCheckBox* CheckBox(QWidget* parent, int tag, const char* key);
QSlider* Slider(QWidget* parent, int tag, int minimum, int maximum);
QLabel* Label(QWidget* parent, int tag, const QString& text);
QAbstractButton* PushButton(QWidget* parent, int tag, const char* key);
// A radio matrix: one button a row, the group tagged on the holder.
QWidget* RadioMatrix(QWidget* parent, int tag, const std::vector<std::string>& rowKeys);
int MatrixRow(QWidget* view, int tag);
void SetMatrixRow(QWidget* view, int tag, int row);
void SetMatrixEnabled(QWidget* view, int tag, bool enabled);
QButtonGroup* MatrixGroup(QWidget* matrix);

// A titled group (a box) holding rows of a label and a control.
QWidget* Group(QWidget* parent, const char* titleKey, QBoxLayout** rows);
void Row(QBoxLayout* rows, const char* labelKey, QWidget* control);

// Runs after any user change of the control tagged tag under view.
void OnChange(QWidget* view, int tag, const std::function<void()>& action);

// SetItemIntValue without the control's signals: a value the window puts
// is no change of the user's.
void Put(QWidget* view, int tag, int value);

// The preferences' dictionary entry key; null when missing.
qx::foundation::Value StoredValue(const char* key);
bool StoredFlag(const char* key);
void StoreValue(const char* key, const qx::foundation::Value& value);
void RemoveStored(const char* key);

// A name as the lists keep it: trimmed and cut to 32 characters.
QString TrimmedName(const QString& text);

// The text of a slot of the name capabilities.
QString NameOf(const uint8_t* slot);

} // namespace qxds::ui::kit

// A list of named entries in the preferences (the user gammas, the
// favourites) and the modal panel that adds, overwrites and deletes them.
struct qxds::ui::CPaletteSet::NamedList {
    std::string prefsKey;
    int fieldTag = 0, addTag = 0, deleteTag = 0, tableTag = 0;
    std::string titleKey, stemKey;
    std::vector<std::string> reservedKeys;
    std::string notUsedMessage, notUsedInfo, existsMessage, existsInfo, removeMessage;
    // A new entry of the present settings under name.
    std::function<qx::foundation::DictionaryRef(const QString&)> makeEntry;
    // Whether a stored entry is whole; a broken one is left out with a line
    // on the standard error, and stays in the file.
    std::function<bool(const qx::foundation::Dictionary&)> wellFormed;
    // Whether a whole entry is offered (a favourite of this record version).
    std::function<bool(const qx::foundation::Dictionary&)> takesPart;

    QPointer<QWidget> panel;
    // The working list while the panel runs, and the stored entries it does
    // not show, written back as they were.
    std::vector<qx::foundation::Value> items;
    std::vector<qx::foundation::Value> aside;
    QString remembered;

    // The keys of a list: the field's tag and the three after it (add,
    // delete, table); the texts "<stem>Name", "<stem>NotUsed Message",
    // "<stem>AlreadyExistence Message", "Remove<stem>Message" and their infos.
    void setUp(std::string key, int firstTag, const std::string& stem, std::vector<std::string> reserved);
    static QString nameOf(const qx::foundation::Value& entry);
    // The stored entries that are offered, in file order; the others into aside.
    std::vector<qx::foundation::Value> stored(std::vector<qx::foundation::Value>* aside) const;
    // Index of the entry named name; 1000 for a reserved title; -1 otherwise.
    int contains(const QString& name) const;
    QString untitled() const;
    void build(const QString& title);
    void reload();
    void sync();
    void selectionChanged();
    void change(CPaletteSet& set, int tag);
    // The modal code (1 OK) and, after OK, the entry to select.
    int run(CPaletteSet& set, QString* name);
};
