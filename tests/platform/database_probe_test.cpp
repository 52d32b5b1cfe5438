// The connection test against the real MariaDB and Firebird servers that
// ./test starts on 127.0.0.1 (tests/servers/servers.sh), through the client
// libraries the program loads at run time.
#include "platform/database_probe.h"
#include "support/silent_port.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace vardelo::platform {
namespace {

using namespace std::chrono_literals;

// The port stays text here so that serverFromEnvironment can fill all four settings through one
// table of string pointers; requestFor turns it into a number.
struct Server {
    DatabaseKind kind;
    std::string port, user, password, database;
};

// Joins the prefix for the kind to each suffix, so MySql reads VARDELO_MARIADB_PORT and so on. One
// unset or empty variable is enough to return nullopt: a half-configured server counts as none.
// Any kind other than MySql reads the Firebird names.
std::optional<Server> serverFromEnvironment(DatabaseKind kind) {
    const char* prefix = kind == DatabaseKind::MySql ? "VARDELO_MARIADB_" : "VARDELO_FIREBIRD_";
    Server server{kind, {}, {}, {}, {}};
    const std::pair<const char*, std::string*> wanted[] = {{"PORT", &server.port},
                                                           {"USER", &server.user},
                                                           {"PASSWORD", &server.password},
                                                           {"DATABASE", &server.database}};
    for (const auto& [name, value] : wanted) {
        const char* text = std::getenv((std::string(prefix) + name).c_str());
        // An empty value has to count as missing: an empty port would make std::stoi throw in
        // requestFor.
        if (!text || !*text)
            return std::nullopt;
        *value = text;
    }
    return server;
}

// Gives a request that should connect; the failure tests copy it and spoil one setting. The
// timeout keeps its default unless a test sets it.
ProbeRequest requestFor(const Server& server) {
    ProbeRequest request;
    request.kind = server.kind;
    request.host = "127.0.0.1";
    request.port = std::stoi(server.port);
    request.user = server.user;
    request.password = server.password;
    request.database = server.database;
    return request;
}

using testing::SilentPort;

// Runs each TEST_P once per database kind. The bodies dereference server_ unchecked, so SetUp has
// to end the test when it is empty; GoogleTest does not run a body after a skip or fatal failure
// in SetUp.
class DatabaseProbeTest : public ::testing::TestWithParam<DatabaseKind> {
protected:
    void SetUp() override {
        server_ = serverFromEnvironment(GetParam());
        if (!server_)
            VARDELO_SKIP_OR_FAIL("VARDELO_* server variables not set: run ./test, or "
                                 "source tests/servers/servers.sh and start the servers");
    }
    std::optional<Server> server_;
};

TEST_P(DatabaseProbeTest, ConnectsWithTheRightSettings) {
    ProbeResult result = probeDatabase(requestFor(*server_));
    EXPECT_TRUE(result.connected) << result.reason;
    EXPECT_EQ(result.reason, "");
    EXPECT_NE(result.library.find(clientLibraryName(GetParam())), std::string::npos);
}

// Each request differs from a working one in a single setting, so a failure can be put down to
// that setting.
TEST_P(DatabaseProbeTest, AWrongPasswordOrDatabaseFailsWithTheServersReason) {
    ProbeRequest wrongPassword = requestFor(*server_);
    wrongPassword.password += "x";
    ProbeRequest wrongDatabase = requestFor(*server_);
    wrongDatabase.database += "_inexistente";
    for (const ProbeRequest& request : {wrongPassword, wrongDatabase}) {
        ProbeResult result = probeDatabase(request);
        EXPECT_FALSE(result.connected);
        EXPECT_NE(result.reason, "");
    }
}

TEST_P(DatabaseProbeTest, ARefusedPortFails) {
    ProbeRequest request = requestFor(*server_);
    SilentPort taken; // a port nothing listens on once it is closed
    // The probe goes to the neighbour of the port held by taken: 40000 gives 40001, while 65535,
    // the highest TCP port, gives 1.
    request.port = taken.port() == 65535 ? 1 : taken.port() + 1;
    ProbeResult result = probeDatabase(request);
    EXPECT_FALSE(result.connected);
    EXPECT_NE(result.reason, "");
}

TEST_P(DatabaseProbeTest, AHostThatDoesNotAnswerGivesUpWithinTheLimit) {
    SilentPort silent;
    ProbeRequest request = requestFor(*server_);
    request.port = silent.port();
    request.timeout = 2s;
    // A steady clock, so that a change of the system time during the probe cannot distort the
    // measured wait.
    const auto start = std::chrono::steady_clock::now();
    ProbeResult result = probeDatabase(request);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.connected);
    EXPECT_NE(result.reason, "");
    // Generous: the point is that it ends near the limit, not after the
    // minutes a TCP connect may otherwise wait.
    EXPECT_LT(elapsed, 20s);
}

INSTANTIATE_TEST_SUITE_P(Servers, DatabaseProbeTest,
                         ::testing::Values(DatabaseKind::MySql, DatabaseKind::Firebird),
                         [](const auto& info) {
                             // The name ends the test's full name, as in
                             // ConnectsWithTheRightSettings/MariaDB. GoogleTest requires these
                             // names to be unique, so a third kind in the list needs its own
                             // branch here.
                             return info.param == DatabaseKind::MySql ? "MariaDB" : "Firebird";
                         });

// A plain TEST, outside the fixture, so it runs without the server variables.
TEST(DatabaseProbe, AMissingClientLibraryIsAFailureWithItsReason) {
    testing::TempDir dir;
    ProbeRequest request;
    request.host = "127.0.0.1";
    request.programFolder = dir.path();
    request.libraryName = "libvardelo-nenhum-cliente.so.9";
    ProbeResult result = probeDatabase(request);
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.library, "");
    EXPECT_NE(result.reason.find("libvardelo-nenhum-cliente.so.9"), std::string::npos)
        << result.reason;
}

// The kind is left at its default, so the planted file name must match the client library looked
// up for that default.
TEST(DatabaseProbe, TheProgramFolderIsSearchedBeforeTheSystem) {
    testing::TempDir dir;
    // Not a library at all: loading it must fail rather than fall back.
    std::ofstream(dir / "libfbclient.so.2") << "not an ELF file";
    ProbeRequest request;
    request.host = "127.0.0.1";
    request.programFolder = dir.path();
    ProbeResult result = probeDatabase(request);
    EXPECT_FALSE(result.connected);
    // The full path, not just the file name, shows that the copy in the program folder was the one
    // tried.
    EXPECT_NE(result.reason.find((dir / "libfbclient.so.2").string()), std::string::npos)
        << result.reason;
}

} // namespace
} // namespace vardelo::platform
