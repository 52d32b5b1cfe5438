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
    bool fileManager = true; // whether openFolder finds one
    QList<bool> warnings;    // per balloon: shown with the warning icon
    QStringList foldersOpened;
    QList<QString> questions; // "caption: text"
    bool answer = true;       // to every question
    QString fileAnswer;
    QString folderAnswer;
    QString saveAnswer;
    QString lastFilter; // of the last open-file dialog

    void message(Icon icon, const QString& caption, const QString& text) override {
        messages.append({icon, caption, text});
    }
    bool ask(const QString& caption, const QString& text) override {
        questions.append(caption + QStringLiteral(": ") + text);
        return answer;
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
    bool openFolder(const QString& folder) override {
        foldersOpened.append(folder);
        return fileManager;
    }
};

} // namespace vardelo::testing
