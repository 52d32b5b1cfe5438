#include "platform/mysql_session.h"

#include <dlfcn.h>
#include <mutex>

namespace vardelo::platform {

namespace {

using MysqlInit = void* (*)(void*);
using MysqlOptions = int (*)(void*, int, const void*);
using MysqlRealConnect = void* (*)(void*, const char*, const char*, const char*, const char*,
                                   unsigned int, const char*, unsigned long);
using MysqlErrorText = const char* (*)(void*);
using MysqlClose = void (*)(void*);
using MysqlRealQuery = int (*)(void*, const char*, unsigned long);
using MysqlStoreResult = void* (*)(void*);
using MysqlNumFields = unsigned int (*)(void*);
using MysqlFetchRow = char** (*)(void*);
using MysqlFetchLengths = unsigned long* (*)(void*);
using MysqlFreeResult = void (*)(void*);

constexpr int kOptConnectTimeout = 0;
constexpr int kOptReadTimeout = 11;
constexpr int kOptWriteTimeout = 12;

// The library's entry points, found once; a library that cannot be used says why every time.
struct Client {
    std::string error;
    MysqlInit init = nullptr;
    MysqlOptions options = nullptr;
    MysqlRealConnect connect = nullptr;
    MysqlErrorText errorText = nullptr;
    MysqlClose close = nullptr;
    MysqlRealQuery query = nullptr;
    MysqlStoreResult storeResult = nullptr;
    MysqlNumFields numFields = nullptr;
    MysqlFetchRow fetchRow = nullptr;
    MysqlFetchLengths fetchLengths = nullptr;
    MysqlFreeResult freeResult = nullptr;
};

template <typename F> void find(void* library, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    if (!function && error.empty())
        error = std::string("libmariadb: função ") + name + " não encontrada";
}

// Loaded for the life of the process: client libraries do not all survive being unloaded.
const Client& client() {
    static const Client loaded = [] {
        Client c;
        void* library = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            c.error = reason ? reason : "libmariadb.so.3 não pôde ser carregada";
            return c;
        }
        find(library, "mysql_init", c.init, c.error);
        find(library, "mysql_options", c.options, c.error);
        find(library, "mysql_real_connect", c.connect, c.error);
        find(library, "mysql_error", c.errorText, c.error);
        find(library, "mysql_close", c.close, c.error);
        find(library, "mysql_real_query", c.query, c.error);
        find(library, "mysql_store_result", c.storeResult, c.error);
        find(library, "mysql_num_fields", c.numFields, c.error);
        find(library, "mysql_fetch_row", c.fetchRow, c.error);
        find(library, "mysql_fetch_lengths", c.fetchLengths, c.error);
        find(library, "mysql_free_result", c.freeResult, c.error);
        return c;
    }();
    return loaded;
}

std::string lastError(void* connection, const char* fallback) {
    const char* text = client().errorText(connection);
    return text && *text ? text : fallback;
}

struct Result {
    void* handle;
    ~Result() {
        if (handle)
            client().freeResult(handle);
    }
};

} // namespace

MysqlSession::MysqlSession(const MysqlLogin& login) {
    const Client& c = client();
    if (!c.error.empty())
        throw MysqlError(c.error);
    connection_ = c.init(nullptr);
    if (!connection_)
        throw MysqlError("mysql_init: memória insuficiente");
    const unsigned int connectSeconds = static_cast<unsigned int>(login.connectTimeout.count());
    const unsigned int readSeconds = static_cast<unsigned int>(login.readTimeout.count());
    c.options(connection_, kOptConnectTimeout, &connectSeconds);
    c.options(connection_, kOptReadTimeout, &readSeconds);
    c.options(connection_, kOptWriteTimeout, &readSeconds);
    const char* database = login.database.empty() ? nullptr : login.database.c_str();
    if (!c.connect(connection_, login.host.c_str(), login.user.c_str(), login.password.c_str(),
                   database, static_cast<unsigned int>(login.port), nullptr, 0)) {
        const std::string reason = lastError(connection_, "a conexão falhou");
        c.close(connection_);
        connection_ = nullptr;
        throw MysqlError(reason);
    }
}

MysqlSession::~MysqlSession() {
    if (connection_)
        client().close(connection_);
}

void MysqlSession::execute(const std::string& statement) {
    const Client& c = client();
    if (c.query(connection_, statement.data(), statement.size()) != 0)
        throw MysqlError(lastError(connection_, "o comando falhou"));
    Result discarded{c.storeResult(connection_)};
}

std::vector<MysqlRow> MysqlSession::query(const std::string& statement, std::size_t maxRows) {
    const Client& c = client();
    if (c.query(connection_, statement.data(), statement.size()) != 0)
        throw MysqlError(lastError(connection_, "a consulta falhou"));
    Result result{c.storeResult(connection_)};
    if (!result.handle)
        throw MysqlError(lastError(connection_, "a consulta não devolveu linhas"));
    const unsigned int fields = c.numFields(result.handle);
    std::vector<MysqlRow> rows;
    while (char** row = c.fetchRow(result.handle)) {
        if (rows.size() == maxRows)
            throw MysqlError("a consulta devolveu mais de " + std::to_string(maxRows) + " linhas");
        const unsigned long* lengths = c.fetchLengths(result.handle);
        MysqlRow values;
        for (unsigned int i = 0; i < fields; ++i)
            values.push_back(row[i] ? std::optional<std::string>(std::string(row[i], lengths[i]))
                                    : std::nullopt);
        rows.push_back(std::move(values));
    }
    return rows;
}

std::string quoteMysqlIdentifier(std::string_view name) {
    std::string quoted = "`";
    for (char ch : name) {
        if (ch == '`')
            quoted += '`';
        quoted += ch;
    }
    return quoted + "`";
}

} // namespace vardelo::platform
