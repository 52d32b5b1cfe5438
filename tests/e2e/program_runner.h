#pragma once

#include <QProcess>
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

} // namespace vardelo::testing
