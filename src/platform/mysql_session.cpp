/*
 * Runs SQL statements over one connection through library functions looked up at run time. The
 * constructor gets the shared function table, sets the time-outs and connects; execute and query
 * then use that handle until the destructor closes it. Result sets are fetched whole into client
 * memory and freed by a small guard, also when an exception leaves the method. Failures become
 * MysqlError, with the library's text where it has one.
 */
#include "platform/mysql_session.h"

#include "platform/mysql_client.h"

namespace vardelo::platform {

namespace {

using Client = MysqlClient;

// Loaded once, from the system's search; a library that cannot be used says why every time.
const Client& client() {
    // A local static is initialised once even when several threads arrive together, and every
    // session shares the table.
    static const Client loaded =
        mysqlClient(loadClientLibrary({}, "libmariadb.so.3"), "libmariadb");
    return loaded;
}

// Copies the text, because the library's buffer belongs to the connection and does not outlive it.
// An empty text gives the fallback.
std::string lastError(void* connection, const char* fallback) {
    const char* text = client().errorText(connection);
    return text && *text ? text : fallback;
}

// Owns a stored result; the handle may be null, as after a statement that yields no rows.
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
    // The time-outs must be set between init and connect to apply to the connection attempt. The
    // library reads them as unsigned int through the pointer.
    c.options(connection_, Client::kOptConnectTimeout, &connectSeconds);
    c.options(connection_, Client::kOptReadTimeout, &readSeconds);
    c.options(connection_, Client::kOptWriteTimeout, &readSeconds);
    const char* database = login.database.empty() ? nullptr : login.database.c_str();
    if (!c.connect(connection_, login.host.c_str(), login.user.c_str(), login.password.c_str(),
                   database, static_cast<unsigned int>(login.port), nullptr, 0)) {
        // The reason is taken before close frees the handle. Closing by hand is needed since a
        // constructor that throws gets no destructor call.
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
    // Rows the statement may have produced must be taken off the connection before the next
    // statement can be sent.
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
        // Tested before a row is added: with maxRows 2, two rows pass and a third throws.
        if (rows.size() == maxRows)
            throw MysqlError("a consulta devolveu mais de " + std::to_string(maxRows) + " linhas");
        // The lengths belong to the row just fetched, so they are asked for anew each time. They
        // let values contain zero bytes; a null pointer is SQL NULL, distinct from an empty
        // string.
        const unsigned long* lengths = c.fetchLengths(result.handle);
        MysqlRow values;
        for (unsigned int i = 0; i < fields; ++i)
            values.push_back(row[i] ? std::optional<std::string>(std::string(row[i], lengths[i]))
                                    : std::nullopt);
        rows.push_back(std::move(values));
    }
    return rows;
}

// For example, a`b becomes `a``b`.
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
