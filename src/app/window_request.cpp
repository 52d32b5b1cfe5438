/*
 * Builds the socket path on which a running copy listens, and sends it the request to show its
 * window. Both copies must derive the path from the same name, user and runtime folder, or they
 * miss each other. An empty path makes the request fail without sending.
 */
#include "app/window_request.h"

#include "platform/local_message.h"

#include <cstdlib>
#include <sys/un.h>
#include <unistd.h>

namespace vardelo::app {

namespace {
// What the listener of the running copy expects (see ui::PedidosDeAbertura).
constexpr std::string_view kPedido = "Abrir\n";
} // namespace

std::filesystem::path canalDaJanela(const std::string& nomeExe, uid_t user,
                                    const std::optional<std::string>& runtimeDir) {
    std::filesystem::path canal;
    if (runtimeDir && !runtimeDir->empty() && runtimeDir->front() == '/')
        canal = std::filesystem::path(*runtimeDir) / (nomeExe + ".janela");
    else
        canal = std::filesystem::path("/tmp") / (nomeExe + "-" + std::to_string(user) + ".janela");
    // Keeps a byte for the terminating null: of the 108 bytes on Linux, a path may use 107.
    if (canal.native().size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return canal;
}

std::filesystem::path canalDaJanela(const std::string& nomeExe) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return canalDaJanela(nomeExe, ::getuid(),
                         runtime ? std::optional<std::string>(runtime) : std::nullopt);
}

bool pedeParaMostrarAJanela(const std::filesystem::path& canal) {
    return !canal.empty() &&
           platform::sendLocalMessage(canal, kPedido, std::chrono::milliseconds(2000));
}

} // namespace vardelo::app
