#pragma once

#include "platform/client_library.h"

#include <string>
#include <string_view>

namespace vardelo::platform {

// The entry points of the MariaDB client library the program uses, with the library's
// documented C signatures; the handles are opaque to us.
struct MysqlClient {
    using Init = void* (*)(void*);
    using Options = int (*)(void*, int, const void*);
    using RealConnect = void* (*)(void*, const char*, const char*, const char*, const char*,
                                  unsigned int, const char*, unsigned long);
    using ErrorText = const char* (*)(void*);
    using Close = void (*)(void*);
    using RealQuery = int (*)(void*, const char*, unsigned long);
    using StoreResult = void* (*)(void*);
    using NumFields = unsigned int (*)(void*);
    using FetchRow = char** (*)(void*);
    using FetchLengths = unsigned long* (*)(void*);
    using FreeResult = void (*)(void*);

    static constexpr int kOptConnectTimeout = 0;
    static constexpr int kOptReadTimeout = 11;
    static constexpr int kOptWriteTimeout = 12;

    std::string error; // the library or the first entry point that could not be found
    Init init = nullptr;
    Options options = nullptr;
    RealConnect connect = nullptr;
    ErrorText errorText = nullptr;
    Close close = nullptr;
    RealQuery query = nullptr;
    StoreResult storeResult = nullptr;
    NumFields numFields = nullptr;
    FetchRow fetchRow = nullptr;
    FetchLengths fetchLengths = nullptr;
    FreeResult freeResult = nullptr;
};

// The entry points of an opened library; who names it in the error of one that is missing.
inline MysqlClient mysqlClient(const ClientLibrary& library, std::string_view who) {
    MysqlClient c;
    if (!library.handle) {
        c.error = library.error;
        return c;
    }
    c.init = clientSymbol<MysqlClient::Init>(library, "mysql_init", c.error, who);
    c.options = clientSymbol<MysqlClient::Options>(library, "mysql_options", c.error, who);
    c.connect = clientSymbol<MysqlClient::RealConnect>(library, "mysql_real_connect", c.error, who);
    c.errorText = clientSymbol<MysqlClient::ErrorText>(library, "mysql_error", c.error, who);
    c.close = clientSymbol<MysqlClient::Close>(library, "mysql_close", c.error, who);
    c.query = clientSymbol<MysqlClient::RealQuery>(library, "mysql_real_query", c.error, who);
    c.storeResult =
        clientSymbol<MysqlClient::StoreResult>(library, "mysql_store_result", c.error, who);
    c.numFields = clientSymbol<MysqlClient::NumFields>(library, "mysql_num_fields", c.error, who);
    c.fetchRow = clientSymbol<MysqlClient::FetchRow>(library, "mysql_fetch_row", c.error, who);
    c.fetchLengths =
        clientSymbol<MysqlClient::FetchLengths>(library, "mysql_fetch_lengths", c.error, who);
    c.freeResult =
        clientSymbol<MysqlClient::FreeResult>(library, "mysql_free_result", c.error, who);
    return c;
}

} // namespace vardelo::platform
