/*
 * Drives a backup run from start to end with scripted handlers for the host test, dump, upload and
 * messages, and checks what the run reports, logs and hands over. makeRun binds handlers that
 * write their calls into the fixture's vectors; a test may swap some of them, calls Execute, then
 * compares those vectors and the saved log with the expected text. Time comes from a fixed clock
 * that moves only when the run pauses, so log names can be predicted to the second. The vectors
 * and the clock outlive a single run, so tests with several cases reset the ones they compare.
 */
#include "backup/tmy_thread.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using Lines = std::vector<std::string>;
using Reports = std::vector<std::pair<std::string, std::string>>;
using testing::readFile;
using testing::TempDir;

const std::string kArchive = "/destino/bkp_05032024_1.zip";
// One report holding two lines: the balloon shows it whole, while the log is expected to hold it
// as two separate lines.
const std::string kHostText = "Endereço Ip :db.local\r\nNão localizado.";

// How the window's side of a run behaves in one test.
struct Peer {
    bool hostAnswers;
    // The cases use the archive's path for success, and "Erro" or an empty string for failure;
    // both failures end the run in "Executado com Erro".
    std::string dumpResult;  // what the dump stage returns
    std::string dumpMessage; // what it puts into MsgErro
    // An upload takes place only when this is true and ftpFlag is exactly "S"; a lower-case "s"
    // counts as no.
    bool ftpActive;
    bool uploadSucceeds;
    std::string ftpFlag;           // the job's FTPENVIAR
    std::string uploadReason = {}; // why the upload failed, as the uploader says it
    Lines retentionErrors = {};    // what the retention after a good upload could not do
};
// A successful run without upload. uploadSucceeds has no effect here, because the FTP is off and
// the flag is "N".
const Peer kPlain{true, kArchive, "", false, true, "N"};

// Records what the run tells its handlers. The handlers hold a pointer to the fixture and the run
// a pointer to its clock, so a run must not be executed after its fixture is gone.
class TMyThreadTest : public ::testing::Test {
protected:
    // Returns a run that is fully bound but not started, so a test can still replace handlers or
    // fields before Execute. It clears nothing: records from an earlier run in the same test stay
    // in the vectors.
    std::unique_ptr<TMyThread> makeRun(const Peer& peer, int id = 7) {
        auto run = std::make_unique<TMyThread>(id, 0, "/dados/empresa.fdb", "/destino/bkp",
                                               "db.local", "SYSDBA", "segredo", "", peer.ftpFlag);
        // The run puts its log into the LogBackUp folder below this one, which is where savedLog
        // looks.
        run->workingFolder = dir.path();
        run->clock = &clock;
        // Each pause moves the clock on, so the log name shows the time of saving.
        run->wait = [this](std::chrono::milliseconds pause) {
            // The pause is recorded before the clock is set, so the first one gives 9 + 3 * 1 = 12
            // seconds, the second 15 and the third 18. Each counts as three seconds whatever its
            // real length. A test must stay below 17 recorded pauses, where the seconds would
            // reach 60.
            pauses.push_back(pause.count());
            clock.set({2024, 3, 5, 14, 7, 9 + 3 * int(pauses.size()), 2});
        };
        run->OnInicio = [this] { events.push_back("Inicio"); };
        run->OnFim = [this] { events.push_back("Fim"); };
        run->OnStatus = [this](const std::string& id, const std::string& letter,
                               const std::string& text) {
            reports.emplace_back(letter, text);
            ids.push_back(id);
        };
        run->OnMensagem = [this](const std::string& text) { events.push_back(text); };
        // The peer is captured by copy because callers pass temporaries, which are gone by the
        // time Execute calls the handler.
        run->OnTestaServidor = [this, peer](const std::string& host, std::string&) {
            hostsTested.push_back(host);
            return peer.hostAnswers;
        };
        run->OnGeraBackup = [this, peer](std::string& MsgErro, int, const std::string&,
                                         const std::string& ArquivoSalvo, const std::string&,
                                         const std::string&, const std::string& Senha,
                                         const std::string&) {
            // Joins the two arguments under test into one string, so a single comparison such as
            // "/destino/bkp|segredo" covers both.
            dumpCalls.push_back(ArquivoSalvo + "|" + Senha);
            // An empty dumpMessage leaves MsgErro as the run passed it in, which is how a dump
            // that fails without saying why is played.
            if (!peer.dumpMessage.empty())
                MsgErro = peer.dumpMessage;
            return peer.dumpResult;
        };
        run->OnFtpAtivo = [peer] { return peer.ftpActive; };
        run->OnPastaFtp = [] { return std::string("/remoto/empresa"); };
        run->OnEnviaFtp = [this, peer](const std::string& file, const std::string& folder,
                                       std::string& reason, Lines& retentionErrors) {
            uploads.push_back(file + " -> " + folder);
            reason = peer.uploadReason;
            retentionErrors = peer.retentionErrors;
            return peer.uploadSucceeds;
        };
        // The empty list returned here means the outcome handler has nothing to add.
        run->OnDesfecho = [this](const Desfecho& desfecho) {
            outcomes.push_back(desfecho);
            return Lines{};
        };
        return run;
    }

    // The saved run log, split at CR LF; fails when the file does not end in CR LF.
    Lines savedLog(const std::string& name) {
        // A non-fatal check, since the fatal ASSERT macros cannot be used in a function that
        // returns a value; parsing goes on after a failure.
        std::string text = readFile(dir / "LogBackUp" / name);
        EXPECT_TRUE(text.ends_with("\r\n")) << name;
        Lines lines;
        // Each step takes the text up to the next CR LF and jumps past both characters:
        // "a\r\nb\r\n" gives "a" and "b". Text after the last CR LF would be dropped, which is why
        // the ending is checked first.
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    TempDir dir;
    // Reads 05/03/2024 14:07:09 until something sets it; tests whose pauses leave it alone expect
    // 140709 in the log name.
    testing::FixedClock clock;
    // Pause lengths in milliseconds. The number of entries also drives the clock, so clearing this
    // makes the next pause set second 12 again.
    std::vector<long> pauses;
    Reports reports;
    // events mixes "Inicio", the messages and "Fim" in the order they arrive, so it proves order
    // as well as content. ids gets one entry for each entry in reports.
    Lines ids, events, hostsTested, dumpCalls, uploads;
    std::vector<Desfecho> outcomes;
};

// Each case fixes the peer's behaviour and expects the exact reports, balloons, log lines, pauses
// and uploads. The log's name ties in the pause count, because the clock moves only with pauses.
TEST_F(TMyThreadTest, ReportsLogAndPausesPerOutcome) {
    const Lines head = {"Data: 05/03/2024 14:07:09", "Conectado ao servidor",
                        "Testando conexão da base"};
    struct Case {
        const char* what;
        Peer peer;
        Reports reports;
        Lines logTail; // after the three lines every run starts with
        // Also sets the seconds in the expected log name: 1 pause gives 12, 2 give 15 and 3 give
        // 18.
        int pauses;
        int uploads;
    };
    // Failed runs show their last status twice, in the reports and in the log: once from the stage
    // that failed, with letter E or G, and once as the final status with letter N. A dump's reason
    // comes after both, and only in the log.
    const Case cases[] = {
        {"success without upload",
         kPlain,
         {{"N", "Executando"}, {"S", "Extraindo dados"}, {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com sucesso"},
         1,
         0},
        {"success with upload",
         {true, kArchive, "", true, true, "S"},
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"F", "Enviando arquivo para Ftp"},
          {"F", "Arquivo enviado para FTP"},
          {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Enviando arquivo para Ftp",
          "Arquivo enviado para FTP", "Executado com sucesso"},
         3,
         1},
        {"host not answering",
         {false, kArchive, "", false, true, "N"},
         {{"N", "Executando"},
          {"E", kHostText},
          {"E", "Executado com Erro"},
          {"N", "Executado com Erro"}},
         {"Erro tentando localizar o servidor", "Endereço Ip :db.local", "Não localizado.",
          "Executado com Erro", "Executado com Erro"},
         3,
         0},
        {"no archive",
         {true, "Erro", "gbak terminou com o código de saída 1", false, true, "N"},
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"E", "Executado com Erro"},
          {"N", "Executado com Erro"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com Erro", "Executado com Erro",
          "Erro: gbak terminou com o código de saída 1"},
         2,
         0},
        {"empty dump result",
         {true, "", "", false, true, "N"},
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"E", "Executado com Erro"},
          {"N", "Executado com Erro"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com Erro", "Executado com Erro"},
         2,
         0},
        {"upload failed",
         {true, kArchive, "", true, false, "S"},
         {{"N", "Executando"},
          {"S", "Extraindo dados"},
          {"F", "Enviando arquivo para Ftp"},
          {"G", "Erro enviado arquivo para FTP"},
          {"N", "Erro enviado arquivo para FTP"}},
         {"Conectado ao servidor", "Extraindo dados", "Enviando arquivo para Ftp",
          "Erro enviado arquivo para FTP", "Erro enviado arquivo para FTP"},
         3,
         1},
        {"FTP on, job flag lower-case",
         {true, kArchive, "", true, true, "s"},
         {{"N", "Executando"}, {"S", "Extraindo dados"}, {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com sucesso"},
         1,
         0},
        {"FTP off, job asks for it",
         {true, kArchive, "", false, true, "S"},
         {{"N", "Executando"}, {"S", "Extraindo dados"}, {"N", "Executado com sucesso"}},
         {"Conectado ao servidor", "Extraindo dados", "Executado com sucesso"},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's log, so the existence check below cannot be met by an old
        // file with the same name, as several cases end at the same second.
        fs::remove_all(dir / "LogBackUp");
        // The pauses of the last case moved the clock; without this the start line would no longer
        // read 14:07:09.
        clock.set({2024, 3, 5, 14, 7, 9, 2});
        pauses.clear(), reports.clear(), events.clear(), uploads.clear();

        makeRun(c.peer)->Execute();

        EXPECT_EQ(reports, c.reports);
        // Every report is expected to be shown as a message too, with the same text and in the
        // same order, between "Inicio" and "Fim".
        Lines balloons = {"Inicio"};
        for (const auto& report : c.reports)
            balloons.push_back(report.second);
        balloons.push_back("Fim");
        EXPECT_EQ(events, balloons);
        EXPECT_EQ(int(pauses.size()), c.pauses);
        EXPECT_EQ(pauses.front(), 3000);
        EXPECT_EQ(int(uploads.size()), c.uploads);
        // front() on an empty vector is undefined, so the target is compared only where an upload
        // is expected.
        if (c.uploads) {
            EXPECT_EQ(uploads.front(), kArchive + " -> /remoto/empresa");
        }

        Lines expectedLog = head;
        expectedLog.insert(expectedLog.end(), c.logTail.begin(), c.logTail.end());
        int second = 9 + 3 * c.pauses;
        std::string name = "Log_Id7_050320241407" + std::to_string(second) + ".txt";
        // Fatal, so that a missing file stops the test here with its name instead of going on to
        // read it.
        ASSERT_TRUE(fs::exists(dir / "LogBackUp" / name)) << name;
        EXPECT_EQ(savedLog(name), expectedLog);
    }
    // These three vectors are not cleared in the loop, so front() is what the first case, the
    // plain success, recorded.
    EXPECT_EQ(ids.front(), "7");
    EXPECT_EQ(hostsTested.front(), "db.local");
    EXPECT_EQ(dumpCalls.front(), "/destino/bkp|segredo");
}

TEST_F(TMyThreadTest, UntestableHostIsLoggedAndTheRunGoesOn) {
    auto run = makeRun(kPlain, 0);
    // Returning true with a note means the host could not be tested but the run may continue; the
    // note must reach the log without turning the run into an error.
    run->OnTestaServidor = [](const std::string&, std::string& note) {
        note = "Teste de ping impossível: sem permissão para ICMP";
        return true;
    };
    run->Execute();
    Lines log = savedLog("Log_Id0_05032024140712.txt");
    ASSERT_GE(log.size(), 5u);
    // Index 3 is the first line after the three opening ones, so the note stands just before the
    // result of the host test.
    EXPECT_EQ(log[3], "Teste de ping impossível: sem permissão para ICMP");
    EXPECT_EQ(log[4], "Conectado ao servidor");
    EXPECT_EQ(reports.back(), (std::pair<std::string, std::string>{"N", "Executado com sucesso"}));
}

TEST_F(TMyThreadTest, WarningsFromBeforeTheRunFollowTheStartLine) {
    TMyThread run(3, 1, "vendas", "/destino/bkp", "h", "u", "", "", "N");
    run.workingFolder = dir.path();
    run.clock = &clock;
    // A pause that does nothing leaves the clock at 14:07:09, hence 140709 in the log name.
    run.wait = [](std::chrono::milliseconds) {};
    // The warning is expected directly after the date line, ahead of any stage's lines. No handler
    // is bound here, so the run itself ends in error, and the warning must still be kept.
    run.avisos = {"Job 3: senha protegida com outra chave"};
    run.Execute();
    EXPECT_EQ(savedLog("Log_Id3_05032024140709.txt"),
              (Lines{"Data: 05/03/2024 14:07:09", "Job 3: senha protegida com outra chave",
                     "Conectado ao servidor", "Executado com Erro", "Executado com Erro"}));
}

// With no dump handler there is no archive, so the run has to end in error rather than call an
// empty handler. The job asks for an upload with "S", yet the log shows no upload line.
TEST_F(TMyThreadTest, WithNothingBoundTheRunStillEndsAndLogs) {
    TMyThread run(3, 1, "vendas", "/destino/bkp", "h", "u", "s", "", "S");
    run.workingFolder = dir.path();
    run.clock = &clock;
    run.wait = [](std::chrono::milliseconds) {};
    run.Execute();
    EXPECT_EQ(savedLog("Log_Id3_05032024140709.txt"),
              (Lines{"Data: 05/03/2024 14:07:09", "Conectado ao servidor", "Executado com Erro",
                     "Executado com Erro"}));
}

TEST_F(TMyThreadTest, FailingHandOverBeforeTheArchiveEndsInErro) {
    auto run = makeRun(kPlain);
    // The message is recorded before the throw, and the throw comes just before the dump would
    // start. That is why dumpCalls must stay empty while "Fim" still arrives.
    run->OnMensagem = [this](const std::string& text) {
        events.push_back(text);
        if (text == "Extraindo dados")
            throw std::runtime_error("janela fechada");
    };
    run->Execute();
    EXPECT_TRUE(dumpCalls.empty());
    EXPECT_EQ(reports.back(), (std::pair<std::string, std::string>{"N", "Executado com Erro"}));
    EXPECT_EQ(events.back(), "Fim");
    // Only the first pause happened before the exception, so the name ends in 12.
    Lines log = savedLog("Log_Id7_05032024140712.txt");
    EXPECT_EQ(Lines(log.end() - 2, log.end()),
              (Lines{"Executado com Erro", "Erro: janela fechada"}));
}

TEST_F(TMyThreadTest, ErrorAfterThePublishedArchiveKeepsTheSuccess) {
    auto run = makeRun({true, kArchive, "", true, true, "S"});
    // The return type has to be written out: a body that only throws would deduce void, which does
    // not fit a handler whose result is a bool.
    run->OnEnviaFtp = [](const std::string&, const std::string&, std::string&, Lines&) -> bool {
        throw std::runtime_error("limpeza remota falhou");
    };
    run->Execute();
    EXPECT_EQ(reports.back(), (std::pair<std::string, std::string>{"N", "Executado com sucesso"}));
    // Two pauses give 9 + 6 = 15 seconds; the ordinary upload cases have three. Once the archive
    // exists, a later exception must not turn the final status into an error.
    Lines log = savedLog("Log_Id7_05032024140715.txt");
    EXPECT_EQ(log.back(), "Executado com sucesso");
}

// Why an upload failed, and what the retention after a good one could not do, reach the log
// (the upload's reason after the final status, as the dump stage's), the balloon and the
// outcome; a tool's Latin-1 line reaches them as UTF-8.
TEST_F(TMyThreadTest, UploadAndRetentionReasonsReachTheLogTheBalloonAndTheOutcome) {
    const std::string refused = "Login recusado pelo servidor: 530 Login incorrect.";
    // This heading is UTF-8, and the last case appends a line with the Latin-1 byte e3. Converting
    // the whole message as Latin-1 would garble the heading's accents, so both must come out right
    // together.
    const std::string heading =
        "gbak terminou com o código de saída 1; últimas linhas do registro da ferramenta:";
    struct Case {
        const char* what;
        Peer peer;
        Lines logTail;
        std::string balloon; // one of the run's balloons
        // atencao is set together with sucesso: retention errors leave the run successful but
        // flagged. Failed runs expect both to be false.
        bool sucesso, atencao;
        // motivo is one line: CR LF inside a message becomes a space and several retention errors
        // are joined with "; ". An upload that fails without a reason falls back to the status
        // text.
        std::string etapa, motivo;
    };
    const Case cases[] = {
        {"upload refused by the server",
         {true, kArchive, "", true, false, "S", refused},
         {"Erro enviado arquivo para FTP", "Erro enviado arquivo para FTP", "Erro: " + refused},
         "Erro enviado arquivo para FTP\r\n" + refused,
         false,
         false,
         "Envio para o FTP",
         refused},
        {"upload failed without a reason",
         {true, kArchive, "", true, false, "S"},
         {"Enviando arquivo para Ftp", "Erro enviado arquivo para FTP",
          "Erro enviado arquivo para FTP"},
         "Erro enviado arquivo para FTP",
         false,
         false,
         "Envio para o FTP",
         "Erro enviado arquivo para FTP"},
        {"retention errors after a good upload",
         {true, kArchive, "", true, true, "S", "", {"DELE a.zip: 550 Negado", "DELE b.zip: 550"}},
         {"Arquivo enviado para FTP", "Erro na limpeza do FTP: DELE a.zip: 550 Negado",
          "Erro na limpeza do FTP: DELE b.zip: 550", "Executado com sucesso"},
         "Arquivo enviado para FTP",
         true,
         true,
         "Limpeza do FTP",
         "DELE a.zip: 550 Negado; DELE b.zip: 550"},
        {"a tool's Latin-1 line",
         {true, "Erro", heading + "\r\ngbak: arquivo n\xe3o encontrado", false, true, "N"},
         {"Executado com Erro", "Erro: " + heading, "gbak: arquivo não encontrado"},
         "Executado com Erro",
         false,
         false,
         "Geração do backup",
         heading + " gbak: arquivo não encontrado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "LogBackUp");
        // pauses is left as it is, so the clock's seconds keep growing from case to case and the
        // log name differs each time.
        events.clear(), outcomes.clear();

        makeRun(c.peer)->Execute();

        // The name is looked up instead of computed, and the count of one proves that the run left
        // exactly one log.
        const std::set<std::string> logs = testing::filesUnder(dir / "LogBackUp");
        ASSERT_EQ(logs.size(), 1u);
        const Lines log = savedLog(*logs.begin());
        ASSERT_GE(log.size(), c.logTail.size());
        EXPECT_EQ(Lines(log.end() - long(c.logTail.size()), log.end()), c.logTail);
        EXPECT_NE(std::find(events.begin(), events.end(), c.balloon), events.end());
        // The outcome has to be handed over exactly once per run, whether it succeeded or failed.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].sucesso, c.sucesso);
        EXPECT_EQ(outcomes[0].atencao, c.atencao);
        EXPECT_EQ(outcomes[0].etapa, c.etapa);
        EXPECT_EQ(outcomes[0].motivo, c.motivo);
    }
}

// Two unattended runs (job 0) ending in the same second each keep their log.
TEST_F(TMyThreadTest, RunsEndingInTheSameSecondKeepBothLogs) {
    for (int i = 0; i < 3; ++i) {
        auto run = makeRun(kPlain, 0);
        // Keeps the clock still, so all three runs want the same name; the second and third are
        // expected to get _2 and _3 instead of overwriting the first.
        run->wait = [](std::chrono::milliseconds) {};
        run->Execute();
    }
    EXPECT_EQ(testing::filesUnder(dir / "LogBackUp"),
              (std::set<std::string>{"Log_Id0_05032024140709.txt", "Log_Id0_05032024140709_2.txt",
                                     "Log_Id0_05032024140709_3.txt"}));
}

// A log that cannot be written is said in the run's last notice before its end.
TEST_F(TMyThreadTest, UnwritableLogIsToldBeforeTheEnd) {
    // A plain file in the folder's place makes it impossible to create the folder or a log in it,
    // without relying on permissions.
    testing::writeFile(dir / "LogBackUp", "a file where the log folder should be");
    auto run = makeRun(kPlain);
    run->Execute();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "Não foi possível gravar o log da execução");
    EXPECT_EQ(events.back(), "Fim");
}

// A working folder where the log cannot go leaves the log in the fallback folder (made owner
// only), and stderr names both places.
TEST_F(TMyThreadTest, UnwritableWorkingFolderLeavesTheLogInTheFallbackFolder) {
    testing::writeFile(dir / "LogBackUp", "a file where the log folder should be");
    auto run = makeRun(kPlain);
    // Neither of these two levels exists yet, so the run has to create both before it can save
    // there.
    run->fallbackLogFolder = dir / "estado" / "vardelo-backup";
    ::testing::internal::CaptureStderr();
    run->Execute();
    const std::string said = ::testing::internal::GetCapturedStderr();
    const fs::path log = dir / "estado" / "vardelo-backup" / "Log_Id7_05032024140712.txt";
    EXPECT_TRUE(testing::readFile(log).ends_with("Executado com sucesso\r\n"));
    EXPECT_EQ(fs::status(log.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_NE(said.find((dir / "LogBackUp").string()), std::string::npos) << said;
    EXPECT_NE(said.find("o log foi gravado em " + log.string()), std::string::npos) << said;
    EXPECT_EQ(events.back(), "Fim");
    // The log was saved after all, so the notice about an unwritable log must not appear.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Não foi possível gravar o log da execução"),
              0);
}

// An unattended run given a value no stage can use still reports, fails and says why in its log.
TEST_F(TMyThreadTest, ARunThatCannotWorkFailsWithItsReasonAndRunsNoStage) {
    auto run = makeRun(kPlain, 0);
    // A non-empty value here keeps the run from testing the host or dumping, and becomes the
    // "Erro: " line at the end of the log.
    run->impedimento = "PORTA: \"abc\" não é um número inteiro válido";
    run->Execute();
    EXPECT_TRUE(hostsTested.empty());
    EXPECT_TRUE(dumpCalls.empty());
    // There is no E report, because no stage ran that could have failed; only the start and the
    // final status are told.
    EXPECT_EQ(reports, (Reports{{"N", "Executando"}, {"N", "Executado com Erro"}}));
    const Lines log = savedLog("Log_Id0_05032024140712.txt");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Executado com Erro");
    EXPECT_EQ(log.back(), "Erro: PORTA: \"abc\" não é um número inteiro válido");
    EXPECT_EQ(events.back(), "Fim");
}

TEST_F(TMyThreadTest, FimIsHandedOverEvenWhenTheEndStepFails) {
    testing::writeFile(dir / "LogBackUp", "a file where the log folder should be");
    auto run = makeRun(kPlain);
    run->OnStatus = [](const std::string&, const std::string& letter, const std::string&) {
        // Letter N marks both the first and the final status, so the handler throws at the start
        // and again at the end. With the log blocked as well, "Fim" must still come last.
        if (letter == "N")
            throw std::runtime_error("grade indisponível");
    };
    run->Execute();
    EXPECT_EQ(events.back(), "Fim");
}

// A quit reaches the run wherever it is: the stages after that point are skipped, the end is
// still handed over and the log says last that the run did not get to its end.
TEST_F(TMyThreadTest, StopSkipsTheRestAndEndsTheLogWithTheInterruption) {
    struct Case {
        const char* name;
        bool stopDuringDump; // else during the first pause
        bool dumpRuns;
    };
    for (const Case& c :
         {Case{"during the dump", true, true}, Case{"during the pause", false, false}}) {
        SCOPED_TRACE(c.name);
        events.clear();
        reports.clear();
        // Made anew for each case, since a stop request cannot be taken back.
        std::stop_source quit;
        bool dumpRan = false;
        auto run = makeRun({true, kArchive, "", true, true, "S"});
        run->stop = quit.get_token();
        // The first pause comes before the dump, so stopping there must keep the dump from
        // running. The replaced handler records no pause and leaves the clock alone.
        if (!c.stopDuringDump)
            run->wait = [&quit](std::chrono::milliseconds) { quit.request_stop(); };
        run->OnGeraBackup = [&](std::string& MsgErro, int, const std::string&, const std::string&,
                                const std::string&, const std::string&, const std::string&,
                                const std::string&) {
            dumpRan = true;
            quit.request_stop();
            // The dump's own reason would normally close the log; the check below expects the
            // interruption line to come after it.
            MsgErro = "mysqldump interrompido: o programa está sendo encerrado";
            return std::string("Erro");
        };
        bool uploaded = false;
        run->OnEnviaFtp = [&uploaded](const std::string&, const std::string&, std::string&,
                                      Lines&) { return uploaded = true; };
        run->Execute();
        EXPECT_EQ(dumpRan, c.dumpRuns);
        EXPECT_FALSE(uploaded);
        EXPECT_EQ(events.back(), "Fim");
        Lines log;
        // The loop is only a way to find the name: the folder is removed at the end of each case,
        // so it holds this run's log alone.
        for (const auto& entry : fs::directory_iterator(dir / "LogBackUp"))
            log = savedLog(entry.path().filename().string());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Execução interrompida");
        fs::remove_all(dir / "LogBackUp");
    }
}

} // namespace
} // namespace vardelo::backup
