#include "platform/database_probe.h"

#include "platform/tcp_connect.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace vardelo::platform {

namespace {

// The few entry points used, declared here with the libraries' documented
// C signatures; the handles are opaque to us.
using MysqlInit = void* (*)(void*);
using MysqlOptions = int (*)(void*, int, const void*);
using MysqlRealConnect = void* (*)(void*, const char*, const char*, const char*, const char*,
                                   unsigned int, const char*, unsigned long);
using MysqlError = const char* (*)(void*);
using MysqlClose = void (*)(void*);

constexpr int kMysqlOptConnectTimeout = 0;
constexpr int kMysqlOptReadTimeout = 11;
constexpr int kMysqlOptWriteTimeout = 12;

using IscStatus = std::intptr_t;
using FbHandle = std::uint32_t;
using IscAttachDatabase = IscStatus (*)(IscStatus*, short, const char*, FbHandle*, short,
                                        const char*);
using IscDetachDatabase = IscStatus (*)(IscStatus*, FbHandle*);
using FbInterpret = IscStatus (*)(char*, unsigned int, const IscStatus**);

constexpr char kDpbVersion1 = 1;
constexpr char kDpbUserName = 28;
constexpr char kDpbPassword = 29;
constexpr char kDpbLcCtype = 48;
constexpr char kDpbConnectTimeout = 57;

// Client libraries start threads of their own and do not all survive being
// unloaded, so a library stays loaded for the life of the process once it
// has been opened.
struct LoadedLibrary {
    void* handle = nullptr;
    std::string file;
    std::string error;
};

// A copy in the program's folder is the one the user put there on purpose:
// it is used alone, and a broken one is reported rather than passed over.
LoadedLibrary loadLibrary(const std::filesystem::path& programFolder, const std::string& name) {
    static std::mutex guard;
    std::lock_guard lock(guard);
    std::string candidate = name;
    if (!programFolder.empty()) {
        std::error_code ignored;
        if (std::filesystem::exists(programFolder / name, ignored))
            candidate = (programFolder / name).string();
    }
    LoadedLibrary loaded;
    if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        loaded.handle = handle;
        loaded.file = candidate;
        return loaded;
    }
    const char* reason = ::dlerror();
    loaded.error = reason ? reason : candidate + ": a biblioteca não pôde ser carregada";
    return loaded;
}

template <typename Function>
Function symbol(const LoadedLibrary& library, const char* name, std::string& missing) {
    void* address = ::dlsym(library.handle, name);
    if (!address && missing.empty())
        missing = library.file + ": função " + name + " não encontrada";
    return reinterpret_cast<Function>(address);
}

ProbeResult probeMysql(const ProbeRequest& request, const LoadedLibrary& library) {
    ProbeResult result;
    result.library = library.file;
    std::string missing;
    auto init = symbol<MysqlInit>(library, "mysql_init", missing);
    auto options = symbol<MysqlOptions>(library, "mysql_options", missing);
    auto connect = symbol<MysqlRealConnect>(library, "mysql_real_connect", missing);
    auto error = symbol<MysqlError>(library, "mysql_error", missing);
    auto close = symbol<MysqlClose>(library, "mysql_close", missing);
    if (!missing.empty()) {
        result.reason = missing;
        return result;
    }
    void* connection = init(nullptr);
    if (!connection) {
        result.reason = "mysql_init: memória insuficiente";
        return result;
    }
    // Each of the three limits bounds one wait: the TCP connect, and every
    // read or write of the handshake after it.
    const unsigned int seconds = static_cast<unsigned int>(request.timeout.count());
    options(connection, kMysqlOptConnectTimeout, &seconds);
    options(connection, kMysqlOptReadTimeout, &seconds);
    options(connection, kMysqlOptWriteTimeout, &seconds);
    const char* database = request.database.empty() ? nullptr : request.database.c_str();
    if (connect(connection, request.host.c_str(), request.user.c_str(), request.password.c_str(),
                database, static_cast<unsigned int>(request.port), nullptr, 0)) {
        result.connected = true;
    } else {
        const char* text = error(connection);
        result.reason = text && *text ? text : "a conexão falhou";
    }
    close(connection);
    return result;
}

void addDpbItem(std::string& dpb, char tag, const std::string& value, std::string& tooLong) {
    if (value.size() > 255) {
        tooLong = "valor com mais de 255 bytes";
        return;
    }
    dpb.push_back(tag);
    dpb.push_back(static_cast<char>(value.size()));
    dpb.append(value);
}

std::string firebirdStatusText(const LoadedLibrary& library, const IscStatus* status) {
    std::string missing;
    auto interpret = symbol<FbInterpret>(library, "fb_interpret", missing);
    if (!interpret)
        return "código " + std::to_string(status[1]);
    std::string text;
    char line[1024];
    const IscStatus* cursor = status;
    while (interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? "código " + std::to_string(status[1]) : text;
}

// Firebird's client waits on a TCP connect for as long as the system lets
// it (minutes), whatever time-out it is given. Opening the port ourselves
// first, within the limit, gives up on a silent host in time. Empty: the
// port answered.
std::string tcpUnreachable(const std::string& host, int port, std::chrono::seconds timeout) {
    return tcpConnect(host, port, timeout).reason;
}

// "host/port:database"; an IPv6 address goes in brackets. No host: the
// database on this machine, reached the client's own way.
std::string firebirdTarget(const ProbeRequest& request) {
    if (request.host.empty())
        return request.database;
    std::string host = request.host;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return host + "/" + std::to_string(request.port) + ":" + request.database;
}

ProbeResult probeFirebird(const ProbeRequest& request, const LoadedLibrary& library) {
    ProbeResult result;
    result.library = library.file;
    std::string missing;
    auto attach = symbol<IscAttachDatabase>(library, "isc_attach_database", missing);
    auto detach = symbol<IscDetachDatabase>(library, "isc_detach_database", missing);
    if (!missing.empty()) {
        result.reason = missing;
        return result;
    }
    std::string dpb(1, kDpbVersion1);
    std::string tooLong;
    addDpbItem(dpb, kDpbUserName, request.user, tooLong);
    addDpbItem(dpb, kDpbPassword, request.password, tooLong);
    addDpbItem(dpb, kDpbLcCtype, "UTF8", tooLong);
    const auto seconds = static_cast<std::uint32_t>(request.timeout.count());
    dpb.push_back(kDpbConnectTimeout);
    dpb.push_back(4);
    for (int shift = 0; shift < 32; shift += 8)
        dpb.push_back(static_cast<char>((seconds >> shift) & 0xFF));
    const std::string target = firebirdTarget(request);
    if (!tooLong.empty() || target.size() > 32767) {
        result.reason = tooLong.empty() ? "caminho da base longo demais" : tooLong;
        return result;
    }

    if (!request.host.empty()) {
        if (std::string unreachable = tcpUnreachable(request.host, request.port, request.timeout);
            !unreachable.empty()) {
            result.reason = unreachable;
            return result;
        }
    }

    IscStatus status[20] = {};
    FbHandle handle = 0;
    attach(status, static_cast<short>(target.size()), target.c_str(), &handle,
           static_cast<short>(dpb.size()), dpb.data());
    if (status[0] == 1 && status[1] != 0) {
        result.reason = firebirdStatusText(library, status);
        return result;
    }
    result.connected = true;
    IscStatus detachStatus[20] = {};
    detach(detachStatus, &handle);
    return result;
}

} // namespace

std::string clientLibraryName(DatabaseKind kind) {
    return kind == DatabaseKind::MySql ? "libmariadb.so.3" : "libfbclient.so.2";
}

ProbeResult probeDatabase(const ProbeRequest& request) {
    const std::string name =
        request.libraryName.empty() ? clientLibraryName(request.kind) : request.libraryName;
    const LoadedLibrary library = loadLibrary(request.programFolder, name);
    if (!library.handle) {
        ProbeResult result;
        result.reason = library.error;
        return result;
    }
    return request.kind == DatabaseKind::MySql ? probeMysql(request, library)
                                               : probeFirebird(request, library);
}

} // namespace vardelo::platform
