// Servers that misbehave in ways a real one rarely shows on cue: trickling, silent, endless,
// cut off mid-reply, or pointing the data connection at another port. Each upload or session
// must end within its bound, with the reason, and send nothing more to a server it gave up on.
#include "offsite/envia_ftp.h"
#include "offsite/ftp_error.h"
#include "offsite/ftp_log.h"
#include "offsite/remote_session.h"
#include "scripted_peer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardelo::offsite {
namespace {

using namespace std::chrono_literals;
using testing::PeerConnection;
using testing::ScriptedPeer;
using Clock = std::chrono::steady_clock;

SessionBounds quick() {
    SessionBounds bounds;
    bounds.reply = 1s;
    bounds.quit = 1s;
    return bounds;
}

RemoteEndpoint at(const ScriptedPeer& peer) {
    return {Transport::Ftp, "127.0.0.1", peer.port(), "u", "p"};
}

// What open() says of a peer, and how long it took.
struct Opening {
    std::string error;
    Clock::duration took;
};

Opening openAgainst(const ScriptedPeer& peer) {
    RemoteSession session(at(peer), quick(), {});
    const auto started = Clock::now();
    try {
        session.open();
    } catch (const FtpError& e) {
        return {e.what(), Clock::now() - started};
    }
    return {"", Clock::now() - started};
}

void greetAndLogIn(PeerConnection& connection) {
    connection.send("220 Scripted peer.\r\n");
    connection.readLine();
    connection.send("331 Password required.\r\n");
    connection.readLine();
    connection.send("230 Logged in.\r\n");
}

struct GreetingCase {
    const char* what;
    ScriptedPeer::Script script;
    const char* error; // open() fails with a message that holds this
};

void PrintTo(const GreetingCase& c, std::ostream* os) {
    *os << c.what;
}

class BadGreeting : public ::testing::TestWithParam<GreetingCase> {};

// Every case would hang or grow without end on a reader that waits per byte or per line.
TEST_P(BadGreeting, EndsTheSessionWithinItsBound) {
    ScriptedPeer peer(GetParam().script);
    const Opening opening = openAgainst(peer);
    EXPECT_NE(opening.error.find(GetParam().error), std::string::npos) << opening.error;
    EXPECT_TRUE(opening.error.starts_with("Falha ao conectar em 127.0.0.1:")) << opening.error;
    EXPECT_LT(opening.took, 5s);
    EXPECT_TRUE(peer.commands().empty()) << ::testing::PrintToString(peer.commands());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadGreeting,
    ::testing::Values(GreetingCase{"greeting_trickled_a_byte_at_a_time",
                                   [](PeerConnection& c) {
                                       c.send("220 ");
                                       while (c.pause(200ms))
                                           c.send("x");
                                   },
                                   "Conexão: o servidor não respondeu a tempo"},
                      GreetingCase{"greeting_of_endless_lines",
                                   [](PeerConnection& c) {
                                       const std::string line =
                                           "220-" + std::string(200, 'x') + "\r\n";
                                       while (c.pause(1ms))
                                           for (int i = 0; i < 50; ++i)
                                               c.send(line);
                                   },
                                   "resposta do servidor com mais de 65536 bytes"},
                      // libcurl keeps only the head of an over-long line: the cap holds on the
                      // bytes that arrive, or the line would run until the reply's time bound.
                      GreetingCase{"greeting_of_one_endless_line",
                                   [](PeerConnection& c) {
                                       c.send("220 ");
                                       const std::string piece(10000, 'x');
                                       while (c.pause(1ms))
                                           c.send(piece);
                                   },
                                   "resposta do servidor com mais de 65536 bytes"},
                      GreetingCase{"connection_closed_inside_a_multi_line_greeting",
                                   [](PeerConnection& c) { c.send("220-hello\r\n"); },
                                   "conexão encerrada pelo servidor"},
                      GreetingCase{"silence", [](PeerConnection& c) { c.stayOpen(); },
                                   "Conexão: o servidor não respondeu a tempo"}),
    [](const auto& info) { return std::string(info.param.what); });

// Silent after the login: the first unanswered command ends the session after one bound, and
// nothing more is sent on it (no CWD, DELE, STOR, QUIT each waiting out the bound again), nor
// is another connection tried.
TEST(SilentServer, IsAbandonedAfterOneUnansweredReply) {
    std::atomic<int> connections{0};
    ScriptedPeer peer([&](PeerConnection& c) {
        ++connections;
        greetAndLogIn(c);
        c.stayOpen();
    });
    testing::TempDir local;
    const std::string arquivo = (local / "bkp_05032024_1.zip").string();
    testing::writeFile(arquivo, "dados");
    FtpSettings ftp{"127.0.0.1", std::to_string(peer.port()), "u", "p", "pasta", "7"};
    UploadBounds bounds{quick(), quick()};

    const auto started = Clock::now();
    const UploadResult result =
        EnviaFtp(arquivo, MontaPastaFtp(ftp), ftp, {}, platform::systemClock(), {}, bounds);

    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.reason, "PWD: o servidor não respondeu a tempo");
    EXPECT_EQ(peer.commands(), (std::vector<std::string>{"USER u", "PASS p", "PWD"}));
    EXPECT_EQ(connections, 1);
}

// A stop request is honoured while the server says nothing, long before the reply bound.
TEST(SilentServer, StopEndsTheWaitAtOnce) {
    ScriptedPeer peer([](PeerConnection& c) {
        greetAndLogIn(c);
        c.stayOpen();
    });
    std::stop_source quit;
    SessionBounds patient;
    patient.quit = 1s; // the reply bound stays at its 300 s
    RemoteSession session(at(peer), patient, quit.get_token());
    std::jthread stopper([&] {
        if (peer.awaitCommand("PWD"))
            quit.request_stop();
    });
    const auto started = Clock::now();
    try {
        session.open();
        ADD_FAILURE() << "open() succeeded against a silent server";
    } catch (const FtpError& e) {
        EXPECT_STREQ(e.what(), "interrompido: o programa está sendo encerrado");
    }
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_FALSE(session.usable());
}

// A reply cut off by the end of the connection ends the operation at once, whichever reply it
// is.
TEST(CutReply, InsideAMultiLineReplyToACommandEndsItAtOnce) {
    ScriptedPeer peer([](PeerConnection& c) {
        greetAndLogIn(c);
        c.readLine(); // PWD
        c.send("257 \"/\"\r\n");
        c.readLine(); // CWD
        c.send("550-Pasta\r\n");
    });
    RemoteSession session(at(peer), SessionBounds{}, {});
    session.open();
    const auto started = Clock::now();
    try {
        session.enterFolder("pasta/", false);
        ADD_FAILURE() << "the folder was entered";
    } catch (const FtpError& e) {
        EXPECT_STREQ(e.what(), "CWD: conexão encerrada pelo servidor");
    }
    EXPECT_LT(Clock::now() - started, 5s);
}

// The data port of a PASV or EPSV reply is checked, not cut to 16 bits: the port below, read
// with overflow, would be the peer's decoy listener.
TEST(PassiveReply, PortOutOfRangeIsRefused) {
    int decoyPort = 0;
    const int decoy = ScriptedPeer::listenOnLoopback(decoyPort);
    const std::string high =
        std::to_string(256 + decoyPort / 256) + "," + std::to_string(decoyPort % 256);
    for (const auto& [epsv, pasv] : {
             std::pair{"229 Entering Extended Passive Mode (|||" +
                           std::to_string(65536 + decoyPort) + "|)\r\n",
                       std::string("502 Not implemented.\r\n")},
             std::pair{std::string("500 EPSV not understood.\r\n"),
                       "227 Entering Passive Mode (127,0,0,1," + high + ")\r\n"},
         }) {
        ScriptedPeer peer(testing::answering({{"EPSV", epsv}, {"PASV", pasv}}));
        testing::TempDir local;
        testing::writeFile(local / "a.zip", "dados");
        RemoteSession session(at(peer), quick(), {});
        session.open();
        session.enterFolder("/", false);

        const StoreOutcome outcome = session.store(local / "a.zip", "a.zip");

        EXPECT_FALSE(outcome.stored);
        EXPECT_TRUE(outcome.error.starts_with("STOR: resposta inválida ao modo passivo: "))
            << outcome.error;
        EXPECT_FALSE(ScriptedPeer::connectionArrives(decoy, 100ms));
        EXPECT_TRUE(session.usable());
    }
    ::close(decoy);
}

// An SSH server that says who it is and then nothing: the key exchange ends at its bound, and a
// stop request ends it at once, the reply bound at its 300 s.
TEST(SilentServer, SftpKeyExchangeEndsAtItsBoundOrAtAStop) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "bound");
        ScriptedPeer peer([](PeerConnection& c) {
            c.send("SSH-2.0-OpenSSH_9.2p1 Scripted\r\n");
            c.stayOpen();
        });
        std::stop_source quit;
        RemoteSession session({Transport::Sftp, "127.0.0.1", peer.port(), "u", "p", "SHA256:x"},
                              stop ? SessionBounds{} : quick(), quit.get_token());
        std::jthread stopper([&] {
            if (stop && peer.awaitCommand("SSH-2.0-"))
                quit.request_stop();
        });
        const auto started = Clock::now();
        try {
            session.open();
            ADD_FAILURE() << "open() succeeded against a silent server";
        } catch (const FtpError& e) {
            EXPECT_NE(std::string(e.what()).find(stop ? "interrompido" : "não respondeu a tempo"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(Clock::now() - started, 5s);
        EXPECT_FALSE(session.usable());
    }
}

} // namespace
} // namespace vardelo::offsite
