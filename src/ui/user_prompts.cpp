#include "ui/user_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QUrl>
#include <cstdio>

namespace vardelo::ui {

void WidgetPrompts::message(Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    text, QMessageBox::Ok);
    box.exec();
}

void WidgetPrompts::balloon(QSystemTrayIcon* tray, const QString& title, const QString& text,
                            bool warning) {
    if (tray)
        tray->showMessage(title, text,
                          warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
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

void WidgetPrompts::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

namespace {
void printLine(const QString& caption, const QString& text) {
    QByteArray line = (caption + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void ConsolePrompts::message(Icon, const QString& caption, const QString& text) {
    printLine(caption, text);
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

void ConsolePrompts::openFolder(const QString& folder) {
    printLine(QStringLiteral("Abrir pasta"), folder);
}

UserPrompts& defaultPrompts() {
    static WidgetPrompts widgets;
    static ConsolePrompts console;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return console;
    return widgets;
}

} // namespace vardelo::ui
