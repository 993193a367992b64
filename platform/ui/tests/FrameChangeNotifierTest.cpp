/*
 * Checks which geometry changes post a view-frame notification, by collecting the posted views in
 * a list that each test compares with what it expects.
 */
#include "ui/FrameChangeNotifier.h"
#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace qx::ui;
using qx::foundation::NotificationCenter;

namespace {

class FrameChangeNotifierTest : public test::QtTest {
protected:
    void SetUp() override {
        window.resize(400, 300);
        view = new QWidget(&window);
        view->setGeometry(10, 10, 100, 50);
        // Showing a window can itself bring geometry events, so the observer is added only once
        // the window is exposed and the list starts empty.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        NotificationCenter::defaultCenter().addObserver(
            this, kViewFrameDidChangeNotification, nullptr,
            [this](const auto& n) { posted.push_back(static_cast<QWidget*>(n.object.pointerValue())); });
    }
    // The observer's callback captures this fixture and must not outlive it.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(this); }

    QWidget window;
    QWidget* view = nullptr;
    std::vector<QWidget*> posted;
};

} // namespace

TEST_F(FrameChangeNotifierTest, EachFrameChangeOfAViewIsPostedOnce) {
    view->resize(120, 50);
    EXPECT_EQ(posted, std::vector<QWidget*>{view});

    posted.clear();
    // Qt delivers a move event and a resize event for this call, yet one post is expected.
    view->setGeometry(20, 30, 60, 40); // moved and resized at once
    EXPECT_EQ(posted, std::vector<QWidget*>{view});

    posted.clear();
    view->setGeometry(20, 30, 60, 40); // no change
    EXPECT_TRUE(posted.empty());
}

TEST_F(FrameChangeNotifierTest, AWindowPostsWhenResizedNotWhenMoved) {
    window.move(window.pos() + QPoint(15, 25));
    // Events for a top-level window may still be queued; handle them before looking at the list.
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.empty());

    window.resize(420, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, std::vector<QWidget*>{&window});
}
