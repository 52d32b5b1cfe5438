#pragma once

#include "model/job.h"
#include "platform/secret_box.h"
#include "store/job_health.h"
#include "store/run_history.h"
#include "store/sqlite_db.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::store {

// The whole job table, in store order. A password that could not be opened
// loads as the empty text and leaves one warning (job number and reason) for
// the user; the stored value is kept until that job is saved again.
struct LoadedAgenda {
    std::vector<model::Job> rows;
    std::vector<std::string> warnings;
    // The same warnings by job number, for the runs of those jobs to log.
    std::map<std::string, std::string> warningByJob;
};

struct LoadedJob {
    bool found = false;
    model::Job row; // every text empty and PROTOCOLO "0" when not found
    std::optional<std::string> warning;
};

// The schedule database: one connection to agendamento.sdb, its two tables,
// the migration to the current layout and every query on the job table.
// Every value reaches SQLite as a bound parameter. Nothing here catches:
// StoreError, ConversionError and SecretError go to the caller.
class JobStore {
public:
    JobStore(std::filesystem::path databaseFile, const platform::SecretBox& secrets);
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    // Reconnects (creating a missing file), then creates what is missing of
    // config and agendamento.
    void CriaTabelas();
    // Reconnects and brings an older file up to version 2.
    void VerificaVersao();
    void GravaVersao(int versao);
    // VERSAODB of the first config row; 0 when there is none.
    int LeVersao();
    // Closes and reopens the connection.
    void Reabre();

    int ProximoId();
    LoadedAgenda CarregaAgenda();
    LoadedJob LeJob(int id);
    // Both give the number the new job got from ProximoId; job.ID and
    // job.DATA_EXECUCAO are not written. PORTA and PROTOCOLO are stored as
    // integers: a text that is not one throws ConversionError naming the
    // column, before anything is written.
    int InsereJob(const model::Job& job);
    // The form without FTPENVIAR (job.FTPENVIAR is ignored): the row takes the
    // column's default "N".
    int InsereJobSemFtp(const model::Job& job);
    // Rewrites the job and clears its last-run time. The password too, unless
    // manterSenha: for a job whose stored password could not be opened and
    // that the user saved without typing a new one. False when no row has id.
    bool AlteraJob(int id, const model::Job& job, bool manterSenha = false);
    // The job number as text, as the window holds it; a text that is not a
    // decimal integer matches no job. False when nothing was deleted. The
    // job's run outcomes go with it, so a later job with its number starts
    // afresh.
    bool ExcluiJob(const std::string& id);
    // Stores a run's start stamp for the job. False when no row has id.
    bool GravaExecucao(const std::string& id, const std::string& stamp);

    // With qtdeJobs 0 (the loaded job count), inserts the three daily default
    // jobs built from jobAtual, writing into exeFolder/backup (created when
    // missing). A port or protocol that does not convert inserts nothing.
    void CriaAgendamentosPadrao(int qtdeJobs, const model::Job& jobAtual,
                                const std::filesystem::path& exeFolder);

    const std::filesystem::path& databaseFile() const { return databaseFile_; }
    // Creates the table of the jobs' run outcomes in a file of the current
    // version; false when there is none to use (a newer program's file).
    bool PreparaSaude();
    // The jobs' run outcomes; its table exists once PreparaSaude said so.
    HealthTable saude() { return HealthTable(db()); }
    // The same for the table of the jobs' ended runs.
    bool PreparaHistorico();
    RunHistoryTable historico() { return RunHistoryTable(db()); }

private:
    Database& db();
    int insert(const model::Job& job, bool withFtp);
    void migraParaVersao2();
    // Decrypts a stored password; a warning text when it cannot be opened.
    std::string openPassword(const std::string& id, const std::string& stored,
                             std::optional<std::string>& warning) const;

    std::filesystem::path databaseFile_;
    const platform::SecretBox& secrets_;
    std::optional<Database> db_;
};

} // namespace vardelo::store
