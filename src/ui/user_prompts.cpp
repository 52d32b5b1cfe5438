/*
 * Two ways to speak to the user behind one interface: Qt dialogs and tray balloons, or lines on
 * standard error with fixed answers. defaultPrompts picks one by the Qt platform in use, and
 * callers work with the interface alone. printLine serves the console version and is also handed
 * to the desktop notices that WidgetPrompts falls back on.
 */
#include "ui/user_prompts.h"

#include "ui/desktop_notifications.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QUrl>
#include <cstdio>

namespace vardelo::ui {

namespace {
// The line is built whole as UTF-8, written in one call and flushed, so it is out before the
// caller goes on.
void printLine(const QString& caption, const QString& text) {
    QByteArray line = (caption + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

// Defined here because the unique_ptr member needs the complete AvisosDaArea type, which the
// header only declares.
WidgetPrompts::WidgetPrompts() = default;
WidgetPrompts::~WidgetPrompts() = default;

// Blocks the caller until the box is closed, while the event loop goes on running: timers and
// other events can still reach the program meanwhile.
void WidgetPrompts::message(Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    text, QMessageBox::Ok);
    box.exec();
}

bool WidgetPrompts::ask(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The warning flag affects only the tray's icon; the fallback passes on just title and text.
void WidgetPrompts::balloon(QSystemTrayIcon* tray, const QString& title, const QString& text,
                            bool warning) {
    if (tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray->showMessage(title, text,
                          warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
        return;
    }
    // Made on the first balloon that finds no visible tray, then kept for later ones.
    if (!area_)
        area_ = std::make_unique<AvisosDaArea>(printLine);
    area_->mostra(title, text);
}

QString WidgetPrompts::chooseFile(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

// Hidden folders are not offered, as a folder picker of the desktop would.
QString WidgetPrompts::chooseFolder(QWidget* parent, const QString& caption) {
    return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
}

// No filter and no default extension: the name is taken as the user typed it.
QString WidgetPrompts::chooseSaveFile(QWidget* parent, const QString& caption) {
    return QFileDialog::getSaveFileName(parent, caption);
}

bool WidgetPrompts::openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void ConsolePrompts::message(Icon, const QString& caption, const QString& text) {
    printLine(caption, text);
}

// The question is still printed, so the log shows what was answered with "no".
bool ConsolePrompts::ask(const QString& caption, const QString& text) {
    printLine(caption, text);
    return false;
}

void ConsolePrompts::balloon(QSystemTrayIcon*, const QString& title, const QString& text, bool) {
    printLine(title, text);
}

QString ConsolePrompts::chooseFile(QWidget*, const QString&, const QString&) {
    return {};
}

QString ConsolePrompts::chooseFolder(QWidget*, const QString&) {
    return {};
}

QString ConsolePrompts::chooseSaveFile(QWidget*, const QString&) {
    return {};
}

bool ConsolePrompts::openFolder(const QString& folder) {
    printLine(QStringLiteral("Abrir pasta"), folder);
    return true;
}

// Both objects live until the program ends, so callers may keep the reference. Call it once the
// QGuiApplication exists, since the platform name is known only then.
UserPrompts& defaultPrompts() {
    static WidgetPrompts widgets;
    static ConsolePrompts console;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return console;
    return widgets;
}

} // namespace vardelo::ui
