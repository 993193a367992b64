/*
 * Checks text entry and labels: the character and length rules shared by text field and combo box,
 * the frame colour of a field, and labels that size, enable or send an action. Input arrives as
 * typed keys, clipboard pastes or input-method events, so it takes the widget's normal route, and
 * the text left behind shows what was refused. A typed key is judged alone, a paste as one change.
 */
#include "KD_FTextField.h"
#include "KdOpenLinkTextField.h"
#include "KdStaticTextField.h"
#include "KdUI.h"
#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using qx::foundation::NotificationCenter;

namespace {

class KdTextFieldTest : public qx::ui::test::QtTest {
protected:
    KdTextFieldTest() { KdUI::load(); }
    // Overwrites the clipboard, then lets the field read it, so the whole text arrives as a single
    // change.
    static void paste(QLineEdit& field, const QString& text) {
        QApplication::clipboard()->setText(text);
        field.paste();
    }
};

} // namespace

TEST_F(KdTextFieldTest, ANumberFieldRefusesLettersAndWholeChangesPastItsLimit) {
    KD_FTextField field;
    field.setValidCharsInString("1234567890");
    field.setValidLength(4);
    QTest::keyClicks(&field, "12a");
    EXPECT_EQ(field.text(), "12");

    field.clear();
    paste(field, "12345"); // refused whole, not cut to four
    EXPECT_EQ(field.text(), "");
    paste(field, "1234");
    EXPECT_EQ(field.text(), "1234");
    QTest::keyClicks(&field, "5");
    EXPECT_EQ(field.text(), "1234");

    // Only the net change counts: two digits replace two.
    field.setSelection(2, 2);
    paste(field, "56");
    EXPECT_EQ(field.text(), "1256");
    // One letter is enough to refuse the paste: the 5 does not go in either, and the selected 56
    // stays.
    field.setSelection(2, 2);
    paste(field, "5a");
    EXPECT_EQ(field.text(), "1256");
}

// A limit of 0 means no limit, and the two rules work separately, so a field may have either one
// alone.
TEST_F(KdTextFieldTest, TheLimitHoldsWithOrWithoutACharacterSet) {
    const struct {
        const char* invalid; // nullptr: no set
        int32_t limit;
        const char* typed;
        const char* kept;
    } cases[] = {
        {nullptr, 3, "abcd", "abc"}, // a limit alone still holds
        {nullptr, 0, "any length at all", "any length at all"},
        {"/", 0, "a/b/c", "abc"}, // a set without a limit
        {"\r\n", 40, "Job 1", "Job 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        KD_FTextField field;
        if (c.invalid != nullptr) {
            field.setInvalidCharsInString(c.invalid);
        }
        field.setValidLength(c.limit);
        QTest::keyClicks(&field, c.typed);
        EXPECT_EQ(field.text(), c.kept);
    }
    KD_FTextField titles;
    titles.setInvalidCharsInString("\r\n");
    // Typed text above lost only its forbidden characters; a paste that holds one is dropped
    // entirely.
    paste(titles, "two\nlines");
    EXPECT_EQ(titles.text(), "");
}

// The limit of 4 counts composed text too: 123 with 4 makes four units and fits, 123 with 45 makes
// five and does not. Text field and combo box go through the same steps, as both hand out a
// KdTextFilter.
TEST_F(KdTextFieldTest, ACompositionThatBreaksTheRuleIsAbandonedWithOneNotification) {
    for (bool combo : {false, true}) {
        SCOPED_TRACE(combo ? "combo box" : "text field");
        KD_FTextField plain;
        KD_FComboBox box;
        QLineEdit* field = combo ? box.lineEdit() : &plain;
        KdTextFilter* filter = combo ? box.filter() : plain.filter();
        filter->setValidLength(4);
        // Set before the observer is added, so this change is not counted.
        field->setText("123");
        int posted = 0;
        NotificationCenter::defaultCenter().addObserver(
            this, kControlTextDidChangeNotification, nullptr, [&](const qx::foundation::Notification& n) {
                EXPECT_EQ(n.object.pointerValue(), field);
                EXPECT_EQ(qx::foundation::lookup(n.userInfo, kFieldEditorKey).pointerValue(), field);
                ++posted;
            });
        // One unit fits while composing; a second breaks the limit.
        QInputMethodEvent first("4", {});
        QCoreApplication::sendEvent(field, &first);
        EXPECT_EQ(posted, 0);
        QInputMethodEvent second("45", {});
        QCoreApplication::sendEvent(field, &second);
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(field->text(), "123");
        // A commit that fits goes in.
        QInputMethodEvent commit;
        commit.setCommitString("4");
        QCoreApplication::sendEvent(field, &commit);
        EXPECT_EQ(field->text(), "1234");
        EXPECT_EQ(posted, 1);
        // The callback refers to this pass's field and counter, so it has to go before they do.
        NotificationCenter::defaultCenter().removeObserver(this);
    }
}

TEST_F(KdTextFieldTest, TheFrameIsOrangeWhileEditedElseItsColour) {
    QWidget window;
    window.resize(300, 100);
    auto* field = new KdTextField(&window);
    auto* other = new KD_FTextField(&window);
    field->setGeometry(10, 10, 200, 24);
    other->move(10, 50);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Puts the focus elsewhere first, so the field starts out unedited whatever the window's
    // activation focused.
    other->setFocus();
    EXPECT_EQ(field->currentFrameColor(), window.palette().color(QPalette::Window));
    field->setFrameColor(QColor(0x40, 0x80, 0xc0));
    // Samples the left edge halfway down the 24-high field, to check that the painted frame agrees
    // with currentFrameColor.
    EXPECT_EQ(field->grab().toImage().pixelColor(0, 12), QColor(0x40, 0x80, 0xc0));
    field->setFocus();
    EXPECT_EQ(field->currentFrameColor(), QColor(0xff, 0xa2, 0x00));
    EXPECT_EQ(field->grab().toImage().pixelColor(0, 12), QColor(0xff, 0xa2, 0x00));
    other->setFocus();
    EXPECT_EQ(field->currentFrameColor(), QColor(0x40, 0x80, 0xc0));
}

TEST_F(KdTextFieldTest, AStaticLabelTakesHalfItsSuperviewAndPullsItsControlBack) {
    QWidget row;
    auto* label = new KdStaticTextField("Colour", &row);
    auto* control = new QWidget(&row);
    label->setGeometry(20, 6, 50, 17);
    control->setGeometry(0, 4, 100, 22);
    label->setRelatedObject(control);
    row.resize(400, 30);
    row.show(); // the row's resize is announced, and the label follows it
    // The label moves to x 0 and takes 155; the control follows 5 further on, at 160. Both keep
    // their y and height.
    EXPECT_EQ(label->geometry(), QRect(0, 6, 155, 17));
    EXPECT_EQ(control->geometry(), QRect(160, 4, 100, 22));

    // 155 + 5 + 300 passes 400 by 60: both come back by 60 and a scroller's width.
    control->resize(300, 22);
    label->viewFrameDidChangeForStaticText();
    // The pair would end at 460 in a row of 400. If the scroller were 8 wide, back would be 68,
    // the label 87 wide, and the control would run from 92 to 392, clear of the scroller.
    const int back = 60 + KdStaticTextField::standardScrollerWidth();
    EXPECT_EQ(label->width(), 155 - back);
    EXPECT_EQ(control->x(), 160 - back);
    EXPECT_EQ(control->width(), 300);

    // A long text keeps its natural width.
    label->setRelatedObject(nullptr);
    label->setText(QString("A much longer label than half of the row allows").repeated(2));
    label->viewFrameDidChangeForStaticText();
    // Only a lower bound, as the natural width depends on the font.
    EXPECT_GT(label->width(), 155);
}

// One label sits inside a group and the other directly in the sheet, so the sync has to reach
// below the sheet's own children. A label takes over its control's state, and a disabled one shows
// its text at 0.3 alpha.
TEST_F(KdTextFieldTest, LabelsFollowTheirControlsEnabledState) {
    QWidget sheet;
    auto* group = new QWidget(&sheet);
    auto* control = new QWidget(group);
    auto* named = new KdStaticTextField("Resolution", group);
    auto* alone = new KdStaticTextField("Notes", &sheet);
    named->setRelatedObject(control);
    alone->setEnabled(false);
    control->setEnabled(false);
    KdStaticTextField::syncStaticTextInView(&sheet);
    EXPECT_FALSE(named->isEnabled());
    EXPECT_TRUE(alone->isEnabled()); // no control: enabled
    EXPECT_NEAR(named->textColor().alphaF(), 0.3, 0.001);
    control->setEnabled(true);
    // A single label can be brought up to date by itself, without going through the sheet.
    named->syncEnableState();
    EXPECT_TRUE(named->isEnabled());
}

// One condition is missing at a time: the action, then the enabled state, then visibility. The
// action is set before the last two, so a missing action cannot be what stops those clicks.
TEST_F(KdTextFieldTest, ALinkLabelSendsOnlyWhenShownEnabledAndWithAnAction) {
    QWidget window;
    auto* link = new KdOpenLinkTextField("Open the folder", &window);
    link->resize(120, 20);
    window.show();
    std::vector<KdOpenLinkTextField*> sent;
    QTest::mouseClick(link, Qt::LeftButton); // no action yet
    link->setAction([&](KdOpenLinkTextField* sender) { sent.push_back(sender); });
    link->setEnabled(false);
    QTest::mouseClick(link, Qt::LeftButton);
    link->setEnabled(true);
    link->hide();
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    link->show();
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(sent, std::vector<KdOpenLinkTextField*>{link});
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}
