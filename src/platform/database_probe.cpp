/*
 * Tests whether a database accepts a login by making one real connection through its client
 * library and closing it again. probeDatabase picks the library name, loads it and hands it to the
 * MySQL or the Firebird path; a failed load ends there with the loader's reason. Both paths look
 * up their entry points first, since nothing can be called before that, and report failures as
 * text in ProbeResult::reason. The Firebird path adds a plain TCP check before it attaches to a
 * named host.
 */
#include "platform/database_probe.h"

#include "platform/mysql_client.h"
#include "platform/tcp_connect.h"

#include <cstdint>
#include <cstring>

namespace vardelo::platform {

namespace {

// The few Firebird entry points used, declared here with the library's documented C
// signatures; the handles are opaque to us.
using IscStatus = std::intptr_t;
using FbHandle = std::uint32_t;
using IscAttachDatabase = IscStatus (*)(IscStatus*, short, const char*, FbHandle*, short,
                                        const char*);
using IscDetachDatabase = IscStatus (*)(IscStatus*, FbHandle*);
using FbInterpret = IscStatus (*)(char*, unsigned int, const IscStatus**);

// Tags of the Firebird parameter block, which is a version byte followed by items of tag, one
// length byte and value.
constexpr char kDpbVersion1 = 1;
constexpr char kDpbUserName = 28;
constexpr char kDpbPassword = 29;
constexpr char kDpbLcCtype = 48;
constexpr char kDpbConnectTimeout = 57;

using LoadedLibrary = ClientLibrary;

template <typename Function>
Function symbol(const LoadedLibrary& library, const char* name, std::string& missing) {
    return clientSymbol<Function>(library, name, missing, library.file);
}

ProbeResult probeMysql(const ProbeRequest& request, const LoadedLibrary& library) {
    ProbeResult result;
    result.library = library.file;
    const MysqlClient client = mysqlClient(library, library.file);
    if (!client.error.empty()) {
        result.reason = client.error;
        return result;
    }
    // init allocates the connection object, so each path after the null test must reach close,
    // whether or not the connect works.
    void* connection = client.init(nullptr);
    if (!connection) {
        result.reason = "mysql_init: memória insuficiente";
        return result;
    }
    // Each of the three limits bounds one wait: the TCP connect, and every
    // read or write of the handshake after it.
    const unsigned int seconds = static_cast<unsigned int>(request.timeout.count());
    client.options(connection, MysqlClient::kOptConnectTimeout, &seconds);
    client.options(connection, MysqlClient::kOptReadTimeout, &seconds);
    client.options(connection, MysqlClient::kOptWriteTimeout, &seconds);
    // A null name logs in without choosing a default database, so an empty field still tests host
    // and login.
    const char* database = request.database.empty() ? nullptr : request.database.c_str();
    if (client.connect(connection, request.host.c_str(), request.user.c_str(),
                       request.password.c_str(), database, static_cast<unsigned int>(request.port),
                       nullptr, 0)) {
        result.connected = true;
    } else {
        // The text belongs to the connection object, hence the copy into reason before close frees
        // it.
        const char* text = client.errorText(connection);
        result.reason = text && *text ? text : "a conexão falhou";
    }
    client.close(connection);
    return result;
}

// Leaves dpb untouched when the value is too long and notes that in tooLong; probeFirebird tests
// it once, after the items are added.
void addDpbItem(std::string& dpb, char tag, const std::string& value, std::string& tooLong) {
    // The length is a single byte, so 255 is the largest it can state; a cut value would be a
    // different user or password.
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
    // Each call writes one message and moves cursor to the next, returning 0 at the end; two
    // messages come out as "a; b".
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
    // "::1", port 3050 and "/dados/a.fdb" give "[::1]/3050:/dados/a.fdb"; the brackets keep the
    // address's own colons apart from the one before the database.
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
    // missing keeps the first name not found, so one test after both lookups covers either.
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
    // Four bytes, lowest first: 10 seconds goes in as 10, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        dpb.push_back(static_cast<char>((seconds >> shift) & 0xFF));
    const std::string target = firebirdTarget(request);
    // attach takes the target's length as a short, whose largest value is 32767.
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
    // A status vector reports an error as 1 followed by a non-zero code; otherwise handle is open
    // and has to be detached.
    if (status[0] == 1 && status[1] != 0) {
        result.reason = firebirdStatusText(library, status);
        return result;
    }
    result.connected = true;
    // The detach gets a vector of its own, and its outcome does not change the result: the login
    // has already been proved.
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
    const LoadedLibrary library = loadClientLibrary(request.programFolder, name);
    if (!library.handle) {
        ProbeResult result;
        result.reason = library.error;
        return result;
    }
    return request.kind == DatabaseKind::MySql ? probeMysql(request, library)
                                               : probeFirebird(request, library);
}

} // namespace vardelo::platform
