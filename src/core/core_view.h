#pragma once

#include "store/agenda.h"

#include <string>

namespace vardelo::core {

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
    virtual void balloon(const std::string& title, const std::string& text) = 0;
    virtual void message(Icon icon, const std::string& caption, const std::string& text) = 0;
    // The process runs one unattended backup: no menu to offer, a hint that says so.
    virtual void unattendedStarted() = 0;
    // The unattended backup has ended: the program ends a few seconds later.
    virtual void unattendedFinished() = 0;
    // Which jobs need attention changed (AppCore::atencoes); shown as marks, never as prompts.
    virtual void healthChanged() {}
};

} // namespace vardelo::core
