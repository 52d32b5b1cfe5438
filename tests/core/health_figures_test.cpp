// What the health table keeps of each run besides its outcome (dump sizes, the drill, the
// archive's size, the run's length): the size drop it flags and the metrics file made from it,
// read by the real node_exporter (label id, never the job label Prometheus sets itself).
#include "core/health.h"
#include "core/metrics_file.h"
#include "platform/child_process.h"
#include "store/agenda.h"
#include "store/job_store.h"
#include "support/ci_skip.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::core {
namespace {

using testing::TempDir;

// Feeds made-up run results into a Health object backed by a real store in a temporary folder,
// then checks what comes out of the stored rows: the size-drop notice, when a drill is due, and
// the metrics text. The fixture's registra hands a result over, and its restart reopens store and
// Health on the same file, so a check made after it sees only what reached the disk. Tests set the
// clock by hand before a run whose time matters. The later tests write the metrics text to a
// folder and read it back, through a live exporter process or a competing reader thread.
RunResult goodRun(std::uint64_t dump) {
    RunResult r;
    r.etapas = {model::StageOutcome::success(model::Step::Dump),
                model::StageOutcome::success(model::Step::Publish)};
    r.publicado = true;
    r.tamanhoDump = dump;
    // A quarter of the dump, so a dump of 1000 gives the archive size 250 and one of 400 gives
    // 100, the figures the tests below expect.
    r.tamanhoArquivo = dump / 4;
    r.duracao = std::chrono::seconds(42);
    return r;
}

// Only the dump stage is listed, and it failed; sizes, length and the published flag stay at their
// defaults.
RunResult failedRun() {
    RunResult r;
    r.etapas = {model::StageOutcome::failure(model::Step::Dump, "gbak: conexão perdida")};
    return r;
}

// A store and the health of one job, restartable on the same file.
class HealthFiguresTest : public ::testing::Test {
protected:
    // The local base hides the member of the same name. It makes the tables, which restart does
    // not do, and stays open until SetUp returns, while restart already opens the member store on
    // the same file.
    void SetUp() override {
        store::JobStore base(dir / "agendamento.sdb", secrets);
        base.CriaTabelas();
        base.VerificaVersao();
        restart();
    }
    // Health holds a pointer to the store, so it is dropped first and the store after it. The new
    // Health is given the new store before carrega, which loads the saved rows.
    void restart() {
        health.reset();
        base.reset();
        base.emplace(dir / "agendamento.sdb", secrets);
        base->VerificaVersao();
        health.emplace(clock, [] {});
        health->usa(&*base, base->PreparaSaude());
        health->carrega(agenda);
    }
    // The name is the same for every id; the descriptions in the metrics come from the RunIdentity
    // list instead.
    notify::Aviso registra(const RunResult& r, const std::string& id = "1") {
        return health->registra(id, "Vendas", {}, {}, r, agenda);
    }

    // The order matters: the key and the store live in dir, and health points into base, so
    // destruction in reverse order ends health first and removes the folder last.
    TempDir dir;
    platform::SecretBox secrets{dir / "chave"};
    testing::FixedClock clock;
    store::Agenda agenda;
    std::optional<store::JobStore> base;
    std::optional<Health> health;
};

// With 1000, 1100 and 900 the usual size is 1000: a dump of 500 is exactly half and passes, 499 is
// below half and is reported as 50, the whole part of 50.1 percent. Two earlier sizes give no
// verdict, three do.
TEST(SizeDrop, HalfTheMedianOfTheLastFiveGoodDumps) {
    struct Case {
        std::vector<std::uint64_t> earlier;
        std::uint64_t now;
        std::optional<int> drop;
    } cases[] = {
        {{}, 10, std::nullopt},
        {{1000, 1000}, 10, std::nullopt}, // too few to know what is usual
        {{1000, 1100, 900}, 500, std::nullopt},
        {{1000, 1100, 900}, 499, 50},
        {{1000, 1100, 900, 1000}, 400, 60},
        {{10, 1000, 1000, 1000, 1000, 1000}, 100, 90}, // the sixth from the end no longer counts
        {{1000, 1000, 1000}, 0, std::nullopt},         // no dump size known
    };
    for (const Case& c : cases)
        EXPECT_EQ(quedaDeTamanho(c.earlier, c.now), c.drop) << c.now;
}

TEST_F(HealthFiguresTest, ADumpMuchSmallerThanUsualMarksTheJobAndSurvivesARestart) {
    for (std::uint64_t size : {1000u, 1100u, 900u, 1000u}) {
        // The remainders put the runs on 11, 6, 9 and 11 March, so the clock even goes back; the
        // sizes must be kept in the order the runs were registered, not by date.
        clock.set({2024, 3, 5 + static_cast<int>(size % 7), 3, 0, 0, 0});
        const notify::Aviso aviso = registra(goodRun(size));
        EXPECT_TRUE(aviso.sucesso);
        EXPECT_FALSE(aviso.atencao) << size;
    }
    restart(); // the sizes come back from the table
    clock.set({2024, 3, 20, 3, 0, 0, 0});
    const notify::Aviso aviso = registra(goodRun(400));
    EXPECT_TRUE(aviso.sucesso); // the run stands
    EXPECT_TRUE(aviso.atencao);
    EXPECT_EQ(aviso.motivo, "Backup 60 % menor que o habitual");
    restart();
    const store::JobHealth* saude = health->saude("1");
    ASSERT_NE(saude, nullptr);
    // The size notice uses the same flag and reason fields as a failed run, so ultimaFalhou alone
    // does not mean that the backup failed.
    EXPECT_TRUE(saude->ultimaFalhou); // marked for attention
    EXPECT_EQ(saude->motivoFalha, "Backup 60 % menor que o habitual");
    // Oldest first, with the small dump included: it counts towards the usual size of the next
    // runs.
    EXPECT_EQ(saude->tamanhos, (std::vector<std::uint64_t>{1000, 1100, 900, 1000, 400}));
    EXPECT_EQ(saude->ultimoArquivoBytes, 100u);
    EXPECT_EQ(saude->ultimaDuracao, 42);
}

TEST_F(HealthFiguresTest, ADrillIsDueByItsIntervalAndAFailedOneCountsAsAFailedRun) {
    EXPECT_TRUE(health->conferenciaDevida("1", 7)); // none yet
    clock.set({2024, 3, 1, 3, 0, 0, 0});
    RunResult r = goodRun(1000);
    // Dump and publish went well, yet one failed stage after them is enough to make the whole run
    // a failure.
    r.etapas.push_back(model::StageOutcome::failure(
        model::Step::Drill, "Conferência por restauração: tabela orders: 0 linhas, origem 5000"));
    const notify::Aviso aviso = registra(r);
    EXPECT_FALSE(aviso.sucesso);
    EXPECT_EQ(aviso.etapa, "Conferência por restauração");
    restart();
    EXPECT_FALSE(health->saude("1")->conferenciaOk);
    EXPECT_EQ(health->saude("1")->ultimaConferencia, "2024-03-01 03:00:00");
    // The drill ran on 1 March at 03:00:00, so seven days end on 8 March at 03:00:00: one second
    // before it is not due, on the second it is. The failed drill counts as a drill made and
    // starts the interval anew.
    clock.set({2024, 3, 8, 2, 59, 59, 0});
    EXPECT_FALSE(health->conferenciaDevida("1", 7));
    EXPECT_TRUE(health->conferenciaDevida("1", 0));
    clock.set({2024, 3, 8, 3, 0, 0, 0});
    EXPECT_TRUE(health->conferenciaDevida("1", 7));
}

RunIdentity job(std::string id, std::string descricao) {
    return {std::move(id), std::move(descricao)};
}

TEST_F(HealthFiguresTest, MetricsTextEscapesLabelsAndShowsDrillsOnlyWhenOn) {
    clock.set({2024, 3, 5, 3, 0, 0, 0});
    registra(goodRun(1000));
    registra(failedRun(), "3");
    const std::vector<RunIdentity> jobs = {job("1", "Loja \"Centro\" \\ matriz\nfilial"),
                                           job("2", "nunca rodou"), job("3", "nunca deu certo")};
    const std::string off = textoDasMetricas(jobs, health->todas(), false);
    // The quote, the backslash and the line break in the description must each come out escaped; a
    // raw line break would split the sample in two.
    EXPECT_NE(off.find("# TYPE vardelo_backup_last_run_success gauge\n"
                       "vardelo_backup_last_run_success{id=\"1\",descricao=\"Loja \\\"Centro\\\" "
                       "\\\\ matriz\\nfilial\"} 1\n"),
              std::string::npos)
        << off;
    EXPECT_NE(off.find("vardelo_backup_last_archive_bytes{id=\"1\""), std::string::npos);
    // A job that never ran has no samples at all, rather than zeros that would read as a failure.
    EXPECT_EQ(off.find("id=\"2\""), std::string::npos);
    // Ran, never succeeded: an alert on the last success's age must see it.
    EXPECT_NE(off.find("vardelo_backup_last_success_timestamp_seconds{id=\"3\",descricao=\"nunca "
                       "deu certo\"} 0\n"),
              std::string::npos)
        << off;
    // The search is for the bare word, so the HELP and TYPE lines of the drill series must be
    // absent too, not just their samples.
    EXPECT_EQ(off.find("drill"), std::string::npos);
    // No drill was registered here, and still the series is announced once drills are switched on.
    const std::string on = textoDasMetricas(jobs, health->todas(), true);
    EXPECT_NE(on.find("# HELP vardelo_backup_last_drill_success"), std::string::npos);
}

// A free loopback port: the kernel picks one, the socket closes before the exporter binds it.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks bind for any free one; getsockname then tells which it
    // was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// prometheus-node-exporter with only its textfile collector, on loopback, owned by the test.
class NodeExporter {
public:
    // The folder is captured by value because the thread outlives the constructor's arguments.
    NodeExporter(const fs::path& folder, const fs::path& scratch)
        : port_(freePort()), scratch_(scratch), thread_([this, folder](std::stop_token stop) {
              platform::ChildProcessRequest launch;
              launch.program = "prometheus-node-exporter";
              launch.arguments = {"--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                  "--collector.disable-defaults", "--collector.textfile",
                                  "--collector.textfile.directory=" + folder.string()};
              launch.standardError = scratch_ / "exporter.log";
              // The jthread's destructor asks for a stop and then joins. Passing the token on lets
              // runChildProcess return; without it the join would wait for a server that does not
              // end by itself.
              launch.stop = stop;
              outcome_ = platform::runChildProcess(launch);
          }) {}

    // The exporter's page, or empty when it did not answer.
    std::string scrape() const {
        platform::ChildProcessRequest curl;
        curl.program = "curl";
        // With -f an HTTP error makes curl fail, so an error page counts as no answer instead of
        // being taken for metrics.
        curl.arguments = {"-sf", "--max-time", "5",
                          "http://127.0.0.1:" + std::to_string(port_) + "/metrics"};
        std::filesystem::remove(scratch_ / "page"); // outputs are made new
        curl.standardOutput = scratch_ / "page";
        if (!platform::runChildProcess(curl).succeeded())
            return {};
        std::ifstream in(scratch_ / "page");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits (bounded) for the exporter to answer.
    bool ready() const {
        // Up to 200 tries with 50 ms between them: about 10 s of waiting, plus the time the
        // scrapes themselves take.
        for (int i = 0; i < 200; ++i) {
            if (!scrape().empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    // Declared before thread_, because the thread starts in the initialiser list and reads port_
    // and scratch_ at once.
    int port_;
    fs::path scratch_;
    platform::ChildOutcome outcome_;
    std::jthread thread_; // last: stopping it ends the exporter
};

bool holds(const std::string& page, const std::string& text) {
    return page.find(text) != std::string::npos;
}

// The value of the job's sample of a series on the exporter's page.
std::string sample(const std::string& page, const std::string& series) {
    // The exporter puts the labels in name order, descricao before id, while the file has id
    // first; a head in the file's order would find nothing.
    const std::string head = series + "{descricao=\"Vendas\",id=\"1\"} ";
    const std::size_t at = page.find(head);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + head.size();
    // If no line break follows, npos minus from still exceeds what is left and substr stops at the
    // page's end.
    return page.substr(from, page.find('\n', from) - from);
}

TEST_F(HealthFiguresTest, TheRealNodeExporterReadsTheFileBeforeAndAfterAFailure) {
    if (::access("/usr/bin/prometheus-node-exporter", X_OK) != 0)
        VARDELO_SKIP_OR_FAIL("prometheus-node-exporter is not installed (scripts/deps.sh)");
    const fs::path folder = dir / "metricas";
    fs::create_directory(folder);
    NodeExporter exporter(folder, dir.path());
    ASSERT_TRUE(exporter.ready());
    // A description typed under a Latin-1 locale: node_exporter would drop the whole file.
    const std::vector<RunIdentity> jobs = {job("1", "Vendas"), job("2", "P\xe3o de A\xe7\xfa"
                                                                        "car")};

    clock.set({2024, 3, 5, 3, 0, 0, 0});
    registra(goodRun(1000));
    registra(goodRun(1000), "2");
    gravaMetricas(folder, textoDasMetricas(jobs, health->todas(), false));
    std::string page = exporter.scrape();
    // The bytes e3, e7 and fa are not valid UTF-8 where they stand; they must reach the page as ã,
    // ç and ú, or the exporter could not take the file.
    EXPECT_TRUE(
        holds(page, "vardelo_backup_last_run_success{descricao=\"Pão de Açúcar\",id=\"2\"} 1"))
        << page;
    EXPECT_TRUE(holds(page, "vardelo_backup_last_run_success{descricao=\"Vendas\",id=\"1\"} 1"))
        << page;
    EXPECT_TRUE(holds(page, "vardelo_backup_last_archive_bytes{descricao=\"Vendas\",id=\"1\"} 250"))
        << page;
    // The exporter's own verdict on the folder: it turns 1 when a file there cannot be read or
    // parsed.
    EXPECT_TRUE(holds(page, "node_textfile_scrape_error 0")) << page;
    const std::string lastSuccess = sample(page, "vardelo_backup_last_success_timestamp_seconds");
    EXPECT_FALSE(lastSuccess.empty()) << page;

    clock.set({2024, 3, 6, 3, 0, 0, 0});
    registra(failedRun());
    restart(); // the values come from the table
    gravaMetricas(folder, textoDasMetricas(jobs, health->todas(), false));
    page = exporter.scrape();
    EXPECT_TRUE(holds(page, "vardelo_backup_last_run_success{descricao=\"Vendas\",id=\"1\"} 0"))
        << page;
    // The last success is still the day before's.
    EXPECT_EQ(sample(page, "vardelo_backup_last_success_timestamp_seconds"), lastSuccess);
    EXPECT_TRUE(holds(page, "node_textfile_scrape_error 0")) << page;
}

TEST_F(HealthFiguresTest, AReaderNeverSeesAHalfWrittenFile) {
    const fs::path folder = dir / "metricas";
    fs::create_directory(folder);
    std::vector<RunIdentity> jobs;
    // With 200 jobs the text is long enough for a write in progress to be caught, and its length
    // differs clearly from the one-job text.
    for (int i = 1; i <= 200; ++i) {
        jobs.push_back(job(std::to_string(i), "Agendamento " + std::to_string(i)));
        registra(goodRun(1000), std::to_string(i));
    }
    const std::string big = textoDasMetricas(jobs, health->todas(), true);
    const std::string small = textoDasMetricas({jobs.front()}, health->todas(), true);
    // The file must exist before the reader starts: a missing one reads as empty text and would
    // count as torn.
    gravaMetricas(folder, small);
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, torn{0};
    std::jthread reader([&] {
        while (writing) {
            std::ifstream in(folder / kArquivoDeMetricas, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str() != big && text.str() != small)
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i)
        gravaMetricas(folder, i % 2 ? small : big);
    // Cleared before the join, since the reader loops until it sees this.
    writing = false;
    reader.join();
    EXPECT_EQ(torn, 0);
    // Without at least one read, a count of zero torn files would prove nothing.
    EXPECT_GT(reads, 0);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), kArquivoDeMetricas); // no temporary file left
}

} // namespace
} // namespace vardelo::core
