/*
 * Starts private copies of the built program for the end-to-end tests and watches them from
 * outside. A ProgramCopy places the executable in a folder; start then runs it there with an
 * adjusted environment and hands the process to the caller. The waiting helpers check files,
 * standard error or /proc against a deadline and report a timeout as false. The /proc helpers read
 * through readAll, so a process that has gone gives empty text instead of an error.
 */
#include "e2e/program_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <csignal>

namespace vardelo::testing {

ProgramCopy::ProgramCopy(const QString& fileName, const QString& folder) : folder_(folder) {
    QDir().mkpath(folder);
    executable_ = QDir(folder).filePath(fileName);
    // QFile::copy does not overwrite, so an earlier file of this name has to go first.
    QFile::remove(executable_);
    QFile::copy(QStringLiteral(VARDELO_PROGRAM), executable_);
    QFile::setPermissions(executable_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup);
}

std::unique_ptr<QProcess> ProgramCopy::start(const QStringList& arguments,
                                             const QStringList& extraEnvironment) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_ + QStringLiteral("/config"));
    // Applied last, so a caller can override the values above. Only the first '=' splits: "A=b=c"
    // sets A to "b=c".
    for (const QString& entry : extraEnvironment)
        environment.insert(entry.section(QLatin1Char('='), 0, 0),
                           entry.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder_);
    process->start(executable_, arguments);
    process->waitForStarted();
    return process;
}

QString uniqueProgramName(const QString& stem) {
    return stem + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

bool waitForFile(const QString& path, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool waitForStandardError(QProcess& process, const QByteArray& text, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    const QProcess::ProcessChannel previous = process.readChannel();
    process.setReadChannel(QProcess::StandardError);
    bool found = false;
    // peek leaves the bytes in the buffer for the caller. The wait is at least 1 ms, even if the
    // deadline passes between the check and the call.
    while (!(found = process.peek(process.bytesAvailable()).contains(text)) &&
           !deadline.hasExpired() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    // The last bytes may arrive just as the process ends or the time runs out, so the buffer is
    // searched once more.
    found = found || process.peek(process.bytesAvailable()).contains(text);
    process.setReadChannel(previous);
    return found;
}

bool waitForTerminationHandler(qint64 pid, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    for (;;) {
        // SigCgt is a hexadecimal mask in which signal n has bit n - 1: SIGTERM is 15, so the bit
        // tested is 0x4000.
        for (const QByteArray& line : readAll(status).split('\n'))
            if (line.startsWith("SigCgt:") &&
                (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1))))
                return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList runLogs(const ProgramCopy& copy) {
    return QDir(copy.folder() + "/LogBackUp").entryList(QDir::Files, QDir::Name);
}

QString childNamed(qint64 parent, const QByteArray& name) {
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        const QByteArray stat = readAll("/proc/" + pid + "/stat");
        // The name stands in parentheses and may contain some itself, hence the last ')'. In "12
        // (gbak) S 7 ..." the text from close + 2 splits into "S", "7" and so on, so rest[1] is
        // the parent.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0 || stat.mid(open + 1, close - open - 1) != name)
            continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == parent)
            return pid;
    }
    return {};
}

bool processRuns(const QString& pid) {
    const QByteArray stat = readAll("/proc/" + pid + "/stat");
    // The state letter follows the name's closing parenthesis, and Z marks a zombie.
    return !stat.isEmpty() && !stat.contains(") Z ");
}

QStringList filesHolding(const QString& folder, const QByteArray& bytes) {
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (readAll(file).contains(bytes))
            holding << file;
    }
    return holding;
}

} // namespace vardelo::testing
