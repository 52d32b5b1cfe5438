#pragma once

#include "core/job_service.h"
#include "platform/secret_box.h"
#include "store/job_store.h"
#include "store/sqlite_db.h"
#include "support/temp_dir.h"
#include "ui/recording_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <QtTest>
#include <string>

namespace vardelo::testing {

// A job store in a temporary folder with the key beside it, and the job
// service over it that the editor saves through.
struct StoreFolder {
    TempDir dir;
    RecordingPrompts prompts;
    platform::SecretBox secrets{dir / "key"};
    store::JobStore base{dir / "agendamento.sdb", secrets};
    core::JobService jobs{&base, {}};

    StoreFolder() {
        base.CriaTabelas();
        base.VerificaVersao();
    }

    // One column of one row as SQLite holds it; "<NULL>" for NULL.
    std::string raw(const std::string& column, int id) {
        store::Database db(dir / "agendamento.sdb");
        store::Statement query(db, "select " + column + " from agendamento where ID = :ID");
        query.bind("ID", id);
        if (!query.step())
            return "<no row>";
        return query.isNull(0) ? "<NULL>" : query.text(0);
    }
    std::string count() {
        store::Database db(dir / "agendamento.sdb");
        store::Statement query(db, "select count(*) from agendamento");
        query.step();
        return query.text(0);
    }
};

template <typename Widget> Widget* child(QWidget* window, const char* name) {
    auto* found = window->findChild<Widget*>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// The label that names a field (its buddy), as a screen reader reads it.
inline QString labelOf(QWidget* window, QWidget* field) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == field)
            return label->text().remove(QLatin1Char('&'));
    return {};
}

inline QString focusName(QWidget* window) {
    QWidget* focus = window->focusWidget();
    return focus ? focus->objectName() : QString();
}

// Presses Enter in the window's focused control.
inline void pressEnter(QWidget* window) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key_Return);
}

} // namespace vardelo::testing
