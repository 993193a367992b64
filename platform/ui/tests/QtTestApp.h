// The Qt application of a test program, made on first use on the main
// thread, with the layer installed.
#pragma once

#include <gtest/gtest.h>

class QApplication;

namespace qx::ui::test {

QApplication& application();

// Runs what the main run loop has due now, in the mode on top of the GUI's
// mode stack, until nothing more is due.
void serviceRunLoop();

// Base of fixtures whose members are widgets: the application exists before them.
class QtTest : public ::testing::Test {
protected:
    QtTest() { application(); }
};

} // namespace qx::ui::test
