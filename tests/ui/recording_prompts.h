#pragma once

#include "ui/user_prompts.h"

#include <QList>
#include <QString>
#include <mutex>

namespace vardelo::testing {

// Remembers every message and balloon, and answers file dialogs with a preset.
class RecordingPrompts final : public ui::UserPrompts {
public:
    struct Shown {
        Icon icon;
        QString caption;
        QString text;
    };
    QList<Shown> messages;
    QList<QString> balloons; // "title: text"
    QString fileAnswer;
    QString folderAnswer;

    void message(Icon icon, const QString& caption, const QString& text) override {
        messages.append({icon, caption, text});
    }
    void balloon(QSystemTrayIcon*, const QString& title, const QString& text) override {
        balloons.append(title + QStringLiteral(": ") + text);
    }
    QString chooseFile(QWidget*, const QString&, const QString&) override { return fileAnswer; }
    QString chooseFolder(QWidget*, const QString&) override { return folderAnswer; }
};

} // namespace vardelo::testing
