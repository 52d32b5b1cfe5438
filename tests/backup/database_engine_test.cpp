/*
 * Checks the lookup of a dump engine by database kind and by a job's numeric protocol code. Both
 * ways must lead to the same engine, with null for a kind or code that has none, while protocol
 * text that is not a number throws.
 */
#include "backup/database_engine.h"
#include "model/strict_int.h"

#include <gtest/gtest.h>

namespace vardelo::backup {
namespace {

// Every kind is in the table, so a kind added to the model without a row here fails.
TEST(EngineFor, ChoosesTheKindsOwnEngineAndNoneForPostgresql) {
    struct Case {
        model::DatabaseKind kind;
        bool hasEngine;
        int defaultPort;
        const char* tool;
    };
    const Case cases[] = {
        {model::DatabaseKind::Firebird, true, 3050, "gbak"},
        {model::DatabaseKind::MySql, true, 3306, "mysqldump"},
        {model::DatabaseKind::PostgreSql, false, 0, ""},
    };
    // Fatal, because the loop below indexes kDatabaseKinds by the table's own positions.
    ASSERT_EQ(std::size(cases), model::kDatabaseKinds.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(model::databaseKindName(c.kind)));
        EXPECT_EQ(c.kind, model::kDatabaseKinds[i]);
        const DatabaseEngine* engine = engineFor(c.kind);
        // Also fatal: a missing engine would otherwise be silently skipped by the null check
        // below.
        ASSERT_EQ(engine != nullptr, c.hasEngine);
        if (!engine)
            continue;
        EXPECT_EQ(engine->kind(), c.kind);
        EXPECT_EQ(engine->defaultPort(), c.defaultPort);
        model::Job job;
        job.PROTOCOLO = std::to_string(model::databaseKindCode(c.kind));
        // Compares addresses, so both lookups must return one shared engine object.
        EXPECT_EQ(engineOf(job), engine);
        EXPECT_EQ(engine->dumpCommand(job, {}, "b", "/p", {}).program, c.tool);
    }
}

TEST(EngineFor, AJobsProtocolCodeWithoutAKindHasNoEngineAndOneNotANumberThrows) {
    model::Job job;
    for (const char* code : {"2", "3", "-1"}) {
        job.PROTOCOLO = code;
        EXPECT_EQ(engineOf(job), nullptr) << code;
    }
    job.PROTOCOLO = "mysql";
    EXPECT_THROW(engineOf(job), model::ConversionError);
}

} // namespace
} // namespace vardelo::backup
