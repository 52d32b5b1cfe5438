#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace vardelo::ui {

// Every message box, file dialog and tray balloon of the program goes through
// this seam, so tests can read and answer them and a start on a machine
// without a screen never waits on a dialog nobody can see.
class UserPrompts {
public:
    enum class Icon { Information, Error };

    virtual ~UserPrompts() = default;
    virtual void message(Icon icon, const QString& caption, const QString& text) = 0;
    // A yes-or-no question; true for yes. "No" is what Enter and Escape answer, and what a
    // machine without a screen answers.
    virtual bool ask(const QString& caption, const QString& text) = 0;
    // warning: the balloon of a failure, with the warning icon.
    virtual void balloon(QSystemTrayIcon* tray, const QString& title, const QString& text,
                         bool warning = false) = 0;
    // An empty result means the user cancelled.
    virtual QString chooseFile(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& caption) = 0;
    // A file name to write to; the file may or may not exist.
    virtual QString chooseSaveFile(QWidget* parent, const QString& caption) = 0;
    // Shows the folder in the desktop's file manager; false when none could be started.
    virtual bool openFolder(const QString& folder) = 0;
};

class AvisosDaArea;

// Real widgets: message boxes, file dialogs and the tray's balloon; without a tray on view,
// the desktop's notices (else standard error).
class WidgetPrompts final : public UserPrompts {
public:
    WidgetPrompts();
    ~WidgetPrompts() override;
    void message(Icon icon, const QString& caption, const QString& text) override;
    bool ask(const QString& caption, const QString& text) override;
    void balloon(QSystemTrayIcon* tray, const QString& title, const QString& text,
                 bool warning) override;
    QString chooseFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption) override;
    QString chooseSaveFile(QWidget* parent, const QString& caption) override;
    // Through the desktop (QDesktopServices).
    bool openFolder(const QString& folder) override;

private:
    std::unique_ptr<AvisosDaArea> area_; // made on first use, once the application exists
};

// For the offscreen platform: each message and balloon is one line "caption: text" on standard
// error, questions are answered "no", file dialogs answer "cancelled", and a folder to open is
// named on standard error.
class ConsolePrompts final : public UserPrompts {
public:
    void message(Icon icon, const QString& caption, const QString& text) override;
    bool ask(const QString& caption, const QString& text) override;
    void balloon(QSystemTrayIcon* tray, const QString& title, const QString& text,
                 bool warning) override;
    QString chooseFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption) override;
    QString chooseSaveFile(QWidget* parent, const QString& caption) override;
    bool openFolder(const QString& folder) override;
};

// ConsolePrompts on the offscreen platform, WidgetPrompts elsewhere.
UserPrompts& defaultPrompts();

} // namespace vardelo::ui
