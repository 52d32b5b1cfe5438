#include "app/argument_scrub.h"
#include "app/instance_guard.h"
#include "app/window_request.h"
#include "core/app_core.h"
#include "core/data_folder.h"
#include "core/restore_command.h"
#include "ui/main_thread_post.h"
#include "ui/qt_translations.h"
#include "ui/tfprincipal.h"
#include "ui/user_prompts.h"
#include "ui/window_request_listener.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stop_token>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path runningExecutable(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0);
    return exe;
}

// Without a screen the program still runs, as an unattended scheduler: Qt is
// pointed at its offscreen platform instead of aborting.
void chooseHeadlessPlatform() {
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// SIGTERM and SIGINT (a service manager stopping the program, Ctrl-C) end it
// the way "Sair" does. The handler only writes a byte; the event loop does
// the rest.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

void quitOnTerminationSignals(vardelo::ui::TFprincipal* window) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        window->sair();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// An installed copy keeps its job store in the user's data folder; its settings file and run
// logs, which are read and written relative to the working folder, go there too, however the
// program was started (menu, autostart, service, terminal). A copy in a writable folder keeps
// working where it was started.
void workInTheDataFolderWhenInstalled(const std::filesystem::path& exeFolder) {
    try {
        const std::filesystem::path folder =
            vardelo::core::storeFolder(exeFolder, vardelo::core::processEnvironment());
        if (folder == exeFolder)
            return;
        vardelo::core::createPrivateFolder(folder);
        std::filesystem::current_path(folder);
    } catch (const std::exception&) {
        // Opening the job store meets the same problem and reports it.
    }
}

// RESTAURAR runs beside a copy that shows its window, with no window of its own; SIGTERM and
// SIGINT stop it (its tools too), and what it created goes.
int restoreFromCommandLine(const std::filesystem::path& exePath,
                           const std::vector<std::string>& arguments) {
    workInTheDataFolderWhenInstalled(exePath.parent_path());
    std::stop_source stop;
    std::jthread watcher;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        watcher = std::jthread([&stop](std::stop_token end) {
            while (!end.stop_requested()) {
                pollfd wait{signalPipe[0], POLLIN, 0};
                if (::poll(&wait, 1, 200) > 0) {
                    stop.request_stop();
                    return;
                }
            }
        });
    }
    vardelo::core::CoreEnvironment environment;
    environment.exePath = exePath;
    environment.arguments = arguments;
    vardelo::core::AppCore core(std::move(environment), [](std::function<void()>) {});
    return core.restauraDaLinha(stop.get_token());
}

} // namespace

int main(int argc, char* argv[]) {
    // The process holds passwords in the clear (the command line's, the jobs', the settings'):
    // no core file, and no other process of the user may read its memory. Another copy's
    // executable path can then no longer be read either; the instance guard falls back to the
    // command line's first word for it.
    ::prctl(PR_SET_DUMPABLE, 0);
    const std::filesystem::path exePath = runningExecutable(argv[0]);
    const std::string nomeExe = exePath.filename().string();
    std::vector<std::string> arguments(argv, argv + argc);
    vardelo::app::escondeSenhas(argc, argv);
    if (vardelo::core::pedeRestauracao(arguments))
        return restoreFromCommandLine(exePath, arguments);

    const std::filesystem::path canal = vardelo::app::canalDaJanela(nomeExe);
    if (vardelo::app::instanciaRecusada(nomeExe, arguments)) {
        // The copy already running shows its window instead; this one still ends in silence.
        vardelo::app::pedeParaMostrarAJanela(canal);
        return 0;
    }

    workInTheDataFolderWhenInstalled(exePath.parent_path());
    chooseHeadlessPlatform();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    vardelo::ui::instalaTraducoesDoQt(application);

    // The core first, then its window, which attaches itself to it; both go in the reverse
    // order, after the core has stopped its runs below.
    vardelo::core::CoreEnvironment environment;
    environment.exePath = exePath;
    environment.arguments = arguments;
    vardelo::core::AppCore core(std::move(environment), vardelo::ui::mainThreadPost());
    vardelo::ui::TFprincipal principal(core);
    quitOnTerminationSignals(&principal);
    try {
        principal.FormCreate();
    } catch (const vardelo::ui::StartupFailure& failure) {
        vardelo::ui::defaultPrompts().message(vardelo::ui::UserPrompts::Icon::Error,
                                              vardelo::ui::TFprincipal::TituloApp,
                                              QString::fromStdString(failure.what()));
        return 1;
    }
    vardelo::ui::PedidosDeAbertura pedidos;
    if (!principal.parametros().ParamExecBkp) {
        QObject::connect(&pedidos, &vardelo::ui::PedidosDeAbertura::abrirPedido, &principal,
                         &vardelo::ui::TFprincipal::mostraAPedido);
        pedidos.escuta(QString::fromStdString(canal.string()));
    }
    const int code = application.exec();
    // Runs still going are stopped (their tools too) and waited for while the window still
    // stands, so each leaves its log and nothing of its work behind.
    core.quit();
    return code;
}
