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
    QList<bool> warnings;    // per balloon: shown with the warning icon
    QStringList foldersOpened;
    QString fileAnswer;
    QString folderAnswer;
    QString saveAnswer;
    QString lastFilter; // of the last open-file dialog

    void message(Icon icon, const QString& caption, const QString& text) override {
        messages.append({icon, caption, text});
    }
    void balloon(QSystemTrayIcon*, const QString& title, const QString& text,
                 bool warning) override {
        balloons.append(title + QStringLiteral(": ") + text);
        warnings.append(warning);
    }
    QString chooseFile(QWidget*, const QString&, const QString& filter) override {
        lastFilter = filter;
        return fileAnswer;
    }
    QString chooseFolder(QWidget*, const QString&) override { return folderAnswer; }
    QString chooseSaveFile(QWidget*, const QString&) override { return saveAnswer; }
    void openFolder(const QString& folder) override { foldersOpened.append(folder); }
};

} // namespace vardelo::testing
