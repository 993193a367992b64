#include "ui/FocusLoop.h"
#include "QtTestApp.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qx::ui;

namespace {

class FocusLoopTest : public test::QtTest {
protected:
    void SetUp() override {
        window.resize(400, 300);
        group = new QWidget(&window);
        group->setGeometry(0, 100, 400, 100);
        a = new QLineEdit(&window);
        a->setGeometry(200, 10, 50, 20);
        b = new QLineEdit(group);
        b->setGeometry(10, 10, 50, 20);
        label = new QLabel("Name", group); // never takes focus
        label->setGeometry(100, 10, 50, 20);
        c = new QLineEdit(&window);
        c->setGeometry(10, 10, 50, 20);
    }

    // The views that take focus, in loop order from `start` back to it.
    static QList<QWidget*> focusLoopFrom(QWidget* start) {
        QList<QWidget*> loop{start};
        for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
            if (w->focusPolicy() != Qt::NoFocus) {
                loop.push_back(w);
            }
        }
        return loop;
    }

    QWidget window;
    QWidget* group = nullptr;
    QLineEdit* a = nullptr;
    QLineEdit* b = nullptr;
    QLabel* label = nullptr;
    QLineEdit* c = nullptr;
};

} // namespace

TEST_F(FocusLoopTest, SubviewsComeDepthFirstInChildOrder) {
    EXPECT_EQ(deepSubviewsAtView(&window), (QList<QWidget*>{&window, group, b, label, a, c}));
    EXPECT_TRUE(deepSubviewsAtView(nullptr).isEmpty());
}

TEST_F(FocusLoopTest, ViewsSortByTopEdgeThenLeftEdge) {
    EXPECT_EQ(sortViewFunc(c, a), -1); // same top, c further left
    EXPECT_EQ(sortViewFunc(a, c), 1);
    EXPECT_EQ(sortViewFunc(a, b), -1); // a lies higher
    EXPECT_EQ(sortViewFunc(b, b), 0);
}

TEST_F(FocusLoopTest, TheLoopFollowsTargetsOrTheTreeOrder) {
    // Made in the order a, b, c; the tree order is b (inside the group), a, c.
    setNextKeyViewsAtWindow(&window);
    EXPECT_EQ(focusLoopFrom(b), (QList<QWidget*>{b, a, c}));

    setNextKeyViewsAtWindow(&window, {c, b, a});
    EXPECT_EQ(focusLoopFrom(c), (QList<QWidget*>{c, b, a}));

    // A target outside the window: the tree order again.
    QLineEdit stranger;
    setNextKeyViewsAtWindow(&window, {a, &stranger});
    EXPECT_EQ(focusLoopFrom(b), (QList<QWidget*>{b, a, c}));

    // The entry of `from` moves to the place of `to`: b after c.
    setNextKeyViewsAtWindow(&window, {}, b, c);
    EXPECT_EQ(focusLoopFrom(a), (QList<QWidget*>{a, c, b}));
}

TEST_F(FocusLoopTest, EnablingReachesEveryView) {
    setEnabledToAllSubViewsOfView(false, group);
    EXPECT_FALSE(group->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(a->isEnabled());
    setEnabledToAllSubViewsOfView(true, group);
    EXPECT_TRUE(b->isEnabled());
}
