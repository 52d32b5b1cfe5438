#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::platform {

class MysqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MysqlLogin {
    std::string host;
    int port = 3306;
    std::string user;
    std::string password;
    std::string database; // empty: none chosen
    std::chrono::seconds connectTimeout{10};
    // Bounds each wait for the server's answer (a count over a large table included).
    std::chrono::seconds readTimeout{600};
};

using MysqlRow = std::vector<std::optional<std::string>>;

// One connection through the MariaDB client library, loaded at run time (as the database probe
// loads it), for the few statements the program sends itself. Closed when the object goes.
// Every failure throws MysqlError with the server's or the library's words.
class MysqlSession {
public:
    explicit MysqlSession(const MysqlLogin& login);
    ~MysqlSession();
    MysqlSession(const MysqlSession&) = delete;
    MysqlSession& operator=(const MysqlSession&) = delete;

    void execute(const std::string& statement);
    // At most maxRows rows are kept; more throws.
    std::vector<MysqlRow> query(const std::string& statement, std::size_t maxRows = 100000);

private:
    void* connection_ = nullptr;
};

// A name quoted as a MySQL identifier (backquotes, an inner backquote doubled).
std::string quoteMysqlIdentifier(std::string_view name);

} // namespace vardelo::platform
