#include "app/window_request.h"

#include <gtest/gtest.h>

using vardelo::app::canalDaJanela;

TEST(CanalDaJanela, PerUserAndFileNameInTheRuntimeFolderElseInTmp) {
    const struct {
        std::optional<std::string> runtime;
        const char* expected;
    } cases[] = {
        {"/run/user/1000", "/run/user/1000/vardelo-backup.janela"},
        // Unset, empty or relative: the XDG rules say to ignore it.
        {std::nullopt, "/tmp/vardelo-backup-1000.janela"},
        {"", "/tmp/vardelo-backup-1000.janela"},
        {"run/user/1000", "/tmp/vardelo-backup-1000.janela"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canalDaJanela("vardelo-backup", 1000, c.runtime).string(), c.expected);
    // The guard counts copies by file name; so does the channel.
    EXPECT_NE(canalDaJanela("outro-nome", 1000, "/run/user/1000"),
              canalDaJanela("vardelo-backup", 1000, "/run/user/1000"));
    // Too long for a socket address: no channel rather than a cut name.
    EXPECT_TRUE(canalDaJanela(std::string(120, 'v'), 1000, "/run/user/1000").empty());
}
