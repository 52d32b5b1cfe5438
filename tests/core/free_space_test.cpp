// The room a run needs, checked before it dumps and after it published, on a small file system
// the test mounts (a tmpfs of a few hundred KiB).
#include "core/core_fixture.h"
#include "core/space_check.h"
#include "support/ci_skip.h"

#include <fstream>
#include <sys/mount.h>

namespace vardelo::core::test {
namespace {

namespace fs = std::filesystem;

TEST(SpaceCheck, FoldersOnOneFileSystemAddUp) {
    std::map<fs::path, platform::FileSystemRoom> rooms = {
        {"/w", {1000, 1}}, {"/t", {1000, 1}}, {"/o", {1000, 2}}};
    const MedeEspaco mede = [&](const fs::path& p) -> std::optional<platform::FileSystemRoom> {
        const auto it = rooms.find(p);
        return it == rooms.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_FALSE(faltaDeEspaco({{"/w", 600}, {"/o", 900}}, mede));
    const std::optional<FaltaDeEspaco> falta = faltaDeEspaco({{"/w", 600}, {"/t", 500}}, mede);
    ASSERT_TRUE(falta);
    EXPECT_EQ(falta->pasta, "/w");
    EXPECT_EQ(falta->necessario, 1100u);
    // A folder whose room cannot be told holds nothing back.
    EXPECT_FALSE(faltaDeEspaco({{"/nenhum", 1u << 30}}, mede));
    EXPECT_TRUE(necessidadesDaExecucao("/w", "/t", 0, 0).empty());
}

class FreeSpaceTest : public CoreTest {
protected:
    void SetUp() override {
        disk = dir / "disco";
        fs::create_directory(disk);
    }
    void TearDown() override {
        if (mounted)
            ::umount2(disk.c_str(), MNT_DETACH);
    }
    bool mount(const char* size) {
        mounted = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, size) == 0;
        return mounted;
    }

    // What the store remembers of job id's earlier runs.
    void remember(int id, std::uint64_t dump, std::uint64_t archive) {
        platform::SecretBox secrets(dir / "key");
        store::JobStore base(dir / "agendamento.sdb", secrets);
        ASSERT_TRUE(base.PreparaSaude());
        store::HealthTable table = base.saude();
        table.acompanha(id, "2024-03-01 10:00:00");
        store::JobHealth figures;
        figures.tamanhos = {dump / 2, dump};
        figures.ultimoArquivoBytes = archive;
        table.gravaMedidas(id, figures);
    }

    std::string lastLog() {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir / "LogBackUp"))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files.empty() ? std::string() : testing::readFile(files.back());
    }

    fs::path disk;
    bool mounted = false;
};

// The last dump was 2 MB and its archive 1 MB; the target's disk has 256 KiB: the run fails
// at once with the reason, and the tool never ran, so nothing is made and nothing removed.
TEST_F(FreeSpaceTest, ShortTargetFailsBeforeTheDump) {
    if (!mount("size=256k"))
        VARDELO_SKIP_OR_FAIL("cannot mount a tmpfs here");
    std::ofstream(disk / "bkp_04032024_1.zip") << "yesterday";
    model::Job job = dailyJob("Cheio", "14:07");
    job.ARQUIVOSALVO = (disk / "bkp").string();
    const int id = addJob(job);
    remember(id, 2'000'000, 1'000'000);
    makeCore();
    ASSERT_TRUE(core->start());
    core->runJob(0);
    ASSERT_TRUE(runsEnd());

    EXPECT_TRUE(dumpedSoFar().empty());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"bkp_04032024_1.zip"});
    const std::string log = lastLog();
    const std::string reason = "Espaço insuficiente em " + disk.string() + ": livre ";
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_NE(log.find(", necessário cerca de 1,3 MB"), std::string::npos) << log;
    EXPECT_NE(log.find("Executado com Erro"), std::string::npos) << log;
    EXPECT_EQ(core->situacaoMostrada(0), "Executado com Erro");
}

// After a good run: room for two more archives of its size, or the job is marked and the run's
// log and notice say where the room runs out.
TEST_F(FreeSpaceTest, GoodRunMarksTheJobWhenLessThanTwoMoreFit) {
    struct Case {
        const char* size;
        bool marked;
    };
    for (const Case& c : {Case{"size=1m", false}, Case{"size=256k", true}}) {
        SCOPED_TRACE(c.size);
        if (!mount(c.size))
            VARDELO_SKIP_OR_FAIL("cannot mount a tmpfs here");
        stages.archivePath = disk / "bkp_05032024_1.zip";
        std::ofstream(stages.archivePath) << std::string(100 * 1024, 'z');
        model::Job job = dailyJob("Quase cheio", "14:07");
        job.ARQUIVOSALVO = (disk / "bkp").string();
        addJob(job);
        makeCore();
        ASSERT_TRUE(core->start());
        core->runJob(0);
        ASSERT_TRUE(runsEnd());

        const std::string log = lastLog();
        EXPECT_NE(log.find("Executado com sucesso"), std::string::npos) << log;
        const std::string mark = "Espaço para menos de 2 backups em " + disk.string();
        EXPECT_EQ(log.find("Atenção: " + mark) != std::string::npos, c.marked) << log;
        ASSERT_EQ(core->atencoes().size(), 1u);
        EXPECT_EQ(core->atencoes()[0].precisa, c.marked);
        if (c.marked) {
            EXPECT_NE(core->atencoes()[0].dica.find(mark), std::string::npos)
                << core->atencoes()[0].dica;
        }

        core.reset();
        ::umount2(disk.c_str(), MNT_DETACH);
        mounted = false;
        fs::remove_all(dir / "LogBackUp");
        fs::remove(dir / "agendamento.sdb");
    }
}

} // namespace
} // namespace vardelo::core::test
