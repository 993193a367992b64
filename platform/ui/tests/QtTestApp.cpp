#include "QtTestApp.h"

#include "ui/Animator.h"
#include "ui/UiLayer.h"

#include <QApplication>

// Caches that fontconfig keeps for the life of the process are no leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace qx::ui::test {

QApplication& application() {
    static int argc = 1;
    static char name[] = "qx-ui-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets of finished tests may still be deleted late.
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        installUiLayer();
        Animator::setAnimationsEnabled(false);
        return a;
    }();
    return *app;
}

} // namespace qx::ui::test
