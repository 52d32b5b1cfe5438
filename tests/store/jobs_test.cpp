/*
 * Covers the job table's life through the store: numbering, inserting, reading, rewriting,
 * stamping and deleting. Passwords are protected on the way into the file and opened again on the
 * way out, so several tests compare what the store returns with the raw column. A password that
 * cannot be opened becomes an empty field plus a warning, and the stored value survives until a
 * new one is saved.
 */
#include "store/store_error.h"
#include "store_fixture.h"

namespace vardelo::store::test {
namespace {

class Jobs : public StoreTest {
protected:
    void SetUp() override { start(); }

    // The job as the store gives it back: numbered, never run.
    model::Job expectedRow(const std::string& id, model::Job job) {
        job.ID = id;
        job.DATA_EXECUCAO.clear();
        return job;
    }

    // Reads the column as it lies in the file, without opening it. The "<NULL>" text keeps a
    // missing password distinct from an empty one.
    std::string storedSenha(int id) {
        return RawFile(file)
            .value("select SENHA from agendamento where ID = " + std::to_string(id))
            .value_or("<NULL>");
    }
};

TEST_F(Jobs, ProximoIdFollowsTheHighestNumber) {
    EXPECT_EQ(store.ProximoId(), 1);
    // The gap at 3 and 4 is not filled: the next number is the highest plus one, so 5 gives 6.
    // Deleting job 6 below makes 6 available again, which means a number can be reused by a later
    // job.
    RawFile(file).exec("insert into agendamento (ID) values (1), (2), (5)");
    EXPECT_EQ(store.ProximoId(), 6);
    EXPECT_EQ(store.InsereJob(sampleJob()), 6);
    EXPECT_EQ(store.ProximoId(), 7);
    EXPECT_TRUE(store.ExcluiJob("6"));
    EXPECT_EQ(store.ProximoId(), 6);
    // No number past the largest int, rather than an overflow.
    RawFile(file).exec("insert into agendamento (ID) values (2147483647)");
    EXPECT_THROW(store.ProximoId(), StoreError);
}

TEST_F(Jobs, InsertReadRewriteAndLoadRoundTrip) {
    model::Job job = sampleJob();
    const int id = store.InsereJob(job);
    ASSERT_EQ(id, 1);

    LoadedJob read = store.LeJob(id);
    EXPECT_TRUE(read.found);
    EXPECT_FALSE(read.warning);
    EXPECT_EQ(read.row, expectedRow("1", job));

    // A run stamped it; rewriting the job clears the stamp again.
    ASSERT_TRUE(store.GravaExecucao("1", "05/03/2024 14:07:09"));
    EXPECT_EQ(store.LeJob(id).row.DATA_EXECUCAO, "05/03/2024 14:07:09");
    job.DIA = "Segunda";
    job.PROTOCOLO = "0";
    job.PORTA = "3050";
    job.SENHA = "outra senha";
    job.FTPENVIAR = "N";
    // Quotes, a semicolon and a comment mark have to come back as plain text, along with the
    // accents.
    job.DESCRICAO = "Ação \"noturna\"; --";
    EXPECT_TRUE(store.AlteraJob(id, job));
    EXPECT_EQ(store.LeJob(id).row, expectedRow("1", job));

    LoadedAgenda agenda = store.CarregaAgenda();
    EXPECT_EQ(agenda.rows, std::vector<model::Job>{expectedRow("1", job)});
    EXPECT_TRUE(agenda.warnings.empty());
}

TEST_F(Jobs, InsertWithoutFtpTakesTheDefault) {
    model::Job job = sampleJob();
    job.FTPENVIAR = "S"; // not written by this form
    const int id = store.InsereJobSemFtp(job);
    EXPECT_EQ(store.LeJob(id).row.FTPENVIAR, "N");
}

TEST_F(Jobs, MissingJobReadsEmptyWithProtocolZeroAndIsNotRewritten) {
    LoadedJob read = store.LeJob(42);
    EXPECT_FALSE(read.found);
    model::Job empty;
    // The one field of a missing job that is not empty.
    empty.PROTOCOLO = "0";
    EXPECT_EQ(read.row, empty);
    EXPECT_FALSE(store.AlteraJob(42, sampleJob()));
    EXPECT_FALSE(store.GravaExecucao("42", "05/03/2024 14:07:09"));
}

TEST_F(Jobs, LeJobReadsANullProtocolAsZero) {
    RawFile(file).exec("insert into agendamento (ID, PORTA) values (3, NULL)");
    LoadedJob read = store.LeJob(3);
    EXPECT_EQ(read.row.PROTOCOLO, "0");
    EXPECT_EQ(read.row.PORTA, "");
    // Only LeJob turns a NULL protocol into "0"; loading the whole agenda leaves it empty.
    EXPECT_EQ(store.CarregaAgenda().rows.at(0).PROTOCOLO, "");
}

TEST_F(Jobs, ExcluiJobDeletesOnlyTheJobWhoseNumberItIsGiven) {
    store.InsereJob(sampleJob());
    store.InsereJob(sampleJob());
    // "3" is a proper number without a job; the rest are not plain numbers. SQLite would convert "
    // 1" and "1.0" to 1 when comparing them with the integer column, so they must be refused
    // before that.
    for (const char* id : {"1 or 1=1", "1; delete from agendamento", "", "abc", " 1", "1.0", "3"}) {
        EXPECT_FALSE(store.ExcluiJob(id)) << id;
        EXPECT_EQ(store.CarregaAgenda().rows.size(), 2u) << id;
    }
    EXPECT_FALSE(store.GravaExecucao("1 or 1=1", "x"));
    // count() of a column skips NULLs, so "0" means that no row was stamped.
    EXPECT_EQ(RawFile(file).value("select count(DATA_EXECUCAO) from agendamento"), "0");

    EXPECT_TRUE(store.ExcluiJob("2"));
    LoadedAgenda left = store.CarregaAgenda();
    ASSERT_EQ(left.rows.size(), 1u);
    EXPECT_EQ(left.rows[0].ID, "1");
}

TEST_F(Jobs, PasswordIsStoredProtected) {
    const int id = store.InsereJob(sampleJob());
    const std::string stored = storedSenha(id);
    EXPECT_TRUE(platform::SecretBox::isProtected(stored));
    EXPECT_EQ(stored.find("s3cr3t-senha"), std::string::npos);
    // Searching the whole file also covers places outside the SENHA column.
    EXPECT_EQ(vardelo::testing::readFile(file).find("s3cr3t-senha"), std::string::npos);
    EXPECT_EQ(store.LeJob(id).row.SENHA, "s3cr3t-senha");
}

TEST_F(Jobs, PlainStoredPasswordLoadsAsItselfAndIsProtectedWhenSaved) {
    RawFile(file).exec("insert into agendamento (ID, PROTOCOLO, PORTA, SENHA) "
                       "values (1, 0, 3050, 'masterkey')");
    EXPECT_EQ(store.CarregaAgenda().rows.at(0).SENHA, "masterkey");
    EXPECT_EQ(storedSenha(1), "masterkey"); // loading writes nothing

    LoadedJob read = store.LeJob(1);
    EXPECT_EQ(read.row.SENHA, "masterkey");
    // Handing back the row just read is enough to protect an old plain password.
    store.AlteraJob(1, read.row);
    EXPECT_TRUE(platform::SecretBox::isProtected(storedSenha(1)));
    EXPECT_EQ(store.LeJob(1).row.SENHA, "masterkey");
}

TEST_F(Jobs, PasswordOfAnotherKeyLoadsEmptyWithAWarningAndIsKept) {
    // A box with its own key file produces a value that the store's box recognises as protected
    // but cannot open.
    platform::SecretBox otherUser(dir.path() / "other" / "key");
    const std::string foreign = otherUser.protect("alheia");
    store.InsereJob(sampleJob());
    RawFile(file).exec("insert into agendamento (ID, SENHA) values (7, '" + foreign + "')");

    LoadedAgenda agenda = store.CarregaAgenda();
    ASSERT_EQ(agenda.rows.size(), 2u);
    // One unreadable password does not affect the other jobs.
    EXPECT_EQ(agenda.rows[0].SENHA, "s3cr3t-senha");
    EXPECT_EQ(agenda.rows[1].SENHA, "");
    ASSERT_EQ(agenda.warnings.size(), 1u);
    // A result of 0 means that the warning starts with this text.
    EXPECT_EQ(agenda.warnings[0].rfind("Job 7: ", 0), 0u) << agenda.warnings[0];
    EXPECT_EQ(agenda.warningByJob.at("7"), agenda.warnings[0]);

    LoadedJob read = store.LeJob(7);
    EXPECT_EQ(read.row.SENHA, "");
    ASSERT_TRUE(read.warning);
    EXPECT_EQ(*read.warning, agenda.warnings[0]);
    // Neither way of loading wrote the empty password back.
    EXPECT_EQ(storedSenha(7), foreign);

    // Saved without a new password typed: the stored value stays as it was,
    // everything else is rewritten.
    read.row.PROTOCOLO = "1";
    read.row.PORTA = "3306";
    // SENHA is empty in this row; passing true is what keeps the stored value from being
    // overwritten. The later call leaves the argument out, so the new password is written.
    ASSERT_TRUE(store.AlteraJob(7, read.row, true));
    EXPECT_EQ(storedSenha(7), foreign);
    EXPECT_EQ(store.LeJob(7).row.PORTA, "3306");
    // A new password typed replaces it.
    read.row.SENHA = "nova";
    ASSERT_TRUE(store.AlteraJob(7, read.row));
    EXPECT_EQ(store.LeJob(7).row.SENHA, "nova");
}

} // namespace
} // namespace vardelo::store::test
