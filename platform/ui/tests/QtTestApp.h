// The Qt application of a test program, made on first use on the main
// thread, with the layer installed.
#pragma once

#include <gtest/gtest.h>

class QApplication;

namespace qx::ui::test {

QApplication& application();

// Base of fixtures whose members are widgets: the application exists before them.
class QtTest : public ::testing::Test {
protected:
    QtTest() { application(); }
};

} // namespace qx::ui::test
