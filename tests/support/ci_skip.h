#pragma once

#include <cstdlib>
#include <cstring>

namespace vardelo::testing {

// Under CI a test that needs the real servers or a real file-system fault must run: what would
// be a skip on a developer's machine is a failure there.
inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

} // namespace vardelo::testing

#define VARDELO_SKIP_OR_FAIL(why)                                                              \
    do {                                                                                       \
        if (::vardelo::testing::underCi())                                                     \
            FAIL() << why;                                                                     \
        else                                                                                   \
            GTEST_SKIP() << why;                                                               \
    } while (0)
