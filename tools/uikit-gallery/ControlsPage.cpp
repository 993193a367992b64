// The kit's controls as real widgets, each in its states: normal, under the
// pointer, held down, disabled and on; text fields, labels, sliders,
// scrollers, settings rows, the colour cover and the plug-in table.
#include "Gallery.h"
#include "KD_FTextField.h"
#include "KdButton.h"
#include "KdColoedView.h"
#include "KdOpenLinkTextField.h"
#include "KdPluginNameColmCell.h"
#include "KdScroller.h"
#include "KdSegmentedControl.h"
#include "KdSettingGridView.h"
#include "KdSlider.h"
#include "KdStaticTextField.h"
#include "KdUI.h"
#include "ui/NamedImageStore.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace {

// Lays out the kit's controls in one grid, where button and slider rows use columns 1 to 5 for the
// five states and column 0 for the name. makeControlsPage creates the page and calls a helper for
// each row or composite cell. Disabled, checked and selected states are set while building.
// Pointer-over, held-down and focus are queued in settleSteps and run after layout, from the show
// event or through settleGalleryPage. kStates, kStateNames and the column numbers have to stay in
// the same order.
enum class State { Normal, RollOver, Pressed, Disabled, On };
const State kStates[] = {State::Normal, State::RollOver, State::Pressed, State::Disabled, State::On};
const char* kStateNames[] = {"normal", "pointer over", "held down", "disabled", "on"};

// The states that a layout pass would undo (roll-over ends when a frame
// changes) are put on once the page stands.
class ControlsPage : public QWidget {
public:
    ControlsPage() {
        setAutoFillBackground(true);
        setPalette(QPalette(QColor(0xf2, 0xf2, 0xf2)));
    }
    // The closures hold plain pointers to widgets below this page, so they stay valid as long as
    // those widgets are not deleted separately. The list is not emptied after a run: a page shown
    // twice runs its steps twice, so a step must bear repeating.
    std::vector<std::function<void()>> settleSteps;
    void settle() {
        for (const auto& step : settleSteps) {
            step();
        }
    }

protected:
    void showEvent(QShowEvent*) override {
        // The zero timer lets the events already pending, layout among them, go first. Run
        // directly, the steps could be undone by the frame changes that follow.
        QTimer::singleShot(0, this, [this] { settle(); });
    }
};

// Takes over the cell, so two buttons cannot share one. The caller gets a button that may not yet
// show its state: pointer-over and held-down appear when the page settles.
KdButton* buttonIn(State state, std::unique_ptr<KdButtonCell> cell, const QString& title, QSize size,
                   bool toggle, ControlsPage* page) {
    auto* button = new KdButton(page, std::move(cell));
    button->setText(title);
    button->setFixedSize(size);
    // Only toggles check: a push button pressed stays a push button.
    button->setCheckable(toggle);
    switch (state) {
    case State::Normal:
        break;
    case State::RollOver:
        page->settleSteps.push_back([button] { button->setIsRollOverState(true); });
        break;
    case State::Pressed:
        page->settleSteps.push_back([button] { button->setDown(true); });
        break;
    case State::Disabled:
        button->setEnabled(false);
        break;
    case State::On:
        // Checking has an effect on a checkable button only, which is why buttonRow asks for this
        // state just for toggles.
        button->setChecked(true);
        break;
    }
    return button;
}

using CellMaker = std::function<std::unique_ptr<KdButtonCell>()>;

// Takes a maker instead of a finished cell because each button in the row needs a cell of its own.
void buttonRow(QGridLayout* grid, int row, const QString& name, const CellMaker& make, const QString& title,
               QSize size, ControlsPage* page, bool toggle = false) {
    grid->addWidget(galleryCaption(name, page), row, 0);
    int column = 1;
    for (State s : kStates) {
        if (s != State::On || toggle) {
            grid->addWidget(buttonIn(s, make(), title, size, toggle, page), row, column, Qt::AlignLeft);
        }
        // Advances even when a button was left out, so that the remaining ones stay under their
        // headings.
        ++column;
    }
}

// Tells three looks apart: segment 0 selected, the same but wholly disabled, and segment 1
// selected with the last one disabled. Other states would come out like the normal one.
QWidget* segmentsIn(State state, ControlsPage* page) {
    auto* control = new KdSegmentedControl(page);
    control->setSegmentCount(3);
    const char* labels[] = {"Auto", "Colour", "Black and white"};
    for (int i = 0; i < 3; ++i) {
        control->setLabel(labels[i], i);
    }
    control->setFixedSize(180, KdSegmentedCell::kHeight);
    control->setSelectedSegment(0);
    if (state == State::Disabled) {
        control->setEnabled(false);
    } else if (state == State::On) {
        control->setSelectedSegment(1);
        // With an index, setEnabled acts on that segment alone and the control itself stays
        // enabled.
        control->setEnabled(false, 2);
    }
    return control;
}

// The returned widget is the one to put in the grid: the slider itself, or for style 1 the dark
// bar that holds it. Pointer-over has no branch here and would look normal.
QWidget* sliderIn(uint32_t style, State state, ControlsPage* page) {
    auto* slider = new KdSlider(page);
    slider->setStyle(style);
    slider->setRange(0, 100);
    slider->setValue(state == State::On ? 100 : 40);
    slider->setFixedSize(160, KdSliderCell::kKnobSize);
    if (state == State::Disabled) {
        slider->setEnabled(false);
    } else if (state == State::Pressed) {
        page->settleSteps.push_back([slider] { slider->setSliderDown(true); });
    }
    if (style == 1) {
        // Style 1 sits on the dark bars of the main window.
        auto* bar = new QWidget(page);
        bar->setAutoFillBackground(true);
        bar->setPalette(QPalette(QColor(0x3e, 0x3e, 0x3e)));
        bar->setFixedSize(170, 36);
        // Moving the slider to the bar is done before anything is shown. Qt hides a visible widget
        // when its parent changes, so doing this later would need another show call. The queued
        // step still works, as it refers to the slider and not to its parent.
        slider->setParent(bar);
        slider->move(5, 4);
        return bar;
    }
    return slider;
}

QWidget* scrolled(uint32_t style, ControlsPage* page) {
    auto* area = new QScrollArea(page);
    area->setFixedSize(180, 110);
    // Created without a parent because the scroll area takes ownership when they are set as its
    // bars.
    auto* vertical = new KdScroller(Qt::Vertical);
    auto* horizontal = new KdScroller(Qt::Horizontal);
    vertical->setStyle(style);
    horizontal->setStyle(style);
    area->setVerticalScrollBar(vertical);
    area->setHorizontalScrollBar(horizontal);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QLabel(QString("Page %1 of the scan\n").arg(style + 1).repeated(12));
    content->setAutoFillBackground(true);
    content->setPalette(QPalette(QColor(0xfa, 0xfa, 0xfa)));
    content->setContentsMargins(8, 8, 8, 8);
    // Wider than the 180-pixel area, as the twelve repeated lines are taller than its 110, so both
    // scrollers have a range to move over.
    content->setMinimumWidth(320);
    area->setWidget(content);
    area->setAutoFillBackground(true);
    area->setPalette(QPalette(QColor(0xe6, 0xe6, 0xe6)));
    return area;
}

QWidget* textFields(ControlsPage* page) {
    auto* box = new QWidget(page);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    // Puts each field above its caption in one column, all at the same width.
    const auto add = [&](int column, const QString& caption, QWidget* field) {
        field->setFixedWidth(160);
        grid->addWidget(field, 0, column);
        grid->addWidget(galleryCaption(caption, box), 1, column);
    };
    auto* plain = new KD_FTextField(box);
    plain->setValidCharsInString("1234567890");
    plain->setValidLength(4);
    plain->setText("1200");
    add(0, "Number field (digits, at most 4)", plain);
    auto* framed = new KdTextField(box);
    framed->setFrameColor(QColor(0xbf, 0xbf, 0xbf));
    framed->setText("Colour documents");
    add(1, "Framed field", framed);
    auto* editing = new KdTextField(box);
    editing->setFrameColor(QColor(0xbf, 0xbf, 0xbf));
    editing->setText("Job 1");
    // The window is looked up when the step runs, since the page may be put into another window
    // after it is built. It is activated first because keyboard focus shows only in an active
    // window.
    page->settleSteps.push_back([editing] {
        editing->window()->activateWindow();
        editing->setFocus();
    });
    add(2, "Framed field while edited", editing);
    auto* disabled = new KdTextField(box);
    disabled->setText("Scan");
    disabled->setEnabled(false);
    add(3, "Framed field, disabled", disabled);
    auto* combo = new KD_FComboBox(box);
    combo->addItems({"Scan_%Y%m%d", "Invoice", "Letter"});
    combo->setInvalidCharsInString("/:");
    add(4, "Filtered combo box (no / or :)", combo);
    return box;
}

QWidget* labels(ControlsPage* page) {
    auto* box = new QWidget(page);
    box->setFixedSize(900, 120);
    // A settings row: label beside its control, laid out by the label.
    auto* row = new QWidget(box);
    row->setGeometry(0, 0, 400, 30);
    auto* label = new KdStaticTextField("Resolution", row);
    label->setGeometry(0, 6, 100, 18);
    label->setFont(KdUI::systemFont(13));
    auto* control = new KdSegmentedControl(row);
    control->setSegmentCount(2);
    control->setLabel("300 dpi", 0);
    control->setLabel("600 dpi", 1);
    control->setSelectedSegment(0);
    control->setGeometry(0, 0, 200, KdSegmentedCell::kHeight);
    // The control starts at x = 0, on top of the label, and depends on the label to move it. The
    // relation has to be set before the layout call, which is made by hand here.
    label->setRelatedObject(control);
    label->viewFrameDidChangeForStaticText();
    auto* dimRow = new QWidget(box);
    dimRow->setGeometry(0, 40, 400, 30);
    auto* dim = new KdStaticTextField("Blank-page level", dimRow);
    dim->setGeometry(0, 6, 100, 18);
    dim->setFont(KdUI::systemFont(13));
    auto* slider = new KdSlider(dimRow);
    slider->setRange(0, 100);
    slider->setValue(70);
    slider->setGeometry(0, 1, 200, 28);
    slider->setEnabled(false);
    dim->setRelatedObject(slider);
    dim->viewFrameDidChangeForStaticText();
    // Runs after the slider has been disabled and related to the label, so that the label can take
    // over that state.
    KdStaticTextField::syncStaticTextInView(dimRow);
    // The cast is unchecked and relies on galleryCaption building a QLabel.
    auto* caption = static_cast<QLabel*>(galleryCaption(
        "Static labels beside their controls: enabled, and following a disabled control", box));
    caption->setWordWrap(true);
    caption->setGeometry(0, 76, 400, 32);

    auto* square = new KdTitleTextFieldCell("Colour mode", box);
    square->setGeometry(440, 0, 185, 28);
    auto* rounded = new KdTitleTextFieldCell("Resolution", box);
    rounded->setIsRounded(true);
    rounded->setGeometry(640, 0, 185, 28);
    galleryCaption("Setting titles: square, rounded", box)->setGeometry(440, 32, 300, 16);
    auto* link = new KdOpenLinkTextField("Open the folder of the saved files", box);
    link->setStyleSheet("color: #1a6fd6; text-decoration: underline");
    link->setGeometry(440, 56, 300, 20);
    // An empty action, since the gallery has no folder to open.
    link->setAction([](KdOpenLinkTextField*) {});
    galleryCaption("Link label (pointing hand)", box)->setGeometry(440, 78, 300, 16);
    return box;
}

QWidget* settingRows(ControlsPage* page) {
    auto* box = new QWidget(page);
    box->setFixedSize(900, 90);
    const auto makeRow = [box](int x, const QString& text) {
        auto* row = new KdSettingGridView(box);
        row->setGeometry(x, 0, 420, 30);
        auto* label = new QLabel(text, row);
        label->setGeometry(8, 6, 180, 17);
        auto* control = new KdSlider(row);
        control->setRange(0, 10);
        control->setValue(5);
        control->setGeometry(200, 1, 200, 28);
        // Called once the label and the slider are in place, because the layout works from them. A
        // row starts 30 pixels high and can grow to 70 before it reaches the caption below.
        row->performLayout();
    };
    makeRow(0, "Brightness");
    makeRow(440, "Skip blank pages on both sides of each sheet fed through the scanner");
    galleryCaption("Settings rows: one line; a label that wraps grows the row and centres its control", box)
        ->setGeometry(0, 70, 700, 16);
    return box;
}

QWidget* cover(ControlsPage* page) {
    auto* box = new QWidget(page);
    box->setFixedSize(240, 90);
    auto* under = new QLabel("The main window under the cover", box);
    under->setGeometry(10, 10, 220, 60);
    under->setWordWrap(true);
    // Created after the label, so it stacks above it. Its alpha of 0x60, 96 of 255, lets the text
    // show through at a little over a third black, and its height of 70 leaves the caption
    // uncovered.
    auto* view = new KdColoedView(box);
    view->setGeometry(0, 0, 240, 70);
    view->setColor(QColor(0, 0, 0, 0x60));
    view->setWrapMode(true);
    galleryCaption("Colour view as a cover (wrap mode)", box)->setGeometry(0, 72, 240, 16);
    return box;
}

QWidget* pluginTable(ControlsPage* page) {
    auto* table = new QTableView(page);
    auto* model = new QStandardItemModel(3, 1, table);
    model->setHorizontalHeaderLabels({"Plug-in"});
    const char* names[] = {"Open in application", "Attach to mail", "Print out"};
    for (int row = 0; row < 3; ++row) {
        qx::ui::ImageRef icon = qx::ui::NamedImageStore::shared().imageNamed("icn_plugin");
        // 16 x 16 points, as the table supplies it.
        QPixmap pixmap;
        // Without an icon the pixmap stays null and the row still gets its name.
        if (icon) {
            // 32 pixels at a device pixel ratio of 2 make 16 points; without the ratio the icon
            // would count as 32 points. Ignoring the aspect ratio forces the square even for an
            // oblong image.
            pixmap = QPixmap::fromImage(
                icon->render(2.0).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(2.0);
        }
        KdPluginNameColmCell::setPluginValue(model, model->index(row, 0), row, pixmap, names[row]);
    }
    table->setModel(model);
    // The view does not take ownership of a delegate, so the table is made its parent.
    table->setItemDelegateForColumn(0, new KdPluginNameColmCell(table));
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Must follow setModel, which gives the view a new, empty selection.
    table->selectRow(1);
    table->setFixedSize(300, 110);
    return table;
}

} // namespace

QWidget* makeControlsPage() {
    auto* page = new ControlsPage;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int row = 0;
    // The bound is the number of states; a state added to the arrays needs it raised too. The
    // shift by one keeps column 0 for the row names.
    for (int c = 0; c < 5; ++c) {
        grid->addWidget(galleryCaption(kStateNames[c], page, true), row, c + 1);
    }
    ++row;
    const char* styleNames[] = {"white", "grey", "green", "grey, bold"};
    for (uint32_t style = 0; style < 4; ++style) {
        // The row number is raised inside the call, so each call leaves row at the next free line.
        buttonRow(
            grid, row++, QString("Push button, style %1 (%2)").arg(style).arg(styleNames[style]),
            [style] { return std::make_unique<KdColoredPushButtonCell>(style); }, "Scan", QSize(120, 32),
            page);
    }
    buttonRow(
        grid, row++, "Push button with image",
        [] {
            auto cell = std::make_unique<KdColoredPushButtonCell>(0);
            cell->setImageIndex(16);
            return cell;
        },
        "Add output", QSize(140, 32), page);
    buttonRow(
        grid, row++, "Arrow button", [] { return std::make_unique<KdArrowButtonCell>(); }, "Next step",
        QSize(130, 29), page);
    buttonRow(
        grid, row++, "Menu button (menu at its right end)",
        [] { return std::make_unique<KdMenuButtonCell>(); }, "New input", QSize(150, 29), page);
    buttonRow(
        grid, row++, "Titles too long for their buttons",
        [] { return std::make_unique<KdArrowButtonCell>(); }, "Einstellungen wiederherstellen",
        QSize(130, 29), page);
    // The empty name marks this as a continuation of the row above: the same long title on a
    // coloured button.
    buttonRow(
        grid, row++, "", [] { return std::make_unique<KdColoredPushButtonCell>(2); },
        "Einstellungen wiederherstellen", QSize(120, 32), page);
    buttonRow(
        grid, row++, "Round edit button", [] { return std::make_unique<KdRoundedButtonCell>(); }, "",
        QSize(32, 32), page);
    // The last argument makes these toggles, which fills the "on" column as well.
    buttonRow(
        grid, row++, "Image button, grid/thumbnail toggle",
        [] { return std::make_unique<KdImageButtonCell>(7); }, "", QSize(36, 30), page, true);
    buttonRow(
        grid, row++, "Image button, select all", [] { return std::make_unique<KdImageButtonCell>(3); }, "",
        QSize(36, 30), page);
    buttonRow(
        grid, row++, "Image button, zoom to fit", [] { return std::make_unique<KdImageButtonCell>(6); }, "",
        QSize(36, 30), page);
    buttonRow(
        grid, row++, "Image button, add output", [] { return std::make_unique<KdImageButtonCell>(16); }, "",
        QSize(36, 30), page);
    buttonRow(
        grid, row++, "Preview button",
        [] {
            auto cell = std::make_unique<KdPreviewButtonCell>();
            cell->setImage(qx::ui::NamedImageStore::shared().imageNamed("icn_C300"));
            return cell;
        },
        "", QSize(60, 78), page, true);
    buttonRow(
        grid, row++, "Disclosure title", [] { return std::make_unique<KdTriangleButtonCell>(); },
        "Image processing", QSize(180, 26), page, true);

    grid->addWidget(galleryCaption("Segmented control (on: another selected, last disabled)", page), row, 0);
    // Columns 1, 4 and 5 match normal, disabled and on in the headings. Only the last call
    // advances the row.
    grid->addWidget(segmentsIn(State::Normal, page), row, 1, Qt::AlignLeft);
    grid->addWidget(segmentsIn(State::Disabled, page), row, 4, Qt::AlignLeft);
    grid->addWidget(segmentsIn(State::On, page), row++, 5, Qt::AlignLeft);
    grid->addWidget(galleryCaption("Segmented control of one segment", page), row, 0);
    auto* single = new KdSegmentedControl(page);
    single->setSegmentCount(1);
    single->setLabel("Single", 0);
    single->setSelectedSegment(0);
    single->setFixedSize(90, KdSegmentedCell::kHeight);
    grid->addWidget(single, row++, 1, Qt::AlignLeft);

    for (uint32_t style = 0; style < 2; ++style) {
        grid->addWidget(galleryCaption(QString("Slider, style %1 (on: at the maximum)").arg(style), page),
                        row, 0);
        int column = 1;
        for (State s : kStates) {
            // Pointer-over is left out for sliders, yet the column still moves on, so held down
            // stays in column 3.
            if (s != State::RollOver) {
                grid->addWidget(sliderIn(style, s, page), row, column, Qt::AlignLeft);
            }
            ++column;
        }
        ++row;
    }
    grid->addWidget(galleryCaption("Scrollers, styles 0, 1, 2", page), row, 0);
    for (uint32_t style = 0; style < 3; ++style) {
        // Here the columns stand for styles 0 to 2 and not for the states named in the headings.
        grid->addWidget(scrolled(style, page), row, static_cast<int>(style) + 1, Qt::AlignLeft);
    }
    ++row;
    grid->addWidget(galleryCaption("Text fields", page), row, 0);
    // Spans the five state columns, so the wide box does not stretch the first one.
    grid->addWidget(textFields(page), row++, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(galleryCaption("Labels", page), row, 0);
    grid->addWidget(labels(page), row++, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(galleryCaption("Settings rows", page), row, 0);
    grid->addWidget(settingRows(page), row++, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(galleryCaption("Cover and plug-in table", page), row, 0);
    grid->addWidget(cover(page), row, 1, 1, 2, Qt::AlignLeft);
    // Shares the row with the cover: that takes columns 1 and 2, this 3 to 5.
    grid->addWidget(pluginTable(page), row++, 3, 1, 3, Qt::AlignLeft);
    return page;
}

// Runs the queued states at once, for a caller that does not wait for the event loop. Layout
// should be finished by then, or a later frame change ends the pointer-over state. Other pages,
// and a null pointer, fail the cast and are left alone.
void settleGalleryPage(QWidget* page) {
    if (auto* controls = dynamic_cast<ControlsPage*>(page)) {
        controls->settle();
    }
}
