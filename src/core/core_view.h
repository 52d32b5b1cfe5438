#pragma once

#include "core/backup_run.h"
#include "store/agenda.h"

#include <string>

namespace vardelo::core {

// A tray balloon: its title, its text, and whether it warns (a failed run) or informs.
struct Balao {
    std::string titulo;
    std::string texto;
    bool aviso = false;

    bool operator==(const Balao&) const = default;
};

// What the application core asks of whatever shows it (the main window, or a test). Every call
// comes on the main thread.
class CoreView {
public:
    enum class Icon { Information, Error };

    virtual ~CoreView() = default;
    // The job table was loaded anew: show it whole.
    virtual void jobsChanged() = 0;
    // One run report changed a row's status (and maybe its last-run time).
    virtual void rowChanged(const store::ReportEffect& effect) = 0;
    virtual void balloon(const Balao& balao) = 0;
    virtual void message(Icon icon, const std::string& caption, const std::string& text) = 0;
    // The process runs one unattended backup: no menu to offer, a hint that says so.
    virtual void unattendedStarted() = 0;
    // The unattended backup has ended: the program ends a few seconds later.
    virtual void unattendedFinished() = 0;
    // Which jobs need attention changed (AppCore::atencoes); shown as marks, never as prompts.
    virtual void healthChanged() {}
    // How far a run of job id (named nome) has come; only the latest of each stage arrives.
    virtual void progressChanged(const std::string& /*id*/, const std::string& /*nome*/,
                                 const RunProgress& /*progress*/) {}
    // The run of job id has ended: no more progress to show for it.
    virtual void runEnded(const std::string& /*id*/) {}
};

} // namespace vardelo::core
