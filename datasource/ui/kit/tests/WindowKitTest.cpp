// The window kit of the data source, offscreen: title directives, the tag
// accessors, the filtered field, modal children over the shield, the
// roll-over states and the focus-following scroll view.
#include "BundleNib.h"
#include "FRollOverButtonCell.h"
#include "FStaticTextField.h"
#include "FTextField.h"
#include "FWindow.h"
#include "QtTestApp.h"
#include "TagAccess.h"
#include "VJScrollableView.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace qxds::ui;
using qx::ui::test::QtTest;

namespace {

// Exercises the window kit on small widget trees built inside each test, then reads the visible
// outcome back: texts, fonts, pixels, enabled states and scroll positions. Pure functions such as
// title parsing and the button's state index run as plain tests over tables of cases, while what
// needs widgets runs in the WindowKit fixture. The order of calls inside a test matters, because
// several kit pieces act only when told to: labels follow their controls on a sync, and roll-over
// follows points handed to the initiator.
struct DirectiveCase {
    const char* text;
    const char* title;
    double fontSize; // 0: none
};

TEST(TitleDirectives, SplitAtTheMarker) {
    // What stands before the marker is the title, even when that is empty; what follows is a
    // comma-separated list of key:value pairs. An empty list, as in the second case, still has to
    // cost the title its marker.
    const DirectiveCase cases[] = {
        {"Resolution$$FNSZ:11", "Resolution", 11},
        {"Resolution$$", "Resolution", 0},
        {"$$FNSZ:9", "", 9},
        {"Plain text", "Plain text", 0},
        {"Mode$$COLR:3,FNSZ:12.5", "Mode", 12.5}, // unknown keys are skipped
        {"Mode$$FNSZ", "Mode", 0},                // a key without a value does nothing
    };
    for (const DirectiveCase& c : cases) {
        const STitleDirectives parsed = ParseTitleDirectives(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.title, QString::fromUtf8(c.title)) << c.text;
        // An absent size is folded into 0 here, so the table cannot tell "no size" from a parsed
        // size of 0.
        EXPECT_EQ(parsed.fontSize.value_or(0), c.fontSize) << c.text;
    }
}

class WindowKit : public QtTest {};

TEST_F(WindowKit, ThePeekerAppliesDirectivesToButtonsLabelsAndTabs) {
    QWidget root;
    auto* button = new QPushButton("Scan$$FNSZ:15", &root);
    auto* label = new QLabel("Area$$", &root);
    // Taken before the peek: the label carries a marker with no directive, so its text must change
    // while its font must not.
    const double labelSize = label->font().pointSizeF();
    auto* tabs = new QTabWidget(&root);
    tabs->addTab(new QWidget, "Simple$$FNSZ:9");
    tabs->addTab(new QWidget, "Advanced");
    // The peeker rewrites the widgets in place, so every expectation has to come after this walk
    // over the root's subviews.
    PeekSubviews(&root, &ResourcePeeker);
    EXPECT_EQ(button->text(), "Scan");
    EXPECT_EQ(button->font().pointSizeF(), 15);
    EXPECT_EQ(label->text(), "Area");
    EXPECT_EQ(label->font().pointSizeF(), labelSize);
    EXPECT_EQ(tabs->tabText(0), "Simple");
    EXPECT_EQ(tabs->tabText(1), "Advanced");
    // A tab label's size is the whole tab view's.
    EXPECT_EQ(tabs->font().pointSizeF(), 9);
}

TEST_F(WindowKit, TheClassMapMakesThePrefixedClass) {
    // Two steps lead to a widget: the map turns the short name into the prefixed one, and the
    // registry turns the prefixed one into a factory. The registration therefore comes before the
    // lookup.
    RegisterKitClass("ComKelvarDevicesQxT72FTextField",
                     [](QWidget* p) { return new ComKelvarDevicesQxT72FTextField(p); });
    const ClassMap map = {{"FTextField", "ComKelvarDevicesQxT72FTextField"}};
    QWidget parent;
    QWidget* made = MakeWidgetOfClass(map, "FTextField", &parent);
    EXPECT_NE(dynamic_cast<ComKelvarDevicesQxT72FTextField*>(made), nullptr);
    EXPECT_EQ(made->parentWidget(), &parent);
    // A name found in neither gives null, not a plain widget as a substitute.
    EXPECT_EQ(MakeWidgetOfClass(map, "NoSuchClass", &parent), nullptr);
}

TEST_F(WindowKit, TagAccessorsOnAPopUp) {
    QWidget view;
    auto* popup = new QComboBox(&view);
    qx::ui::setTag(popup, 10);
    popup->addItem("Letter", 11);
    popup->addItem("A4", 22);
    popup->addItem("Legal", 33);
    // The item accessors speak in positions and the menu item accessors in each item's own number:
    // position 1 is "A4", whose number is 22.
    SetItemIntValue(&view, 10, 1);
    EXPECT_EQ(GetItemIntValue(&view, 10), 1);
    EXPECT_EQ(GetMenuItemIntValue(&view, 10), 22);
    SetItemIntValue(&view, 10, 3); // beyond the items: unchanged
    EXPECT_EQ(GetItemIntValue(&view, 10), 1);
    SetItemIntValue(&view, 10, -1); // clears the selection
    EXPECT_EQ(GetItemIntValue(&view, 10), -1);
    EXPECT_EQ(GetMenuItemIntValue(&view, 10), -1);
    SetMenuItemIntValue(&view, 10, 33);
    EXPECT_EQ(GetItemIntValue(&view, 10), 2);
    // The result is a position wrapped in an optional. The first item gives 0, so a caller must
    // test for a value and not for non-zero.
    EXPECT_EQ(GetMenuItemWithTag(&view, 10, 11), 0);
    EXPECT_FALSE(GetMenuItemWithTag(&view, 10, 99).has_value());
}

TEST_F(WindowKit, AMissingTagReadsMinusOneAndIgnoresWrites) {
    QWidget view;
    auto* box = new QCheckBox(&view);
    qx::ui::setTag(box, 1001);
    // An unchecked box reads 0, which keeps it apart from the -1 of a missing one.
    EXPECT_EQ(GetItemIntValue(&view, 1001), 0);
    SetItemIntValue(&view, 1001, 1);
    EXPECT_EQ(GetItemIntValue(&view, 1001), 1);
    // A caller testing a missing check box for non-zero takes it as set.
    EXPECT_EQ(GetItemIntValue(&view, 1002), -1);
    // None of these three writes finds a control; they have to pass quietly, and the read after
    // them still finds nothing.
    SetItemIntValue(&view, 1002, 5);
    SetItemString(&view, 1002, "x");
    SetItemHidden(&view, 1002, true);
    EXPECT_FALSE(GetItemString(&view, 1002).has_value());
    EXPECT_EQ(GetMenuItemIntValue(&view, 1001), -1); // no pop-up
}

TEST_F(WindowKit, AnImageViewShowsItsGreyPictureWhenDisabled) {
    QWidget view;
    auto* marker = new QLabel(&view);
    qx::ui::setTag(marker, 205);
    QPixmap normal(4, 4), grey(4, 4);
    normal.fill(Qt::black);
    grey.fill(Qt::gray);
    // Both pictures are handed over once; from then on SetItemEnabled picks the one to show, so
    // the caller never swaps pixmaps itself.
    SetItemStateImages(marker, normal, grey);
    SetItemEnabled(&view, 205, false);
    EXPECT_FALSE(marker->isEnabled());
    EXPECT_EQ(marker->pixmap().toImage().pixelColor(1, 1), QColor(Qt::gray));
    SetItemEnabled(&view, 205, true);
    EXPECT_EQ(marker->pixmap().toImage().pixelColor(1, 1), QColor(Qt::black));
}

// One proposed edit: a number of characters of the current text gives way to the replacement. No
// position is given, so the answer rests on the lengths and on the characters put in.
struct ChangeCase {
    const char* current;
    int replaced;
    const char* replacement;
    bool allowed;
};

TEST_F(WindowKit, ADigitsFieldOfThreeRefusesAFourthDigitAndLetters) {
    ComKelvarDevicesQxT72FTextField field;
    field.setValidCharsInString("0123456789");
    field.setValidLength(3);
    const ChangeCase cases[] = {
        {"12", 0, "3", true},  {"123", 0, "4", false},
        {"12", 0, "a", false}, {"123", 1, "45", false}, // 3 + 2 - 1 = 4
        {"123", 1, "4", true}, {"123", 3, "", true},
    };
    for (const ChangeCase& c : cases)
        EXPECT_EQ(field.shouldChangeText(c.current, c.replaced, c.replacement), c.allowed)
            << c.current << " -" << c.replaced << " +" << c.replacement;

    // Typed for real: the refused keys never reach the text.
    QTest::keyClicks(&field, "12a34");
    // 1 and 2 go in, the letter is refused, 3 takes the last place and 4 would make four
    // characters.
    EXPECT_EQ(field.text(), "123");
    field.selectAll();
    QTest::keyClicks(&field, "9");
    // With all three characters selected, the key makes 3 + 1 - 3 = 1 character, so a full field
    // can still be typed over.
    EXPECT_EQ(field.text(), "9");
}

TEST_F(WindowKit, AFieldWithoutASetTakesAnything) {
    ComKelvarDevicesQxT72FTextField field;
    field.setValidLength(2);
    // The limit of 2 does not bite without a set of characters: 3 + 4 = 7 characters are allowed.
    EXPECT_TRUE(field.shouldChangeText("abc", 0, "defg"));
    ComKelvarDevicesQxT72FTextField invalid;
    invalid.setInvalidCharsInString("/:");
    // One forbidden character anywhere refuses the whole insertion; the good letters around it are
    // not let through.
    EXPECT_FALSE(invalid.shouldChangeText("a", 0, "b/c"));
    EXPECT_TRUE(invalid.shouldChangeText("a", 0, "bc"));
}

TEST_F(WindowKit, LabelsFollowTheirControls) {
    QWidget view;
    auto* control = new QCheckBox(&view);
    auto* label = new ComKelvarDevicesQxT72FStaticTextField(&view);
    auto* lonely = new ComKelvarDevicesQxT72FStaticTextField(&view);
    label->setRelatedControl(control);
    lonely->setLabelEnabled(false);
    control->setEnabled(false);
    // The label takes over its control's state in this call, so it is repeated after each change
    // of the control.
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(&view);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(lonely->isEnabled()); // without a control: enabled
    control->setEnabled(true);
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(&view);
    EXPECT_TRUE(label->isEnabled());
}

TEST_F(WindowKit, TheShieldStaysUntilTheLastModalChildEnds) {
    ComKelvarDevicesQxT72FWindow parent;
    parent.resize(300, 200);
    parent.show();
    QWidget first(nullptr, Qt::Dialog);
    QWidget second(nullptr, Qt::Dialog);
    // Both children are begun over the same parent, which lists them in the order they began. The
    // shield belongs to the parent and must outlive the first ending.
    ComKelvarDevicesQxT72FWindow::beginModalWindow(&first, &parent);
    ComKelvarDevicesQxT72FWindow::beginModalWindow(&second, &parent);
    EXPECT_NE(parent.shieldWindow(), nullptr);
    EXPECT_FALSE(parent.canBecomeKeyWindow());
    EXPECT_EQ(parent.modalWindows(), (QList<QWidget*>{&first, &second}));
    EXPECT_EQ(ComKelvarDevicesQxT72FWindow::behindWindow(&second), &parent);

    ComKelvarDevicesQxT72FWindow::endModalWindow(&first);
    EXPECT_FALSE(first.isVisible());
    EXPECT_NE(parent.shieldWindow(), nullptr);
    EXPECT_FALSE(parent.canBecomeKeyWindow());

    // The false leaves the child on screen, yet its modal state ends all the same: the parent
    // loses its shield and the child its link to the window behind.
    ComKelvarDevicesQxT72FWindow::endModalWindow(&second, false);
    EXPECT_TRUE(second.isVisible()); // not ordered out
    EXPECT_EQ(parent.shieldWindow(), nullptr);
    EXPECT_TRUE(parent.canBecomeKeyWindow());
    EXPECT_EQ(ComKelvarDevicesQxT72FWindow::behindWindow(&second), nullptr);
}

TEST_F(WindowKit, AShieldedWindowDropsClicksAndRefusesToClose) {
    ComKelvarDevicesQxT72FWindow window;
    window.resize(200, 100);
    auto* button = new QPushButton("Go", &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    int closes = 0;
    window.setCloseHandler([&] { ++closes; });
    window.show();
    // Set directly, without a modal child, so that what follows is the shield's effect alone.
    window.setShieldWindow();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    // The refusal comes before the close handler, which must not run for a window that stays open.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(closes, 0);
    window.removeShieldWindow();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closes, 1);
}

struct StateCase {
    bool enabled, pressed, rolled, focus;
    int index;
};

TEST(RollOverButton, StateIndexAndFills) {
    using Cell = ComKelvarDevicesQxT72FRollOverButtonCell;
    // The cases fix the precedence: disabled beats everything, pressed beats roll-over and focus,
    // and focus only chooses between the two variants of roll-over and normal.
    const StateCase cases[] = {
        {false, true, true, true, Cell::Disabled},  {true, true, true, false, Cell::Pressed},
        {true, false, true, false, Cell::RollOver}, {true, false, true, true, Cell::RollOverFocus},
        {true, false, false, false, Cell::Normal},  {true, false, false, true, Cell::NormalFocus},
    };
    for (const StateCase& c : cases)
        EXPECT_EQ(Cell::stateIndex(c.enabled, c.pressed, c.rolled, c.focus), c.index);
    EXPECT_EQ(Cell::fillFor(true, false).outline, 0.24);
    EXPECT_EQ(Cell::fillFor(true, false).inner, 0.26);
    EXPECT_EQ(Cell::fillFor(false, true).outline, 0.16);
    EXPECT_EQ(Cell::fillFor(false, true).inner, 0.40);
}

TEST_F(WindowKit, ARollOverButtonWithoutItsPictureShowsTheFillsOverItsNormalOne) {
    QWidget window;
    window.resize(100, 60);
    auto* button = new ComKelvarDevicesQxT72FRollOverButtonCell(&window);
    button->setGeometry(10, 10, 40, 40);
    ComKelvarDevicesQxT72FRollOverButtonCell::Images images;
    QPixmap normal(8, 8);
    normal.fill(Qt::red);
    // Just the normal picture is given, so the lit state has no picture of its own to draw.
    images[ComKelvarDevicesQxT72FRollOverButtonCell::Normal] = normal;
    button->setButtonImages(images);
    button->setRollOverEnabled(true);
    window.show();

    QApplication::setActiveWindow(&window);
    ComKelvarDevicesQxT72FRollOverInitiator initiator;
    initiator.startWithWindow(&window);
    // The initiator is fed a global point instead of a real mouse move. (20, 20) in the button is
    // its middle.
    initiator.testRollOverControls(button->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(button->isRollOver());
    EXPECT_EQ(initiator.currentRollOverButton(), button);
    const QImage lit = button->grab().toImage();
    // The 8 by 8 picture centred in 40 by 40 covers 16 to 23 on both axes: (20, 20) hits it, while
    // (5, 20) lies beside it.
    EXPECT_EQ(lit.pixelColor(20, 20), QColor(Qt::red)); // the normal picture, centred
    const QColor fill = lit.pixelColor(5, 20);          // the translucent fills beside it
    const QColor plain = window.palette().color(QPalette::Window);
    EXPECT_NE(fill, plain);

    // Still inside the window but beyond the button, which spans 10 to 49 in both directions.
    initiator.testRollOverControls(window.mapToGlobal(QPoint(90, 55)));
    EXPECT_FALSE(button->isRollOver());
    button->setEnabled(false); // a disabled button never lights
    initiator.testRollOverControls(button->mapToGlobal(QPoint(20, 20)));
    EXPECT_FALSE(button->isRollOver());
}

TEST_F(WindowKit, AFocusedFieldBelowTheVisiblePartScrollsIntoViewALittleLater) {
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* scroll = new QScrollArea(&window);
    layout->addWidget(scroll);
    auto* view = new ComKelvarDevicesQxT72VJScrollableView;
    view->setFixedSize(260, 1000);
    auto* field = new QLineEdit(view);
    field->setGeometry(10, 800, 100, 24);
    scroll->setWidget(view);
    // Has to follow setWidget: before that the view has no enclosing scroll view, and setup would
    // do nothing.
    view->setup();
    ASSERT_NE(view->focusRingView(), nullptr);
    EXPECT_EQ(scroll->parentWidget(), view->focusRingView());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);

    field->setFocus();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0); // not at once
    // The delay plus 100 ms of slack, with the event loop running so that the timer can fire.
    QTest::qWait(ComKelvarDevicesQxT72VJScrollableView::kFocusDelayMs + 100);
    const int top = scroll->verticalScrollBar()->value();
    const int visible = scroll->viewport()->height();
    // The field and 26 points below it are in view.
    EXPECT_GE(top + visible, 800 + 24 + ComKelvarDevicesQxT72VJScrollableView::kFocusMargin);
    // The other bound: the field's upper edge must not be scrolled past. With 170 points visible,
    // the top may lie from 850 - 170 = 680 to 800.
    EXPECT_LE(top, 800);
    view->terminate();
}

} // namespace
