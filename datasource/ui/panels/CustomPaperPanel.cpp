/*
 * Runs the modal dialog in which the user keeps a list of named paper sizes. open copies the
 * stored papers into mTemporaryData, the buttons change only that copy, and finish writes it to
 * the preferences when the dialog ended with OK. Controls are looked up by tag, and
 * changeCustomPaper handles the fields, the unit pop-up, Add and Delete alike. Each size field
 * carries its length as a property, and its text is merely drawn from that in the chosen unit. A
 * run must go open, exec, finish, since finish drops the working copy the other methods rely on.
 */
#include "CustomPaperPanel.h"

#include "AccessFunctions.h"
#include "AreaSelection.h"
#include "BasicSettings.h"
#include "DataSourcePreferences.h"
#include "FTextField.h"
#include "LocalizedStrings.h"
#include "PanelControls.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"
#include "twain/CustomCapabilities.h"
#include "ui/ViewTag.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace custom = qx::twain::custom;
using qx::foundation::ArrayRef;
using qx::foundation::DictionaryRef;
using qx::foundation::Value;

namespace qxds::ui {

namespace {

constexpr const char* kCustomPapersKey = "CustomPapers";
// A size field keeps its length in 1/1200 inch beside the text it shows.
constexpr const char* kLengthProperty = "qxdsLength";
// The name of the paper last added or replaced.
constexpr const char* kAddedNameProperty = "qxdsAddedName";
// The answer of containsOriginalPaperNames: for the pop-up's own items.
constexpr int kMenuItemName = 1000;

struct SBehaviour {
    const char* chars;
    int length;
};
// What may be typed in a size field for each unit; pixels are whole numbers, so they take no
// separator. The default is millimetres, whose texts are longer: 11.69 inches fills five
// characters, the same length as 296.93 mm needs six.
SBehaviour SizeBehaviourOf(int unit) {
    switch (unit) {
    case kUnitPixels:
        return {"0123456789", 5};
    case kUnitInches:
        return {"0123456789.,", 5};
    default:
        return {"0123456789.,", 7};
    }
}

// A row without a text name gives an empty string, so callers can compare and show the result
// without a check.
QString PaperName(const Value& row) {
    const Value name = qx::foundation::lookup(row.dictionary(), "Name");
    return name.isString() ? QString::fromStdString(*name.string()) : QString();
}

// A paper of the file as the dialog can show it: a name and two sizes.
bool IsWellFormed(const Value& row) {
    // Infinite and undefined sizes are refused too, because drawCustomPaperSize later turns the
    // length into an integer.
    const DictionaryRef entry = row.dictionary();
    const Value w = qx::foundation::lookup(entry, "Width"), h = qx::foundation::lookup(entry, "Height");
    return entry && qx::foundation::lookup(entry, "Name").isString() && w.isNumber() && h.isNumber() &&
           std::isfinite(w.doubleValue()) && std::isfinite(h.doubleValue());
}

QString Formatted(std::string_view key, const QString& name) {
    return QString::fromStdString(qx::foundation::FormatText(qxds::LocalizedString(key), name.toStdString()));
}

} // namespace

// Deleting null does nothing, so this also holds when the dialog was never opened.
CustomPaperPanel::~CustomPaperPanel() {
    delete mPanel.data();
}

// Called by open while there is no dialog; the same widgets then serve later runs, so whatever
// belongs to a single run has to be reset in open. The widgets are owned by the dialog through
// their parent or layout.
void CustomPaperPanel::build() {
    auto* panel = new QDialog(c.mainWindow());
    panel->setObjectName("QXUICustomPaperPanel");
    panel->setWindowTitle(Text("CustomPaperTitle"));
    panel->setPalette(c.mainWindow()->palette());
    auto* layout = new QVBoxLayout(panel);
    auto* list = new QListWidget(panel);
    qx::ui::setTag(list, kTagPaperList);
    list->setMinimumHeight(160);
    layout->addWidget(list);
    auto* form = new QFormLayout;
    auto* name = new ComKelvarDevicesQxT72FTextField(panel);
    qx::ui::setTag(name, kTagPaperName);
    form->addRow(Text("CustomPaperName"), name);
    auto* sizes = new QHBoxLayout;
    for (int tag : {int{kTagPaperWidth}, int{kTagPaperHeight}}) {
        auto* field = new ComKelvarDevicesQxT72FTextField(panel);
        qx::ui::setTag(field, tag);
        field->setMaximumWidth(90);
        ConnectTypedField(c, field, [this, field] { changeCustomPaper(field); });
        sizes->addWidget(field);
        if (tag == kTagPaperWidth)
            sizes->addWidget(new QLabel(QStringLiteral("×"), panel));
    }
    auto* unit = new QComboBox(panel);
    qx::ui::setTag(unit, kTagPaperUnit);
    for (const char* key : {"Unit Pixels", "Unit Inches", "Unit Millimetres"})
        unit->addItem(Text(key));
    // The activated signal comes only from a choice by the user, so open can set the unit without
    // running changeCustomPaper.
    QObject::connect(unit, &QComboBox::activated, [this, unit] { changeCustomPaper(unit); });
    sizes->addWidget(unit);
    form->addRow(Text("CustomPaperSize"), sizes);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    const struct {
        int tag;
        const char* key;
    } kButtons[] = {{kTagPaperAdd, "CustomPaperAdd"},
                    {kTagPaperDelete, "CustomPaperDelete"},
                    {kTagPaperCancel, "Cancel"},
                    {kTagPaperOk, "OK"}};
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(Text(b.key), panel);
        qx::ui::setTag(button, b.tag);
        // Without this a push button in a dialog becomes the default when it has the focus, and
        // Return would press Add or Delete instead of OK.
        button->setAutoDefault(false);
        button->setDefault(b.tag == kTagPaperOk);
        if (b.tag == kTagPaperCancel)
            buttons->addStretch();
        buttons->addWidget(button);
        // OK and Cancel end the dialog; the other two edit the working list and leave it open.
        const bool closes = b.tag == kTagPaperOk || b.tag == kTagPaperCancel;
        QObject::connect(button, &QPushButton::clicked, [this, button, closes] {
            if (closes)
                exitPaperEditPanel(button);
            else
                changeCustomPaper(button);
        });
    }
    layout->addLayout(buttons);
    // This signal also comes when code sets the name, so the Add button follows a proposed name as
    // well as a typed one.
    QObject::connect(name, &QLineEdit::textChanged, [this] { syncCustomPaperUI(); });
    QObject::connect(list, &QListWidget::itemSelectionChanged,
                     [this] { customPaperTableViewSelectionDidChange(); });
    mPanel = panel;
}

// Only the starting unit of a run: once the dialog is open, its methods read the unit from the
// pop-up.
int CustomPaperPanel::unit() const {
    return c.areaSelection().unit();
}

// Both the width and the height field convert pixels with this one value.
double CustomPaperPanel::resolution() const {
    return XResolution(c.settings());
}

// --- a run --------------------------------------------------------------------------------

int CustomPaperPanel::runModalPaperEditPanel(std::optional<std::string>* name) {
    // The result of exec is the tag of the button that closed the dialog, passed on by
    // exitPaperEditPanel. The name comes out empty unless a paper was added or replaced and then
    // kept with OK.
    open();
    const int code = mPanel->exec();
    const std::optional<std::string> chosen = finish(code);
    if (name != nullptr)
        *name = chosen;
    return code;
}

void CustomPaperPanel::open() {
    if (!mPanel)
        build();
    CCapPool* pool = c.settings();
    // Each run starts from a fresh copy, so Cancel needs no undoing. Rows the dialog cannot show
    // are left out of the copy, and therefore also out of the list that OK writes.
    mTemporaryData = qx::foundation::makeArray();
    if (const std::optional<qx::foundation::PropertyList> prefs = GetDataSourcePreference())
        if (const ArrayRef stored = prefs->Get(kCustomPapersKey).array())
            for (const Value& row : *stored)
                if (IsWellFormed(row))
                    mTemporaryData->emplace_back(qx::foundation::makeDictionary(*row.dictionary()));

    // The fields start with the largest physical size, or 0 without a pool, unless the current
    // paper below supplies a size of its own.
    double width = pool != nullptr ? GetCapFloatValue(pool, ICAP_PHYSICALWIDTH) : 0;
    double height = pool != nullptr ? GetCapFloatValue(pool, ICAP_PHYSICALHEIGHT) : 0;
    const int32_t paper =
        pool != nullptr ? GetCapSIntValue(pool, custom::CCAP_KDIM_PAPERSIZE) : kPaperMaxSize;
    std::optional<QSizeF> start;
    if (paper == kPaperCustom) {
        const QString stored = QString::fromStdString(GetCapName(pool, custom::CCAP_KDIM_CUSTOMPAGESIZENAME));
        // The stored name may belong to a paper that is no longer in the list; the physical size
        // then stays.
        if (const int index = containsCustomPaperNames(stored); index >= 0 && !stored.isEmpty()) {
            const DictionaryRef entry = (*mTemporaryData)[static_cast<size_t>(index)].dictionary();
            start = QSizeF(qx::foundation::lookup(entry, "Width").doubleValue(),
                           qx::foundation::lookup(entry, "Height").doubleValue());
        }
    } else if (paper >= 0) {
        // Looked up by its id, as the pop-up and the scan area do.
        start = c.basicSettings().originalPaperSize(paper);
    }
    if (start) {
        width = start->width();
        height = start->height();
    }
    reloadList();
    if (auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperList)))
        list->clearSelection();
    // There is nothing to save yet. afterListChange enables OK after the first change to the list.
    SetItemEnabled(mPanel, kTagPaperOk, false);
    // The range matches the three entries of the pop-up. The unit has to be set before the next
    // two calls, as both read it back from the pop-up.
    SetItemIntValue(mPanel, kTagPaperUnit, std::clamp(unit(), 0, 2));
    setPaperSizeEditTextBehavior();
    setCustomPaperSize(width, height);
    auto* name =
        dynamic_cast<ComKelvarDevicesQxT72FTextField*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperName));
    if (name != nullptr) {
        name->setInvalidCharsInString(QString());
        name->setValidLength(kMaxPaperNameLength);
        name->setText(untitledPaperName());
        // The dialog is reused, so a name left from an earlier run has to go, or finish could
        // report it as chosen in this one.
        name->setProperty(kAddedNameProperty, QVariant());
        name->setFocus();
    }
    syncCustomPaperUI();
}

// Ends the run for any code. Only OK writes the papers; for other codes the copy is dropped and no
// name is returned.
std::optional<std::string> CustomPaperPanel::finish(int code) {
    std::optional<std::string> chosen;
    if (code == kTagPaperOk && mTemporaryData) {
        const ArrayRef papers = mTemporaryData;
        // Read again just before the write: the source writes this file too.
        UpdateDataSourcePreference(
            [&papers](qx::foundation::PropertyList& prefs) { prefs.Set(kCustomPapersKey, Value(papers)); });
        QWidget* name = qx::ui::itemInViewFromTag(mPanel, kTagPaperName);
        const QVariant added = name != nullptr ? name->property(kAddedNameProperty) : QVariant();
        // The name counts only if its paper is still in the list: one that was added and then
        // deleted in the same run is not reported. This search needs mTemporaryData, so it comes
        // before the reset below.
        if (added.isValid() && containsCustomPaperNames(added.toString()) >= 0)
            chosen = added.toString().toStdString();
    }
    // Until the next open, reloadList and the Add and Delete branches of changeCustomPaper now
    // return early.
    mTemporaryData = nullptr;
    if (mPanel)
        mPanel->hide();
    return chosen;
}

void CustomPaperPanel::exitPaperEditPanel(QWidget* sender) {
    // The tag becomes the result of exec, which is how finish recognises OK. A sender without a
    // tag ends the dialog with 0.
    if (mPanel)
        mPanel->done(qx::ui::tag(sender).value_or(0));
}

// --- the controls -------------------------------------------------------------------------------

void CustomPaperPanel::reloadList() {
    auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperList));
    if (list == nullptr || !mTemporaryData)
        return;
    // Clearing and refilling could report a changed selection, and the handler would then
    // overwrite the name and size fields. Callers update the buttons themselves afterwards.
    const QSignalBlocker quiet(list);
    list->clear();
    // List rows and entries of mTemporaryData keep the same order; deleting and selecting use the
    // row number as an index into it.
    for (const Value& row : *mTemporaryData)
        list->addItem(PaperName(row));
}

// Takes both lengths in 1/1200 inch and stores them unrounded; only the text drawn from them is
// rounded.
void CustomPaperPanel::setCustomPaperSize(double width, double height) {
    if (QWidget* w = qx::ui::itemInViewFromTag(mPanel, kTagPaperWidth))
        w->setProperty(kLengthProperty, width);
    if (QWidget* h = qx::ui::itemInViewFromTag(mPanel, kTagPaperHeight))
        h->setProperty(kLengthProperty, height);
    drawCustomPaperSize();
}

void CustomPaperPanel::drawCustomPaperSize() {
    const int u = GetItemIntValue(mPanel, kTagPaperUnit);
    for (int tag : {int{kTagPaperWidth}, int{kTagPaperHeight}}) {
        QWidget* field = qx::ui::itemInViewFromTag(mPanel, tag);
        if (field == nullptr)
            continue;
        // Starting from the stored length rather than the old text keeps precision when the unit
        // is switched back and forth. A length of 10200 shows as 8.50 inches, 215.90 mm or, at 300
        // dpi, 2550 pixels.
        const double value = field->property(kLengthProperty).toDouble();
        QString text;
        if (u == kUnitPixels)
            text = QString::number(static_cast<int>(std::trunc(value * resolution() / kLengthUnitsPerInch)));
        else if (u == kUnitInches)
            text = QString::asprintf("%.02f", value / kLengthUnitsPerInch);
        else
            text = QString::asprintf("%.02f", value * kMillimetresPerInch / kLengthUnitsPerInch);
        SetItemString(mPanel, tag, text);
    }
}

// Reads the unit from the pop-up, so it has to run again whenever that changes.
void CustomPaperPanel::setPaperSizeEditTextBehavior() {
    const SBehaviour behaviour = SizeBehaviourOf(GetItemIntValue(mPanel, kTagPaperUnit));
    for (int tag : {int{kTagPaperWidth}, int{kTagPaperHeight}})
        if (auto* field =
                dynamic_cast<ComKelvarDevicesQxT72FTextField*>(qx::ui::itemInViewFromTag(mPanel, tag))) {
            field->setValidCharsInString(QString::fromLatin1(behaviour.chars));
            field->setValidLength(behaviour.length);
        }
}

void CustomPaperPanel::changeCustomPaper(QWidget* sender) {
    const int tag = qx::ui::tag(sender).value_or(0);
    CCapPool* pool = c.settings();
    if (tag == kTagPaperWidth || tag == kTagPaperHeight) {
        auto* field = qobject_cast<QLineEdit*>(sender);
        const int u = GetItemIntValue(mPanel, kTagPaperUnit);
        const double number = ParseNumber(field->text());
        // Lengths are kept in whole 1/1200 inch: 8.5 inches becomes 10200, and a fraction left
        // over from millimetres or pixels is cut off.
        const double length = std::trunc(LengthFromNumber(number, u, resolution()));
        const bool width = tag == kTagPaperWidth;
        const double physical = pool != nullptr
                                    ? GetCapFloatValue(pool, width ? ICAP_PHYSICALWIDTH : ICAP_PHYSICALHEIGHT)
                                    : length;
        // The physical size limits the length first and the minimum comes last, so the minimum
        // wins if they conflict. Without a pool, physical equals the length and there is no upper
        // limit.
        const double kept = std::max(std::min(length, physical),
                                     static_cast<double>(width ? kMinPaperWidth : kMinPaperHeight));
        field->setProperty(kLengthProperty, kept);
        // The text is rewritten only when the length was corrected. Otherwise the user's typing
        // stays as it is, so 8.5 does not turn into 8.50 under the cursor.
        if (kept != length)
            drawCustomPaperSize();
        return;
    }
    if (tag == kTagPaperUnit) {
        drawCustomPaperSize();
        setPaperSizeEditTextBehavior();
        return;
    }
    // The size and unit branches above need no list; Add and Delete below do.
    if (!mTemporaryData)
        return;
    auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperList));
    if (tag == kTagPaperAdd) {
        for (int fieldTag : {int{kTagPaperWidth}, int{kTagPaperHeight}})
            if (QWidget* field = qx::ui::itemInViewFromTag(mPanel, fieldTag)) {
                // A change still queued for the field is dropped and its text taken at once, so
                // the paper gets the size that is on display when Add is pressed.
                qx::foundation::RunLoop::current().cancelPerforms(field);
                changeCustomPaper(field);
            }
        const QString name =
            GetItemString(mPanel, kTagPaperName).value_or(QString()).trimmed().left(kMaxPaperNameLength);
        // A name already in the list is let through at the limit, since it replaces an entry and
        // the count does not grow.
        if (name.isEmpty() ||
            (containsCustomPaperNames(name) < 0 && mTemporaryData->size() >= kMaxCustomPapers))
            return;
        // A name the paper pop-up already shows is refused outright, with no choice to replace,
        // because the two papers could not be told apart there.
        if (containsOriginalPaperNames(name) >= 0) {
            runAlert({Formatted("PaperNotUsed Message", name), Text("PaperNotUsed Info"), false});
            return;
        }
        const int existing = containsCustomPaperNames(name);
        // Replacing needs the answer 1; anything else leaves the list, the fields and the OK
        // button as they were.
        if (existing >= 0 && runAlert({Formatted("PaperAlreadyExistence Message", name),
                                       Text("PaperAlreadyExistence Info"), true}) != 1)
            return;
        // The lengths come from the properties, not from the texts, which are rounded for display.
        const double w =
            qx::ui::itemInViewFromTag(mPanel, kTagPaperWidth)->property(kLengthProperty).toDouble();
        const double h =
            qx::ui::itemInViewFromTag(mPanel, kTagPaperHeight)->property(kLengthProperty).toDouble();
        Value entry(
            qx::foundation::makeDictionary({{"Name", name.toStdString()}, {"Width", w}, {"Height", h}}));
        // A replaced paper keeps its place in the list, a new one goes to the end.
        if (existing >= 0)
            (*mTemporaryData)[static_cast<size_t>(existing)] = entry;
        else
            mTemporaryData->push_back(entry);
        // Kept on the name field for finish. A later Add overwrites it, so the last paper added or
        // replaced is the one reported.
        qx::ui::itemInViewFromTag(mPanel, kTagPaperName)->setProperty(kAddedNameProperty, name);
        afterListChange();
        return;
    }
    if (tag == kTagPaperDelete && list != nullptr) {
        const int row = list->currentRow();
        // The current row can outlive the selection, as clearSelection leaves it in place. Without
        // the last test Delete could remove a paper that is not highlighted.
        if (row < 0 || row >= static_cast<int>(mTemporaryData->size()) || list->selectedItems().isEmpty())
            return;
        if (runAlert({Formatted("RemovePaperMessage", PaperName((*mTemporaryData)[static_cast<size_t>(row)])),
                      QString(), true}) != 1)
            return;
        mTemporaryData->erase(mTemporaryData->begin() + row);
        afterListChange();
    }
}

// Shared end of Add and Delete. The name proposed next depends on the changed list, and OK stays
// enabled for the rest of the run, even if a later step undoes the change.
void CustomPaperPanel::afterListChange() {
    reloadList();
    if (auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperList)))
        list->clearSelection();
    if (QWidget* name = qx::ui::itemInViewFromTag(mPanel, kTagPaperName)) {
        SetItemString(mPanel, kTagPaperName, untitledPaperName());
        name->setFocus();
    }
    syncCustomPaperUI();
    SetItemEnabled(mPanel, kTagPaperOk, true);
}

void CustomPaperPanel::syncCustomPaperUI() {
    // Trimmed just as changeCustomPaper does it, so a name made of spaces does not enable Add.
    const QString name = GetItemString(mPanel, kTagPaperName).value_or(QString()).trimmed();
    const int count = mTemporaryData ? static_cast<int>(mTemporaryData->size()) : 0;
    SetItemEnabled(mPanel, kTagPaperAdd, !name.isEmpty() && count < kMaxCustomPapers);
    auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperList));
    SetItemEnabled(mPanel, kTagPaperDelete, list != nullptr && !list->selectedItems().isEmpty());
}

// Selecting a paper loads its name and size into the fields. Losing the selection leaves the
// fields alone and only updates the buttons.
void CustomPaperPanel::customPaperTableViewSelectionDidChange() {
    auto* list = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(mPanel, kTagPaperList));
    if (list != nullptr && mTemporaryData && !list->selectedItems().isEmpty()) {
        const int row = list->currentRow();
        if (row >= 0 && row < static_cast<int>(mTemporaryData->size())) {
            const Value& paper = (*mTemporaryData)[static_cast<size_t>(row)];
            SetItemString(mPanel, kTagPaperName, PaperName(paper));
            const DictionaryRef entry = paper.dictionary();
            setCustomPaperSize(qx::foundation::lookup(entry, "Width").doubleValue(),
                               qx::foundation::lookup(entry, "Height").doubleValue());
        }
    }
    syncCustomPaperUI();
}

// The first free name: with a base of Paper, and Paper and Paper-2 in the list, the result is
// Paper-3. The loop ends because the list is finite.
QString CustomPaperPanel::untitledPaperName() const {
    const QString base = Text("CustomName");
    QString name = base;
    for (int n = 2; containsCustomPaperNames(name) >= 0; ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    return name;
}

int CustomPaperPanel::containsOriginalPaperNames(const QString& name) const {
    // The papers hold keys as names, so each is translated first and compared as the user sees it.
    // The result is the index of the paper, or -1 if nothing matches.
    if (const ArrayRef papers = c.basicSettings().originalPapers())
        for (size_t i = 0; i < papers->size(); ++i)
            if (Text(PaperName((*papers)[i]).toStdString()) == name)
                return static_cast<int>(i);
    for (const char* key : {"MAXSIZE", "DETECT", "CUSTOMIZE"})
        if (Text(key) == name)
            return kMenuItemName;
    return -1;
}

// The index of the first paper with exactly this name, upper and lower case being distinct. It is
// -1 when there is no match and also outside a run, when there is no list.
int CustomPaperPanel::containsCustomPaperNames(const QString& name) const {
    if (mTemporaryData)
        for (size_t i = 0; i < mTemporaryData->size(); ++i)
            if (PaperName((*mTemporaryData)[i]) == name)
                return static_cast<int>(i);
    return -1;
}

int CustomPaperPanel::runAlert(const SPaperAlert& alert) {
    // When mAlert is set it answers in place of the message box, with the same meaning: 1 to go
    // ahead, any other value to stop.
    if (mAlert)
        return mAlert(alert);
    QMessageBox box(QMessageBox::Critical, QString(), alert.message, QMessageBox::NoButton, mPanel);
    box.setInformativeText(alert.informative);
    QPushButton* ok = box.addButton(Text("OK"), QMessageBox::AcceptRole);
    if (alert.withCancel) {
        QPushButton* cancel = box.addButton(Text("Cancel"), QMessageBox::RejectRole);
        // Return answers Cancel: replacing or removing needs a deliberate click.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
    }
    box.exec();
    // Compared with the button itself, so Escape or closing the box never counts as consent when
    // there is a Cancel button.
    return box.clickedButton() == ok ? 1 : 0;
}

} // namespace qxds::ui
