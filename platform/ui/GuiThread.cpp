/*
 * Compares the calling thread with the application object's; without an application it answers
 * false.
 */
#include "ui/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

namespace qx::ui {

bool isGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace qx::ui
