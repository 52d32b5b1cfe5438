// One run's reports, log lines and pauses, from its stages' outcomes.
#include "core/backup_run.h"
#include "core/run_log.h"
#include "core_fixture.h"
#include "model/strict_int.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::pair<std::string, std::string>>;

// The program's side of a run, recorded; a hand-over may be told to fail.
struct RecordingEvents final : RunEvents {
    // The letter and text of every report, in the order handed over. Tests compare this list
    // whole, so a missing, extra or reordered report shows up at once.
    Reports reports;
    Lines events; // "Inicio", every report's text, "Fim"
    // Full copies of the same reports, kept for the fields the pairs leave out: motivo, the
    // reason, and ultimo, which marks the closing report of a run.
    std::vector<RunReport> all;
    // Stays empty when desfecho is not called, which is how the stop test tells that no notice was
    // given.
    std::optional<RunResult> outcome;
    std::optional<RunFiles> files;
    // Called from relato for every report. A test makes it throw to play a program side that fails
    // to take the report.
    std::function<void(const RunReport&)> onReport;
    std::vector<RunProgress> progress;

    void inicio(const RunPlan&) override { events.push_back("Inicio"); }
    // Records the report before calling the hook, so a report whose hand-over throws is still in
    // all three lists. Calling the hook first would lose exactly the report a failure test is
    // about.
    std::vector<std::string> relato(const RunPlan&, const RunReport& report) override {
        reports.emplace_back(report.situacao.letra, report.situacao.texto);
        all.push_back(report);
        events.push_back(report.situacao.texto);
        if (onReport)
            onReport(report);
        return {};
    }
    void progresso(const RunPlan&, const RunProgress& p) noexcept override {
        progress.push_back(p);
    }
    notify::Aviso desfecho(const RunPlan&, const RunResult& result) override {
        outcome = result;
        return {};
    }
    void fim(const RunPlan&, const RunFiles& f) override {
        files = f;
        events.push_back("Fim");
    }
};

class BackupRunTest : public ::testing::Test {
protected:
    // A job that can run as it stands. Its ID 7 ends up in the log name as "Log_Id7_", IP is
    // quoted when the host does not answer, and SENHA is the word that must come out as "****" in
    // reasons. An upload needs both ftpFlag "S" here and ftpOn in run().
    model::Job job(const std::string& ftpFlag = "N") {
        model::Job j;
        j.ID = "7";
        j.PROTOCOLO = "0";
        j.BASEDADOS = "/dados/empresa.fdb";
        j.ARQUIVOSALVO = "/destino/bkp";
        j.IP = "db.local";
        j.USUARIO = "SYSDBA";
        j.SENHA = "segredo";
        j.FTPENVIAR = ftpFlag;
        return j;
    }

    // Each pause moves the clock on, so the log name shows the time of saving.
    void run(model::Job j, bool ftpOn, std::stop_token stop = {}, bool conferir = false) {
        auto cfg = std::make_shared<settings::ConfigValues>();
        cfg->CfgEnviaFtp = ftpOn;
        cfg->CfgFtpServidor = "ftp.local";
        RunContext context;
        context.clock = &clock;
        context.pastaDeTrabalho = dir.path();
        // Stands in for sleeping: it notes the length and returns at once. The pause is counted
        // before the clock is set, so the first one already moves the time from 14:07:09 to
        // 14:07:12. The hook comes last and sees the new time.
        context.pausa = [this](std::chrono::milliseconds pause) {
            pauses.push_back(pause.count());
            clock.set({2024, 3, 5, 14, 7, 9 + 3 * int(pauses.size()), 2});
            if (pauseHook)
                pauseHook();
        };
        // conferir is set on the finished plan because planeja takes no argument for it. The
        // default stop token has no source behind it, so a run started without one cannot be
        // stopped.
        RunPlan plan = planeja(std::move(j), cfg, stages, context);
        plan.conferir = conferir;
        BackupRun(std::move(plan), stages, events).execute(stop);
    }

    // The saved run log, split at CR LF; fails when the file does not end in CR LF.
    Lines savedLog(const std::string& name) {
        std::string text = testing::readFile(dir / "LogBackUp" / name);
        EXPECT_TRUE(text.ends_with("\r\n")) << name;
        Lines lines;
        // Takes the text before each CR LF and goes on two characters further. "a\r\nb\r\n" is cut
        // at 1 and 4 and gives "a" and "b"; the last search starts at 6, finds nothing and ends
        // the loop without adding an empty line.
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    // Reads the log without knowing its name, for tests that do not work out the time of saving.
    // It expects exactly one file in the folder: with several, the one the directory lists last
    // would win, in no defined order. Tests that run more than once therefore clear the folder
    // before each run.
    Lines onlyLog() {
        Lines log;
        for (const auto& entry : fs::directory_iterator(dir / "LogBackUp"))
            log = savedLog(entry.path().filename().string());
        return log;
    }

    testing::TempDir dir;
    testing::FixedClock clock{{2024, 3, 5, 14, 7, 9, 2}};
    FakeStages stages;
    RecordingEvents events;
    std::vector<long> pauses;
    // Called at the end of each pause when set. A hook that captures a test's locals must be
    // cleared before those locals go out of scope and another run starts.
    std::function<void()> pauseHook;
};

TEST_F(BackupRunTest, ReportsLogAndPausesPerOutcome) {
    // The date line holds the time the run started, 14:07:09, although the file name holds the
    // later time of saving. These three lines come before the host test, so they are the same even
    // when the host does not answer.
    const Lines head = {"Data: 05/03/2024 14:07:09", "Conectado ao servidor",
                        "Testando conexão da base"};
    struct Case {
        const char* what;
        bool hostAnswers;
        const char* base;    // "fora": the dump fails
        model::Step failing; // Start: nothing else fails
        bool ftpOn;
        // Compared with its case: "S" asks for the upload, while "s" counts as not asking and does
        // not even bring the warning about FTP being off.
        const char* ftpFlag;
        Reports reports;
        Lines logTail; // after the three lines every run starts with
        // Also fixes the seconds in the expected log name, so a wrong count fails the name check
        // as well.
        int pauses;
    };
    // The rows show how reports map to log lines. A report with a line break takes two lines in
    // the log, as with the host that does not answer. A failed run closes with a report of letter
    // "N" that repeats the error text, so that text stands twice in the log, followed by an
    // "Erro:" line when a stage gave a reason. A failed upload also gets a line saying where the
    // local copy is.
    const Case cases[] = {
        {"success without upload",
         true,
         "empresa",
         model::Step::Start,
         false,
         "N",
         {{"N", "Executando"}, {"S", "Extraindo dados"}, {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com sucesso"},
         1},
        {"success with upload",
         true,
         "empresa",
         model::Step::Start,
         true,
         "S",
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"F", "Enviando arquivo para Ftp"},
          {"F", "Arquivo enviado para FTP"},
          {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Enviando arquivo para Ftp",
          "Arquivo enviado para FTP", "Executado com sucesso"},
         3},
        {"host not answering",
         false,
         "empresa",
         model::Step::Start,
         false,
         "N",
         {{"N", "Executando"},
          {"E", "Endereço Ip :db.local\r\nNão localizado."},
          {"E", "Executado com Erro"},
          {"N", "Executado com Erro"}},
         {"Erro tentando localizar o servidor", "Endereço Ip :db.local", "Não localizado.",
          "Executado com Erro", "Executado com Erro"},
         3},
        {"no archive",
         true,
         "fora",
         model::Step::Start,
         true,
         "S",
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"E", "Executado com Erro"},
          {"N", "Executado com Erro"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com Erro", "Executado com Erro",
          "Erro: base fora do ar"},
         2},
        {"archive that does not read back",
         true,
         "empresa",
         model::Step::Verify,
         false,
         "N",
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"E", "Executado com Erro"},
          {"N", "Executado com Erro"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com Erro", "Executado com Erro",
          "Erro: falhou"},
         2},
        {"upload failed",
         true,
         "empresa",
         model::Step::Send,
         true,
         "S",
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"F", "Enviando arquivo para Ftp"},
          {"G", "Erro enviado arquivo para FTP"},
          {"N", "Erro enviado arquivo para FTP"}},
         {"Conectado ao servidor", "Extraindo dados", "Enviando arquivo para Ftp",
          "Erro enviado arquivo para FTP", "Erro enviado arquivo para FTP",
          "Cópia local guardada em /tmp/x/bkp_05032024_1.zip; a cópia externa falhou: falhou",
          "Erro: falhou"},
         3},
        // Retention is the copy's business: the run stands, the log says what went wrong.
        {"retention failed",
         true,
         "empresa",
         model::Step::Retain,
         true,
         "S",
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"F", "Enviando arquivo para Ftp"},
          {"F", "Arquivo enviado para FTP"},
          {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Enviando arquivo para Ftp",
          "Arquivo enviado para FTP", "Erro na limpeza do FTP: falhou", "Executado com sucesso"},
         3},
        {"FTP on, job flag lower-case",
         true,
         "empresa",
         model::Step::Start,
         true,
         "s",
         {{"N", "Executando"}, {"S", "Extraindo dados"}, {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com sucesso"},
         1},
        {"FTP off, job asks for it",
         true,
         "empresa",
         model::Step::Start,
         false,
         "S",
         {{"N", "Executando"}, {"S", "Extraindo dados"}, {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados",
          "Enviar Ftp marcado no agendamento, mas o envio por FTP está desligado nas "
          "configurações: arquivo não enviado",
          "Executado com sucesso",
          "Atenção: cópia externa não enviada: envio desligado nas configurações"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows end at the same second: both "success without upload" and "FTP off" save at
        // 14:07:12. With the earlier file still there the new log would get a "_2" suffix, and the
        // check below would read the old one.
        fs::remove_all(dir / "LogBackUp");
        // The previous run's pauses moved the clock on. Without this the date line would no longer
        // match head.
        clock.set({2024, 3, 5, 14, 7, 9, 2});
        pauses.clear();
        events = {};
        stages.hostAnswers = c.hostAnswers;
        // Sets all three steps on every pass, not just the failing one, because the fake stages
        // outlive the row and a reason from an earlier row would carry over.
        for (model::Step step : {model::Step::Verify, model::Step::Send, model::Step::Retain})
            stages.failWith(step, step == c.failing ? "falhou" : "");

        model::Job j = job(c.ftpFlag);
        j.BASEDADOS = c.base;
        run(j, c.ftpOn);

        EXPECT_EQ(events.reports, c.reports);
        // Builds the expected order of events from the row's reports: the start, each report's
        // text, then the end. This shows that nothing is reported before inicio or after fim.
        Lines balloons = {"Inicio"};
        for (const auto& report : c.reports)
            balloons.push_back(report.second);
        balloons.push_back("Fim");
        EXPECT_EQ(events.events, balloons);
        EXPECT_EQ(int(pauses.size()), c.pauses);
        // Only the first pause has its length checked, 3000 ms. The fixture moves the clock three
        // seconds for any pause, so the file name depends on how many there were and not on their
        // lengths.
        EXPECT_EQ(pauses.front(), 3000);

        Lines expectedLog = head;
        expectedLog.insert(expectedLog.end(), c.logTail.begin(), c.logTail.end());
        // One pause gives 12, two give 15 and three give 18. The number is written without
        // padding, so the sum must have two digits, which needs at least one pause.
        const std::string name = "Log_Id7_050320241407" + std::to_string(9 + 3 * c.pauses) + ".txt";
        ASSERT_TRUE(fs::exists(dir / "LogBackUp" / name)) << name;
        EXPECT_EQ(savedLog(name), expectedLog);
        ASSERT_TRUE(events.files && events.files->registro);
        EXPECT_EQ(*events.files->registro, dir / "LogBackUp" / name);
    }
    stages.hostAnswers = true;
}

// The last report of a failed run names the failing step's reason; the outcome says which step.
TEST_F(BackupRunTest, AFailedRunsLastReportAndOutcomeCarryTheReason) {
    // The line break in the reason is deliberate: motivo must come out as a single line, with the
    // break turned into one space and the step's label "Compactação: " in front.
    stages.failWith(model::Step::Pack, "disco cheio\r\nao compactar");
    run(job(), false);
    ASSERT_FALSE(events.all.empty());
    const RunReport& last = events.all.back();
    EXPECT_TRUE(last.ultimo);
    EXPECT_EQ(last.motivo, "Compactação: disco cheio ao compactar");
    ASSERT_TRUE(events.outcome);
    // falha() gives a null pointer when no step failed, so this has to be an ASSERT: the next line
    // follows the pointer.
    ASSERT_NE(events.outcome->falha(), nullptr);
    EXPECT_EQ(events.outcome->falha()->step, model::Step::Pack);
    EXPECT_FALSE(events.outcome->sucesso());
}

TEST_F(BackupRunTest, UntestableHostIsLoggedAndTheRunGoesOn) {
    // Replaces only the host test and passes the other stages on to the fixture's fakes, so the
    // dump and the rest behave as in the other tests. It keeps a reference to them and owns
    // nothing.
    struct NoIcmp final : StageFactory {
        FakeStages& inner;
        explicit NoIcmp(FakeStages& s) : inner(s) {}
        // Answers with success and a line of text: a ping that could not be tried is not a host
        // that did not answer, so the run must not take the error path.
        model::StageOutcome testaServidor(const RunPlan&, std::stop_token) override {
            return model::StageOutcome::success(
                model::Step::HostTest, {"Teste de ping impossível: sem permissão para ICMP"});
        }
        std::unique_ptr<model::LocalCopy> copiaLocal(const RunPlan& p, std::stop_token s) override {
            return inner.copiaLocal(p, s);
        }
        std::vector<std::unique_ptr<model::Destination>> destinos(const RunPlan& p) override {
            return inner.destinos(p);
        }
    } noIcmp(stages);
    RunContext context;
    context.clock = &clock;
    context.pastaDeTrabalho = dir.path();
    // Does nothing, so the clock stays at its start time. run() is not used here because it hands
    // the fixture's own stages to the plan and the run, and both must get noIcmp.
    context.pausa = [](std::chrono::milliseconds) {};
    BackupRun(planeja(job(), std::make_shared<settings::ConfigValues>(), noIcmp, context), noIcmp,
              events)
        .execute();
    const Lines log = onlyLog();
    ASSERT_GE(log.size(), 5u);
    // Index 3 is the first line after the three every run starts with. The stage's own line comes
    // before the usual "Conectado ao servidor".
    EXPECT_EQ(log[3], "Teste de ping impossível: sem permissão para ICMP");
    EXPECT_EQ(log[4], "Conectado ao servidor");
    EXPECT_EQ(events.reports.back(),
              (std::pair<std::string, std::string>{"N", "Executado com sucesso"}));
}

TEST_F(BackupRunTest, WarningsFromBeforeTheRunFollowTheStartLine) {
    auto cfg = std::make_shared<settings::ConfigValues>();
    RunContext context;
    context.clock = &clock;
    context.pastaDeTrabalho = dir.path();
    context.pausa = [](std::chrono::milliseconds) {};
    RunPlan plan = planeja(job(), cfg, stages, context);
    plan.avisosIniciais = {"Job 7: senha protegida com outra chave"};
    BackupRun(std::move(plan), stages, events).execute();
    const Lines log = onlyLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 3),
              (Lines{"Data: 05/03/2024 14:07:09", "Job 7: senha protegida com outra chave",
                     "Conectado ao servidor"}));
}

TEST_F(BackupRunTest, FailingHandOverBeforeTheArchiveEndsInErro) {
    // Throws on the report that announces the dump. dumped() staying empty then proves that the
    // report is handed over before the dump starts. The closing report has another text, so it
    // goes through.
    events.onReport = [](const RunReport& report) {
        if (report.situacao.texto == "Extraindo dados")
            throw std::runtime_error("janela fechada");
    };
    run(job(), false);
    EXPECT_TRUE(stages.dumped().empty());
    EXPECT_EQ(events.reports.back(),
              (std::pair<std::string, std::string>{"N", "Executado com Erro"}));
    EXPECT_EQ(events.events.back(), "Fim");
    const Lines log = onlyLog();
    EXPECT_EQ(Lines(log.end() - 2, log.end()),
              (Lines{"Executado com Erro", "Erro: janela fechada"}));
    ASSERT_TRUE(events.outcome && events.outcome->falha());
    EXPECT_EQ(events.outcome->falha()->step, model::Step::HostTest) << "the step under way";
}

// Once the archive is out the run stands: a hand-over failing after that is only logged.
TEST_F(BackupRunTest, ErrorAfterThePublishedArchiveKeepsTheSuccess) {
    // The first report with letter "F" announces the upload, which comes after the local archive
    // is published. The hook throws on every such report, yet the closing one, with letter "N",
    // must still say success.
    events.onReport = [](const RunReport& report) {
        if (report.situacao.letra == "F")
            throw std::runtime_error("grade indisponível");
    };
    run(job("S"), true);
    EXPECT_EQ(events.reports.back(),
              (std::pair<std::string, std::string>{"N", "Executado com sucesso"}));
    EXPECT_EQ(onlyLog().back(), "Executado com sucesso");
}

// A log that cannot be written is said at the end; the end is handed over all the same, also
// when the end step's own report fails.
TEST_F(BackupRunTest, UnwritableLogAndFailingEndStillHandOverTheEnd) {
    // A plain file under the folder's name makes creating the folder fail whatever rights the
    // tests run with; taking away write permission would not stop root.
    testing::writeFile(dir / "LogBackUp", "a file where the log folder should be");
    events.onReport = [](const RunReport& report) {
        if (report.ultimo)
            throw std::runtime_error("grade indisponível");
    };
    run(job(), false);
    EXPECT_EQ(events.events.back(), "Fim");
    ASSERT_TRUE(events.files);
    EXPECT_FALSE(events.files->registro);
}

// Why a copy failed (the server's answer), and what the retention after a good one could not do,
// reach the log, the copy's report (its balloon) and the outcome; a tool's Latin-1 line reaches
// them as UTF-8; no password goes with any of them.
TEST_F(BackupRunTest, UploadAndRetentionReasonsReachTheLogTheReportAndTheOutcome) {
    const std::string refused = "Login recusado pelo servidor: 530 Login incorrect.";
    const std::string heading =
        "gbak terminou com o código de saída 1; últimas linhas do registro da ferramenta:";
    struct Case {
        const char* what;
        model::Step failing;
        std::string reason;
        Lines logTail;
        // Empty when the run makes no report of a failed copy, as when the copy went well or was
        // not reached.
        std::optional<std::string> copyReport; // the reason on the copy's report
        bool sucesso;
        // The step atencao() should name: a run can succeed and still carry a step that needs
        // attention, as with the retention errors.
        std::optional<model::Step> atencao;
    };
    // The first reason contains the job's SENHA, "segredo", and must show "****" in the log and
    // the report alike. In the last, \xe3 is "ã" in Latin-1 but not valid UTF-8 before an "o", so
    // it must be converted. That reason also has a line break, which the log keeps: "Erro: " goes
    // on the first line only.
    const Case cases[] = {
        {"copy refused by the server",
         model::Step::Send,
         refused + " (segredo)",
         {"Erro enviado arquivo para FTP", "Erro enviado arquivo para FTP",
          "Cópia local guardada em /tmp/x/bkp_05032024_1.zip; a cópia externa falhou: " + refused +
              " (****)",
          "Erro: " + refused + " (****)"},
         refused + " (****)",
         false,
         std::nullopt},
        {"retention errors after a good copy",
         model::Step::Retain,
         "DELE a.zip: 550 Negado",
         {"Arquivo enviado para FTP", "Erro na limpeza do FTP: DELE a.zip: 550 Negado",
          "Executado com sucesso"},
         std::nullopt,
         true,
         model::Step::Retain},
        {"a tool's Latin-1 line",
         model::Step::Dump,
         heading + "\r\ngbak: arquivo n\xe3o encontrado",
         {"Executado com Erro", "Erro: " + heading, "gbak: arquivo não encontrado"},
         std::nullopt,
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "LogBackUp");
        events = {};
        for (model::Step step : {model::Step::Dump, model::Step::Send, model::Step::Retain})
            stages.failWith(step, step == c.failing ? c.reason : "");

        run(job("S"), true);

        const Lines log = onlyLog();
        // Guards the step back from the end below. Only the tail is compared, since the opening
        // lines are checked in the outcome table test.
        ASSERT_GE(log.size(), c.logTail.size());
        EXPECT_EQ(Lines(log.end() - long(c.logTail.size()), log.end()), c.logTail);
        std::optional<std::string> copyReport;
        // The closing report of a failed upload has the same text as the copy's own report.
        // Leaving out ultimo picks the copy's, whose motivo is the bare reason.
        for (const RunReport& report : events.all)
            if (report.situacao.texto == "Erro enviado arquivo para FTP" && !report.ultimo)
                copyReport = report.motivo;
        EXPECT_EQ(copyReport, c.copyReport);
        ASSERT_TRUE(events.outcome);
        EXPECT_EQ(events.outcome->sucesso(), c.sucesso);
        const model::StageOutcome* atencao = events.outcome->atencao();
        EXPECT_EQ(atencao ? std::optional(atencao->step) : std::nullopt, c.atencao);
    }
    for (model::Step step : {model::Step::Dump, model::Step::Send, model::Step::Retain})
        stages.failWith(step, "");
}

// A working folder where the log cannot go leaves the log in the fallback folder (made owner
// only), and stderr names both places.
TEST_F(BackupRunTest, UnwritableWorkingFolderLeavesTheLogInTheFallbackFolder) {
    testing::writeFile(dir / "LogBackUp", "a file where the log folder should be");
    // Neither of the two folders exists yet, so saving there also shows that the missing levels
    // are created.
    const fs::path reserva = dir / "estado" / "vardelo-backup";
    ::testing::internal::CaptureStderr();
    // Called directly, not through a run, so that the test can choose the fallback folder and the
    // time.
    const auto saved = salvaRegistro(dir.path(), 7, {"Data: x", "Executado com sucesso"},
                                     {2024, 3, 5, 14, 7, 12, 2}, reserva);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const fs::path log = reserva / "Log_Id7_05032024140712.txt";
    EXPECT_EQ(saved, log);
    EXPECT_EQ(testing::readFile(log), "Data: x\r\nExecutado com sucesso\r\n");
    // Compares the whole permission set: the owner has all rights, and any bit for group or others
    // fails the check.
    EXPECT_EQ(fs::status(reserva).permissions(), fs::perms::owner_all);
    EXPECT_NE(said.find((dir / "LogBackUp").string()), std::string::npos) << said;
    EXPECT_NE(said.find("o log foi gravado em " + log.string()), std::string::npos) << said;
}

// An unattended run given a value no stage can use still reports, fails and says why in its log.
TEST_F(BackupRunTest, AnUnattendedRunThatCannotWorkFailsWithItsReasonAndRunsNoStage) {
    model::Job j = job();
    j.ID = "0";
    j.PORTA = "abc";
    RunContext context;
    context.clock = &clock;
    context.pastaDeTrabalho = dir.path();
    context.pausa = [](std::chrono::milliseconds) {};
    // With autonomo off the bad port is refused while planning, by an exception. With it on, the
    // same job yields a plan, and the error comes out when the run is executed.
    EXPECT_THROW(planeja(j, std::make_shared<settings::ConfigValues>(), stages, context),
                 model::ConversionError);
    context.autonomo = true;
    // The fake's counter is compared with its value before the run, so the check holds whatever
    // ran earlier.
    const int hostTests = stages.hostTests;
    BackupRun(planeja(j, std::make_shared<settings::ConfigValues>(), stages, context), stages,
              events)
        .execute();
    EXPECT_EQ(stages.hostTests, hostTests);
    EXPECT_TRUE(stages.dumped().empty());
    // Only the opening and closing reports: no stage began, so there is no "E" report in between.
    EXPECT_EQ(events.reports, (Reports{{"N", "Executando"}, {"N", "Executado com Erro"}}));
    const Lines log = savedLog("Log_Id0_05032024140709.txt");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Executado com Erro");
    EXPECT_EQ(log.back(), "Erro: PORTA: \"abc\" não é um número inteiro válido");
    EXPECT_EQ(events.events.back(), "Fim");
}

TEST_F(BackupRunTest, RunsEndingInTheSameSecondKeepBothLogs) {
    // The first log gets the plain name, and the next two, with the same id and second, get "_2"
    // and "_3" instead of overwriting it.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(salvaRegistro(dir.path(), 0, {"x"}, {2024, 3, 5, 14, 7, 9, 2}));
    EXPECT_EQ(testing::filesUnder(dir / "LogBackUp"),
              (std::set<std::string>{"Log_Id0_05032024140709.txt", "Log_Id0_05032024140709_2.txt",
                                     "Log_Id0_05032024140709_3.txt"}));
    EXPECT_EQ(ultimoRegistro(dir.path(), 0), dir / "LogBackUp" / "Log_Id0_05032024140709_3.txt");
    // Names start with the day, so "02012025" sorts before "05032024" as text although it is a
    // year later. The lookup for id 0 must still return it, which a plain comparison of names
    // would get wrong.
    ASSERT_TRUE(salvaRegistro(dir.path(), 0, {"x"}, {2025, 1, 2, 0, 0, 0, 4}));
    // Later than all the others but for id 10: the lookup for id 0 must match the whole id and not
    // just its first digits.
    ASSERT_TRUE(salvaRegistro(dir.path(), 10, {"x"}, {2026, 1, 2, 0, 0, 0, 4}));
    EXPECT_EQ(ultimoRegistro(dir.path(), 0), dir / "LogBackUp" / "Log_Id0_02012025000000.txt");
    EXPECT_EQ(ultimoRegistro(dir.path(), 3), std::nullopt);
}

// A quit reaches the run wherever it is: the stages after that point are skipped, the end is
// still handed over, nobody is told of an outcome, and the log says last that the run did not
// get to its end.
TEST_F(BackupRunTest, StopSkipsTheRestAndEndsTheLogWithTheInterruption) {
    struct Case {
        const char* name;
        bool stopDuringDump; // else during the first pause
        bool dumpRuns;
    };
    for (const Case& c :
         {Case{"during the dump", true, true}, Case{"during the pause", false, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "LogBackUp");
        events = {};
        std::stop_source quit;
        // The fake goes on adding to its list of dumps across both passes, so each pass counts
        // only its own.
        const std::size_t dumpsBefore = stages.dumped().size();
        // The stop comes in the first pause, before the dump, so no dump may follow. The hook
        // refers to this pass's quit and is replaced on the next pass.
        pauseHook = c.stopDuringDump ? std::function<void()>() : [&quit] { quit.request_stop(); };
        stages.during = [&](model::Step step, model::ProgressSink&, std::stop_token) {
            if (step == model::Step::Dump)
                quit.request_stop();
        };
        // Plays a dump tool cut short by the stop. Although the stage gives a reason, the log must
        // end with the interruption and not with an "Erro:" line.
        stages.failWith(model::Step::Dump,
                        c.stopDuringDump ? "mysqldump interrompido: o programa está sendo encerrado"
                                         : "");
        // The upload is switched on in both places, so the empty sentTo() below is due to the stop
        // and not to the settings.
        run(job("S"), true, quit.get_token());
        EXPECT_EQ(stages.dumped().size() - dumpsBefore, c.dumpRuns ? 1u : 0u);
        EXPECT_TRUE(stages.sentTo().empty());
        EXPECT_EQ(events.events.back(), "Fim");
        EXPECT_FALSE(events.outcome) << "no notice after a quit";
        const Lines log = onlyLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Execução interrompida");
        EXPECT_EQ(events.reports.back(),
                  (std::pair<std::string, std::string>{"N", "Executado com Erro"}));
    }
    // Both hooks refer to a quit that ended with its pass, so they are cleared before anything
    // else could call them.
    stages.during = {};
    pauseHook = {};
}

// A drill that notes when the run called it and answers as told.
class NotedDrill final : public model::RestoreDrill {
public:
    // The list belongs to the test and is only referred to, because the run owns the drill and the
    // test reads the calls after the run is over. The list must outlive the drill.
    NotedDrill(std::vector<std::string>& calls, model::StageOutcome answer)
        : calls_(calls), answer_(std::move(answer)) {}
    void countSourceBefore() override { calls_.push_back("countSourceBefore"); }
    void countSource() override { calls_.push_back("countSource"); }
    // Notes the archive's path with the call, so the expected list also proves which file was
    // handed to the drill.
    model::StageOutcome run(const std::filesystem::path& archive, model::ProgressSink&) override {
        calls_.push_back("run " + archive.string());
        return answer_;
    }

private:
    std::vector<std::string>& calls_;
    model::StageOutcome answer_;
};

// The drill follows a published archive (after its copy); its failure leaves the archive out
// but fails the run with its own status text and an "Erro:" line.
TEST_F(BackupRunTest, ARestoreDrillFollowsAGoodRunAndItsFailureFailsTheRun) {
    const std::string failed = "Conferência por restauração: tabela orders: 0 linhas, origem 5000";
    const std::string passed = "Conferência por restauração: 2 tabelas, 5003 linhas, iguais à "
                               "origem";
    struct Case {
        const char* what;
        bool conferir;
        const char* base; // "fora": the dump fails
        model::StageOutcome answer;
        // The expected calls in order. Three entries mean the drill itself ran, and the checks
        // below rely on that count.
        std::vector<std::string> calls;
        std::string finalText;
        std::string logLine; // "" : none looked for
    };
    const std::string archive = "run /tmp/x/bkp_05032024_1.zip";
    // When the dump fails only countSourceBefore is noted, so that count is taken before the
    // dump's result is known and countSource only after a good one. The last two rows carry a
    // failing answer on purpose: if the drill ran there by mistake, the calls and the closing text
    // would both differ.
    const Case cases[] = {
        {"passes",
         true,
         "/dados/a.fdb",
         model::StageOutcome::success(model::Step::Drill, {passed}),
         {"countSourceBefore", "countSource", archive},
         "Executado com sucesso",
         passed},
        {"fails",
         true,
         "/dados/a.fdb",
         model::StageOutcome::failure(model::Step::Drill, failed),
         {"countSourceBefore", "countSource", archive},
         "Executado, mas a conferência por restauração falhou",
         "Erro: " + failed},
        {"not planned",
         false,
         "/dados/a.fdb",
         model::StageOutcome::failure(model::Step::Drill, failed),
         {},
         "Executado com sucesso",
         ""},
        {"the dump failed",
         true,
         "fora",
         model::StageOutcome::failure(model::Step::Drill, failed),
         {"countSourceBefore"},
         "Executado com Erro",
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        // Makes a new drill for each request, bound to this pass's list and answer, and is
        // replaced at the start of every pass.
        stages.drill = [&] { return std::make_unique<NotedDrill>(calls, c.answer); };
        events = {};
        fs::remove_all(dir / "LogBackUp");
        model::Job j = job();
        j.BASEDADOS = c.base;
        run(j, false, {}, c.conferir);
        EXPECT_EQ(calls, c.calls) << c.what;
        ASSERT_TRUE(events.outcome) << c.what;
        EXPECT_EQ(events.reports.back().second, c.finalText) << c.what;
        const bool drillFailed = c.calls.size() == 3 && !c.answer.ok;
        // If the drill ran, its answer decides. If not, the dump does: "not planned" has 0 calls
        // and a good base, so success; "the dump failed" has 1 call and base "fora", so failure.
        EXPECT_EQ(events.outcome->sucesso(),
                  c.calls.size() != 3 ? std::string(c.base) != "fora" : c.answer.ok)
            << c.what;
        if (drillFailed) {
            // A failed drill still leaves publicado set, which sets it apart from a run that
            // produced no archive.
            EXPECT_TRUE(events.outcome->publicado);
            EXPECT_EQ(events.outcome->falha()->step, model::Step::Drill);
            // The balloon says where the good copy is, and names the drill once.
            const std::string local = "Cópia local guardada em /tmp/x/bkp_05032024_1.zip; a "
                                      "conferência por restauração falhou: tabela orders: 0 "
                                      "linhas, origem 5000";
            EXPECT_EQ(events.all.back().motivo, local);
            const Lines log = onlyLog();
            // The log holds this sentence as a line of its own, besides the "Erro:" line checked
            // below.
            EXPECT_NE(std::find(log.begin(), log.end(), local), log.end());
        }
        if (!c.logLine.empty()) {
            const Lines log = onlyLog();
            EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end()) << c.what;
        }
    }
}

} // namespace
} // namespace vardelo::core::test
