#pragma once

#include <QObject>
#include <functional>

namespace vardelo::ui {

// Runs work on the GUI thread while the calling run thread waits for it, as a
// blocking queued call; an exception thrown there is raised again in the
// caller. Called on the GUI thread itself, the work simply runs.
class GuiHandOver {
public:
    explicit GuiHandOver(QObject* guiObject) : guiObject_(guiObject) {}
    void operator()(const std::function<void()>& work) const;

private:
    QObject* guiObject_;
};

} // namespace vardelo::ui
