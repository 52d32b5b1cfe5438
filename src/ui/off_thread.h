#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <thread>
#include <type_traits>

namespace vardelo::ui {

// Runs work (which must not throw) on a thread of its own while the window keeps painting but
// takes no input, the wait cursor shown; gives back what the work gave. Each such work has its
// own total bound (a connection's timeout, a notice's), so the wait ends.
template <typename Work> std::invoke_result_t<Work> semTravarAJanela(Work work) {
    std::invoke_result_t<Work> resultado{};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop espera;
    std::thread trabalho([&] {
        resultado = work();
        QMetaObject::invokeMethod(&espera, &QEventLoop::quit, Qt::QueuedConnection);
    });
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    trabalho.join();
    QApplication::restoreOverrideCursor();
    return resultado;
}

} // namespace vardelo::ui
