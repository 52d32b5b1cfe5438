#include "backup/mysql_source.h"

#include <gtest/gtest.h>

namespace vardelo::backup {
namespace {

// The server's names go into statement text of our own: only plain names are written.
TEST(MysqlDumpHeader, WritesOnlyPlainNames) {
    EXPECT_EQ(mysqlDumpHeader({"utf8mb4", "utf8mb4_unicode_ci", {}}),
              "-- Base de origem: conjunto de caracteres utf8mb4, colação utf8mb4_unicode_ci\n"
              "ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n");
    for (const MysqlSource& odd : {MysqlSource{"", "latin1_swedish_ci", {}},
                                   MysqlSource{"latin1", "x; DROP DATABASE loja", {}},
                                   MysqlSource{"utf8mb4\n", "utf8mb4_bin", {}}})
        EXPECT_EQ(mysqlDumpHeader(odd), "") << odd.characterSet << " " << odd.collation;
}

} // namespace
} // namespace vardelo::backup
