#pragma once

#include <QProcess>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vardelo::testing {

// A private copy of the built program in a folder of its own: the program
// keeps its job store beside its executable, and the instance guard counts
// copies by file name, so each test picks a name nobody else runs.
class ProgramCopy {
public:
    explicit ProgramCopy(const QString& fileName, const QString& folder);
    QString folder() const { return folder_; }
    QString executable() const { return executable_; }

    // Started in the copy's folder on the offscreen platform.
    std::unique_ptr<QProcess> start(const QStringList& arguments = {},
                                    const QStringList& extraEnvironment = {}) const;

private:
    QString folder_;
    QString executable_;
};

// A file name unique to this test process.
QString uniqueProgramName(const QString& stem);

// Waits until the file exists or the time runs out.
bool waitForFile(const QString& path, int milliseconds);

// Waits until the process has written text to its standard error or the time runs out; what it
// wrote stays there for readAllStandardError.
bool waitForStandardError(QProcess& process, const QByteArray& text, int milliseconds);

// Waits until the process catches SIGTERM (from then on a SIGTERM reaches its quit, which runs
// once its start is over) or the time runs out.
bool waitForTerminationHandler(qint64 pid, int milliseconds);

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& path);

// The copy's run logs (LogBackUp), by name.
QStringList runLogs(const ProgramCopy& copy);

// The pid of a child of parent running the named program, or empty.
QString childNamed(qint64 parent, const QByteArray& name);

// Whether the process still runs (a zombie its parent has not reaped counts as gone).
bool processRuns(const QString& pid);

// Every file under the folder (hidden ones included) that holds the bytes.
QStringList filesHolding(const QString& folder, const QByteArray& bytes);

} // namespace vardelo::testing
