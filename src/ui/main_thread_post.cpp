/*
 * Hands out a function that queues work and returns at once, even when called on the main thread.
 */
#include "ui/main_thread_post.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vardelo::ui {

core::HandOver::Post mainThreadPost() {
    return [](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                                  Qt::QueuedConnection);
    };
}

} // namespace vardelo::ui
