#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace vardelo::platform {

enum class DatabaseKind { Firebird, MySql };

// One attempt to open a connection, made with the database's own client
// library loaded at run time, so the program starts and runs backups on a
// machine that has only one of them (or neither).
struct ProbeRequest {
    DatabaseKind kind = DatabaseKind::Firebird;
    std::string host;
    std::string user;
    std::string password;
    int port = 3050;
    std::string database;
    // Looked in first for the client library; the system's library after it.
    std::filesystem::path programFolder;
    // Empty: libfbclient.so.2 or libmariadb.so.3 by the kind.
    std::string libraryName;
    std::chrono::seconds timeout{10};
};

struct ProbeResult {
    bool connected = false;
    std::string library; // the file that was loaded; empty when none could be
    std::string reason;  // why it failed; empty on success
};

// The connection is closed again before returning. Never throws; blocks for
// at most about the request's timeout when the host does not answer.
ProbeResult probeDatabase(const ProbeRequest& request);

// The client library file a kind uses.
std::string clientLibraryName(DatabaseKind kind);

} // namespace vardelo::platform
