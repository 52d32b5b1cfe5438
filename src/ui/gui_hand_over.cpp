/*
 * Carries a call to the thread owning guiObject_, and its exception back.
 */
#include "ui/gui_hand_over.h"

#include <QMetaObject>
#include <QThread>
#include <exception>

namespace vardelo::ui {

void GuiHandOver::operator()(const std::function<void()>& work) const {
    // A blocking queued call to one's own thread would wait for itself forever.
    if (QThread::currentThread() == guiObject_->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        guiObject_,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace vardelo::ui
