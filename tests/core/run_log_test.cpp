// Where a person finds what a job's last run did.
#include "core/run_log.h"
#include "core_fixture.h"

#include <ctime>
#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

namespace fs = std::filesystem;

void setTime(const fs::path& file, std::time_t when) {
    fs::last_write_time(
        file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

// A run of an earlier start: its FTP log is the one written while it ran, not an older one nor
// another job's.
TEST(RunLog, TheFtpLogOfARunIsTheOneWrittenWhileItRan) {
    testing::TempDir dir;
    std::tm start{};
    start.tm_year = 2024 - 1900;
    start.tm_mon = 2;
    start.tm_mday = 5;
    start.tm_hour = 14;
    start.tm_min = 7;
    start.tm_sec = 9;
    start.tm_isdst = -1;
    const std::time_t began = std::mktime(&start);
    const fs::path log = dir / "Log_Id1_05032024140830.txt";
    testing::writeFile(log, "Data: 05/03/2024 14:07:09\r\nConectado ao servidor\r\n");
    setTime(log, began + 81);
    const fs::path target = dir / "destino";
    fs::create_directory(target);
    struct File {
        const char* name;
        int offset; // seconds from the run's start
    };
    for (const File& f :
         {File{"bkp_05032024_2_ftp.txt", 40}, File{"bkp_05032024_1_ftp.txt", -3600},
          File{"outro_05032024_1_ftp.txt", 50}, File{"bkp_05032024_3_ftp.txt", 600}}) {
        testing::writeFile(target / f.name, "Sair.\r\n");
        setTime(target / f.name, began + f.offset);
    }
    EXPECT_EQ(registroFtpDaExecucao(log, target, "bkp"), target / "bkp_05032024_2_ftp.txt");
    EXPECT_EQ(registroFtpDaExecucao(log, target, "nenhum"), std::nullopt);
    EXPECT_EQ(registroFtpDaExecucao(log, dir / "sem-pasta", "bkp"), std::nullopt);
}

class LastRunTest : public CoreTest {};

// A start that finds a dead drill's run folder looks for the scratch databases such drills left,
// with every job's drill server; what it dropped goes into the first run's log. A start without
// one asks no server.
TEST_F(LastRunTest, TheStartsDroppedScratchDatabasesGoIntoTheFirstRunsLog) {
    addJob(dailyJob("Vendas", "03:00"));
    std::vector<std::string> seen;
    stages.limpeza = [&seen](const std::vector<model::Job>&) {
        seen.push_back("asked");
        return std::vector<std::string>{};
    };
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_TRUE(seen.empty());
    core.reset();

    // What a killed drill leaves: its run folder, whose lock nobody holds.
    fs::create_directory(dir / "conferencia_0123456789ab_Xy12Zw");
    testing::writeFile(dir / "conferencia_0123456789ab_Xy12Zw" / ".vardelo-trava", "");
    stages.limpeza = [&seen](const std::vector<model::Job>& jobs) {
        for (const model::Job& job : jobs)
            seen.push_back(job.DESCRICAO);
        return std::vector<std::string>{"Base de conferência de uma execução interrompida "
                                        "apagada: vbk_conferencia_1_0123abcd_0123456789ab"};
    };
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_EQ(seen, std::vector<std::string>{"Vendas"});
    for (int run = 0; run < 2; ++run) {
        core->runJob(0);
        ASSERT_TRUE(runsEnd());
        const std::string log = testing::readFile(*core->ultimoRegistro(0).registro);
        EXPECT_EQ(log.find("vbk_conferencia_1_0123abcd_0123456789ab") != std::string::npos,
                  run == 0)
            << log;
        clock.set({2024, 3, 5, 14, 8, 0, 2});
    }
}

// In the program's own session the run says which files it left; after a restart the newest run
// log of the job is found by its name.
TEST_F(LastRunTest, TheLastRunsLogAndFtpLogAreFoundBeforeAndAfterARestart) {
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    job.ARQUIVOSALVO = (dir / "destino" / "bkp").string();
    addJob(job);
    testing::writeFile(dir / "vardelo-backup.ini", "[FTP]\nENVIAFTP=1\n");
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_FALSE(core->ultimoRegistro(0).registro) << "never ran";

    stages.copyLog = dir / "destino" / "bkp_05032024_1_ftp.txt";
    fs::create_directory(dir / "destino");
    core->runJob(0);
    ASSERT_TRUE(runsEnd());
    const UltimoRegistro found = core->ultimoRegistro(0);
    EXPECT_EQ(found.registro, dir / "LogBackUp" / "Log_Id1_05032024140709.txt");
    EXPECT_EQ(found.registroFtp, stages.copyLog);
    EXPECT_EQ(found.pasta, dir / "destino");

    core.reset();
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_EQ(core->ultimoRegistro(0).registro, found.registro);
    EXPECT_EQ(core->ultimoRegistro(5).registro, std::nullopt) << "no such row";
}

} // namespace
} // namespace vardelo::core::test
