/*
 * Checks sendLocalMessage against a real Unix stream socket in a temporary folder, through the
 * socket's life: absent, listening, then closed.
 */
#include "platform/local_message.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

using vardelo::platform::sendLocalMessage;
using vardelo::platform::UniqueFd;
using namespace std::chrono_literals;

namespace {

UniqueFd listenAt(const std::filesystem::path& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds keeps the final zero of the cleared address.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd.get(), 1), 0);
    return fd;
}

} // namespace

TEST(SendLocalMessage, ReachesAListenerAndSaysWhenNobodyListens) {
    vardelo::testing::TempDir dir;
    const auto path = dir / "canal";
    EXPECT_FALSE(sendLocalMessage(path, "Abrir\n", 500ms)); // no socket there

    UniqueFd listener = listenAt(path);
    // Succeeds before accept runs, because the kernel queues the connection and its bytes.
    ASSERT_TRUE(sendLocalMessage(path, "Abrir\n", 500ms));
    UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    char received[16] = {};
    // MSG_WAITALL waits for 16 bytes or end of stream, so getting 6 also shows the sender closed
    // its side.
    ASSERT_EQ(::recv(peer.get(), received, sizeof(received), MSG_WAITALL), 6);
    EXPECT_EQ(std::string(received), "Abrir\n");

    // A path longer than a socket address holds is refused, not cut short.
    EXPECT_FALSE(sendLocalMessage(dir / std::string(120, 'x'), "Abrir\n", 500ms));
    listener.close();
    // The socket file is still there, but connecting to it is refused.
    EXPECT_FALSE(sendLocalMessage(path, "Abrir\n", 500ms)); // the listener is gone
}
