/*
 * Builds and reads the tagged controls that palettes are made of, and runs the modal panel that
 * edits a list of named entries kept in the preferences. Controls are found again by tag under a
 * view, so they must exist before they are wired or filled. A list is set up first, then built and
 * wired by wireNamedList, then shown by run. While the panel is open, its buttons change a working
 * copy in memory. Only an exit with code 1 writes that copy back, so cancelling drops the edits.
 */
#include "PaletteKit.h"

#include "DataSourcePreferences.h"
#include "LocalizedStrings.h"
#include "TagAccess.h"
#include "foundation/Utf8.h"
#include "twain/NameSlot.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>

using qx::foundation::Value;

namespace qxds::ui::kit {

QString Text(std::string_view key) {
    return QString::fromStdString(qxds::LocalizedString(key));
}

QString Format(std::string_view key, const std::vector<qx::foundation::FormatArgument>& arguments) {
    return QString::fromStdString(qx::foundation::FormatText(qxds::LocalizedString(key), arguments));
}

QComboBox* Popup(QWidget* parent, int tag, const std::vector<std::pair<std::string, int>>& items) {
    auto* popup = new QComboBox(parent);
    qx::ui::setTag(popup, tag);
    // The value travels as item data, not as the row, so item numbers need not start at 0 or be
    // consecutive. An empty list gives a pop-up to be filled later.
    for (const auto& [key, itemTag] : items)
        popup->addItem(Text(key), itemTag);
    return popup;
}

QComboBox* OnFirstSwitch(QWidget* parent, int tag, const char* onKey, const char* offKey) {
    return Popup(parent, tag, {{onKey, 0}, {offKey, 1}});
}

QCheckBox* CheckBox(QWidget* parent, int tag, const char* key) {
    auto* box = new QCheckBox(Text(key), parent);
    qx::ui::setTag(box, tag);
    return box;
}

QSlider* Slider(QWidget* parent, int tag, int minimum, int maximum) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setMinimumWidth(90);
    qx::ui::setTag(slider, tag);
    return slider;
}

QLabel* Label(QWidget* parent, int tag, const QString& text) {
    auto* label = new QLabel(text, parent);
    qx::ui::setTag(label, tag);
    return label;
}

QAbstractButton* PushButton(QWidget* parent, int tag, const char* key) {
    auto* button = new QPushButton(Text(key), parent);
    // In a QDialog a push button is auto-default and could be pressed by Return typed in a field;
    // this turns that off.
    button->setAutoDefault(false);
    qx::ui::setTag(button, tag);
    return button;
}

QWidget* RadioMatrix(QWidget* parent, int tag, const std::vector<std::string>& rowKeys) {
    auto* holder = new QWidget(parent);
    qx::ui::setTag(holder, tag);
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(holder);
    // MatrixGroup finds the group by this name, so the two strings must stay equal.
    group->setObjectName("matrix");
    int row = 0;
    for (const std::string& key : rowKeys) {
        auto* radio = new QRadioButton(Text(key), holder);
        // The button's id is its row, counted from 0; MatrixRow and SetMatrixRow depend on that.
        group->addButton(radio, row++);
        rows->addWidget(radio);
    }
    return holder;
}

QButtonGroup* MatrixGroup(QWidget* matrix) {
    // Gives null both for a missing widget and for one that holds no matrix, which lets OnChange
    // try it on any item.
    return matrix != nullptr ? matrix->findChild<QButtonGroup*>("matrix") : nullptr;
}

int MatrixRow(QWidget* view, int tag) {
    QButtonGroup* group = MatrixGroup(qx::ui::itemInViewFromTag(view, tag));
    // -1 means either that there is no matrix or that no button is checked.
    return group != nullptr ? group->checkedId() : -1;
}

void SetMatrixRow(QWidget* view, int tag, int row) {
    if (QButtonGroup* group = MatrixGroup(qx::ui::itemInViewFromTag(view, tag))) {
        // A row outside the matrix has no button, and the present choice stays. Checking a button
        // from code does not emit idClicked, so no OnChange action runs.
        if (QAbstractButton* button = group->button(row))
            button->setChecked(true);
    }
}

void SetMatrixEnabled(QWidget* view, int tag, bool enabled) {
    if (QWidget* matrix = qx::ui::itemInViewFromTag(view, tag))
        matrix->setEnabled(enabled);
}

// Points rows at the new box's layout, so a caller can reuse one variable for group after group.
QWidget* Group(QWidget* parent, const char* titleKey, QBoxLayout** rows) {
    auto* box = new QGroupBox(titleKey != nullptr ? Text(titleKey) : QString(), parent);
    *rows = new QVBoxLayout(box);
    return box;
}

void Row(QBoxLayout* rows, const char* labelKey, QWidget* control) {
    auto* line = new QHBoxLayout;
    if (labelKey != nullptr) {
        // Made without a parent: once the line joins the layout of a box, Qt hands the label to
        // that box. The buddy lets a mnemonic in the label move the focus to the control.
        auto* label = new QLabel(Text(labelKey));
        label->setBuddy(control);
        line->addWidget(label);
    }
    line->addWidget(control, 1);
    rows->addLayout(line);
}

// Picks the signal by the control's class. The item itself is the connection's context, so the
// action is dropped when the control is destroyed. A missing item fails each cast and nothing is
// wired.
void OnChange(QWidget* view, int tag, const std::function<void()>& action) {
    QWidget* item = qx::ui::itemInViewFromTag(view, tag);
    if (auto* popup = qobject_cast<QComboBox*>(item))
        QObject::connect(popup, &QComboBox::activated, popup, [action](int) { action(); });
    else if (auto* box = qobject_cast<QCheckBox*>(item))
        QObject::connect(box, &QCheckBox::clicked, box, [action](bool) { action(); });
    else if (auto* slider = qobject_cast<QSlider*>(item))
        QObject::connect(slider, &QSlider::valueChanged, slider, [action](int) { action(); });
    else if (auto* spin = qobject_cast<QSpinBox*>(item))
        QObject::connect(spin, &QSpinBox::editingFinished, spin, action);
    else if (auto* field = qobject_cast<QLineEdit*>(item))
        QObject::connect(field, &QLineEdit::editingFinished, field, action);
    else if (auto* button = qobject_cast<QAbstractButton*>(item))
        QObject::connect(button, &QAbstractButton::clicked, button, [action](bool) { action(); });
    else if (QButtonGroup* group = MatrixGroup(item))
        QObject::connect(group, &QButtonGroup::idClicked, group, [action](int) { action(); });
}

void Put(QWidget* view, int tag, int value) {
    QWidget* item = qx::ui::itemInViewFromTag(view, tag);
    // Holds until the end of the function, so it must be declared before the value is set.
    // QSignalBlocker accepts a null item.
    const QSignalBlocker quiet(item);
    SetItemIntValue(view, tag, value);
}

Value StoredValue(const char* key) {
    const std::optional<qx::foundation::PropertyList> prefs = qxds::GetDataSourcePreference();
    return prefs ? prefs->Get(key) : Value();
}

bool StoredFlag(const char* key) {
    const Value v = StoredValue(key);
    // A value that is not a number reads as false, and so does a missing key.
    return v.isNumber() && v.boolValue();
}

void StoreValue(const char* key, const Value& value) {
    // A failed write is reported on the standard error only; the caller gets no result and carries
    // on.
    if (!qxds::UpdateDataSourcePreference([&](qx::foundation::PropertyList& p) { p.Set(key, value); }))
        std::fprintf(stderr, "qxds: the preferences file could not take \"%s\"\n", key);
}

void RemoveStored(const char* key) {
    // Without a file there is nothing to take out.
    if (!qxds::GetDataSourcePreference())
        return;
    qxds::UpdateDataSourcePreference([&](qx::foundation::PropertyList& p) { p.Remove(key); });
}

QString TrimmedName(const QString& text) {
    // Trimming comes before the cut, so leading blanks do not use up the characters allowed.
    return text.trimmed().left(static_cast<int>(qx::twain::kNameSlotCharacters));
}

QString NameOf(const uint8_t* slot) {
    return QString::fromStdString(qx::twain::NameFromSlot(slot));
}

} // namespace qxds::ui::kit

// --- lists of named entries ----------------------------------------------------------------

namespace qxds::ui {

using namespace kit;
using Entry = CPaletteSet::NamedList;

// Must run before build and wireNamedList, which use these tags and texts. The panel's OK and
// Cancel carry tags 1 and 2, so the four tags from firstTag on must not include them.
void Entry::setUp(std::string key, int firstTag, const std::string& stem, std::vector<std::string> reserved) {
    prefsKey = std::move(key);
    fieldTag = firstTag;
    addTag = firstTag + 1;
    deleteTag = firstTag + 2;
    tableTag = firstTag + 3;
    stemKey = stem + "Name";
    reservedKeys = std::move(reserved);
    notUsedMessage = stem + "NotUsed Message";
    notUsedInfo = stem + "NotUsed Info";
    existsMessage = stem + "AlreadyExistence Message";
    existsInfo = stem + "AlreadyExistence Info";
    removeMessage = "Remove" + stem + "Message";
}

QWidget* CPaletteSet::wireNamedList(NamedList& list, const char* titleKey) {
    // Creates the panel and its buttons, which the OnChange calls below look up by tag.
    list.build(Text(titleKey));
    QWidget* panel = list.panel;
    // The list is captured by reference, so it must stay at its address for as long as the panel
    // can be used.
    for (int tag : {list.addTag, list.deleteTag})
        OnChange(panel, tag, [this, &list, tag] { list.change(*this, tag); });
    // The button's tag becomes the panel's exit code, which run compares with 1.
    for (int tag : {1, 2})
        OnChange(panel, tag, [this, panel, tag] { exitPanel(panel, tag); });
    return panel;
}

QString Entry::nameOf(const Value& entry) {
    const Value name = qx::foundation::lookup(entry.dictionary(), "Name");
    // An entry whose name is missing or is not text gives an empty string.
    return name.string() != nullptr ? QString::fromStdString(*name.string()) : QString();
}

std::vector<Value> Entry::stored(std::vector<Value>* setAside) const {
    std::vector<Value> taking;
    const Value list = StoredValue(prefsKey.c_str());
    // A missing list, or a value that is not an array, counts as an empty list.
    if (!list.isArray())
        return taking;
    for (const Value& entry : *list.array()) {
        const qx::foundation::DictionaryRef d = entry.dictionary();
        // The null test comes first because wellFormed gets the dictionary itself. An unset
        // wellFormed or takesPart accepts the entry.
        const bool whole = d != nullptr && qx::foundation::lookup(d, "Name").string() != nullptr &&
                           (!wellFormed || wellFormed(*d));
        if (!whole) {
            std::fprintf(stderr, "qxds: a damaged entry of \"%s\" is left out\n", prefsKey.c_str());
        } else if (!takesPart || takesPart(*d)) {
            taking.push_back(entry);
            continue;
        }
        // Reached by damaged entries and by whole ones that takesPart refuses; only the damaged
        // ones are reported.
        if (setAside != nullptr)
            setAside->push_back(entry);
    }
    return taking;
}

int Entry::contains(const QString& name) const {
    // Entries are searched before the reserved titles, so an entry that already bears such a title
    // still gives its own index. Names must match exactly, including case.
    for (size_t i = 0; i < items.size(); ++i) {
        if (nameOf(items[i]) == name)
            return static_cast<int>(i);
    }
    for (const std::string& key : reservedKeys) {
        if (Text(key) == name)
            return 1000;
    }
    return -1;
}

// Proposes a name that is not in use: the bare stem if it is free, then stem-2, stem-3 and so on.
// Reserved titles count as used.
QString Entry::untitled() const {
    const QString stem = Text(stemKey);
    if (contains(stem) == -1)
        return stem;
    for (int n = 2;; ++n) {
        const QString name = QString::fromStdString(
            qx::foundation::FormatText("%@-%d", {stem.toStdString(), static_cast<int64_t>(n)}));
        if (contains(name) == -1)
            return name;
    }
}

void Entry::build(const QString& title) {
    // A top-level window whose hints ask for a title bar but no close button, which leaves OK and
    // Cancel as the ways out.
    auto* window = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* field = new QLineEdit(window);
    field->setMaxLength(static_cast<int>(qx::twain::kNameSlotCharacters));
    qx::ui::setTag(field, fieldTag);
    auto* line = new QHBoxLayout;
    line->addWidget(field, 1);
    line->addWidget(PushButton(window, addTag, "NamedListAdd"));
    line->addWidget(PushButton(window, deleteTag, "NamedListDelete"));
    layout->addLayout(line);
    auto* table = new QListWidget(window);
    table->setMinimumSize(300, 180);
    qx::ui::setTag(table, tableTag);
    layout->addWidget(table);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PushButton(window, 2, "Cancel"));
    auto* ok = PushButton(window, 1, "OK");
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    panel = window;
    // textEdited fires for the user's typing but not for setText, so methods that fill the field
    // call sync themselves.
    QObject::connect(field, &QLineEdit::textEdited, window, [this](const QString&) { sync(); });
    QObject::connect(table, &QListWidget::itemSelectionChanged, window, [this] { selectionChanged(); });
}

void Entry::reload() {
    auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, tableTag));
    // Without this, clearing the table could run selectionChanged while the rows and the items
    // disagree.
    const QSignalBlocker quiet(table);
    table->clear();
    // Row i shows items[i]; selectionChanged and the delete branch use the row as an index, so the
    // table must not be sorted on its own.
    for (const Value& entry : items)
        table->addItem(nameOf(entry));
    table->clearSelection();
    table->setCurrentRow(-1);
}

// Enables add and delete only; OK is left to run and change. At 50 entries add is off, even for a
// name that would overwrite one.
void Entry::sync() {
    auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, tableTag));
    auto* field = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, fieldTag));
    const bool named = !TrimmedName(field->text()).isEmpty();
    qx::ui::itemInViewFromTag(panel, addTag)->setEnabled(named && items.size() < 50);
    qx::ui::itemInViewFromTag(panel, deleteTag)->setEnabled(!table->selectedItems().isEmpty());
}

void Entry::selectionChanged() {
    auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, tableTag));
    const int row = table->currentRow();
    // The current row can outlive the selection, so both are tested. The name goes into the field
    // only while the panel is visible.
    if (!table->selectedItems().isEmpty() && row >= 0 && row < static_cast<int>(items.size()) &&
        panel->isVisible())
        qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, fieldTag))->setText(nameOf(items[row]));
    sync();
}

// Handles add and delete on the working list. Each early return leaves the list, the field and the
// OK button as they were.
void Entry::change(CPaletteSet& set, int tag) {
    auto* field = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, fieldTag));
    auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, tableTag));
    const QString name = TrimmedName(field->text());
    if (tag == addTag) {
        if (name.isEmpty() || items.size() >= 50)
            return;
        const int at = contains(name);
        // Must be tested before the overwrite case below, which would take 1000 for an index.
        if (at == 1000) {
            SAlert alert;
            alert.message = Format(notUsedMessage, {name.toStdString()});
            alert.info = Text(notUsedInfo);
            alert.buttons = {Text("OK")};
            set.runAlert(alert);
            return;
        }
        if (at >= 0) {
            SAlert alert;
            alert.message = Format(existsMessage, {name.toStdString()});
            alert.info = Text(existsInfo);
            alert.buttons = {Text("OK"), Text("Cancel")};
            alert.returnKey = 1;
            // Overwriting needs an answer of 1; any other keeps the old entry.
            if (set.runAlert(alert) != 1)
                return;
        }
        // Called once the name is settled, so a refused name builds no entry. makeEntry has to be
        // set: calling an empty std::function throws.
        const Value entry(makeEntry(name));
        if (at >= 0)
            items[static_cast<size_t>(at)] = entry;
        else
            items.push_back(entry);
        // The last name added or overwritten is the one run offers for selection.
        remembered = name;
    } else if (tag == deleteTag) {
        const int row = table->currentRow();
        if (table->selectedItems().isEmpty() || row < 0 || row >= static_cast<int>(items.size()))
            return;
        SAlert alert;
        alert.message = Format(removeMessage, {nameOf(items[row]).toStdString()});
        alert.buttons = {Text("OK"), Text("Cancel")};
        if (set.runAlert(alert) != 1)
            return;
        // remembered is not cleared here even if it names this entry; run looks it up again before
        // using it.
        items.erase(items.begin() + row);
    } else {
        return;
    }
    // The table is rebuilt first, then the field gets a proposal that takes the changed list into
    // account.
    reload();
    field->setText(untitled());
    field->setFocus();
    sync();
    // run disables OK at the start, so it becomes available with the first add or delete that goes
    // through.
    qx::ui::itemInViewFromTag(panel, 1)->setEnabled(true);
}

// Holds one session from loading to saving and blocks while the panel is open.
int Entry::run(CPaletteSet& set, QString* name) {
    // stored appends to aside, so entries of an earlier session must be gone first.
    aside.clear();
    items = stored(&aside);
    reload();
    qx::ui::itemInViewFromTag(panel, 1)->setEnabled(false);
    auto* field = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, fieldTag));
    // The proposal needs the items loaded above to see which names are taken.
    field->setText(untitled());
    remembered.clear();
    sync();
    field->setFocus();
    const int code = set.runPanel(panel, set.mainWindow());
    if (name != nullptr)
        *name = QString();
    if (code == 1) {
        // The entry may have been deleted after it was added, so its name is passed on only if it
        // is still found.
        if (!remembered.isEmpty() && contains(remembered) != -1 && name != nullptr)
            *name = remembered;
        // Entries the panel did not show stay in the file.
        qx::foundation::ArrayRef list = qx::foundation::makeArray(items);
        // The entries set aside go behind the shown ones: a file holding A, x, B with x set aside
        // is written as A, B, x.
        list->insert(list->end(), aside.begin(), aside.end());
        StoreValue(prefsKey.c_str(), Value(list));
    }
    // The working copies live only as long as the panel; the next run reads the preferences again.
    items.clear();
    aside.clear();
    return code;
}

} // namespace qxds::ui
