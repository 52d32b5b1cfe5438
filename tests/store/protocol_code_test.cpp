#include "store/protocol_code.h"

#include <gtest/gtest.h>

namespace vardelo::store {
namespace {

TEST(CodigoProtocolo, TurnsProtocolWordsIntoCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"firebird", "0"},
        {"Firebird 2.5", "0"},
        {"MySql", "1"},
        {"mysql8", "1"},
        {"postgresql", "2"},
        {"1", "1"},
        {"oracle", "oracle"},
        {"", ""},
        // Firebird is tested first, so it wins over a later name.
        {"mysql-firebird", "0"},
    };
    for (auto [word, code] : cases)
        EXPECT_EQ(CodigoProtocolo(word), code) << word;
}

} // namespace
} // namespace vardelo::store
