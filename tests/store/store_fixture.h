/*
 * Gives store tests a database file in a temporary folder, a JobStore set up on that file, and a
 * plain SQLite connection for preparing or inspecting it independently of the store. SQLite errors
 * checked on the plain connection become non-fatal gtest failures, so the test carries on with an
 * empty or partial result. The table texts can be run through that connection to build an old file
 * before start() takes the store through its sequence.
 */
#pragma once

#include "platform/secret_box.h"
#include "store/job_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vardelo::store::test {

using Cell = std::optional<std::string>; // nullopt is NULL
using Rows = std::vector<std::vector<Cell>>;

// A second, plain connection to the same file: builds old layouts and reads
// what the store really wrote.
class RawFile {
public:
    explicit RawFile(const std::filesystem::path& file) {
        // SQLite normally returns a handle even when opening fails, so the message can be read
        // from it and the destructor still has to close it.
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(db_);
    }
    ~RawFile() { sqlite3_close(db_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << error;
            sqlite3_free(error);
        }
    }

    Rows query(const std::string& sql) {
        Rows rows;
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement in sql is compiled, whereas exec() runs them all. On failure
        // stmt stays null, so the early return has nothing to finalize.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // The text pointer lasts only until the next step, so Cell copies it. Numbers
                // arrive as text (3 becomes "3"), and NULL stays distinct from "".
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.push_back(text ? Cell(text) : std::nullopt);
            }
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    Cell value(const std::string& sql) {
        Rows rows = query(sql);
        // No row and a NULL first cell both give nullopt.
        return rows.empty() || rows[0].empty() ? std::nullopt : rows[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

// The twelve-column job table of version 1 files.
inline const char* kVersion1Agendamento =
    "CREATE TABLE agendamento (ID int(11) NOT NULL, DIA varchar(20) DEFAULT NULL, "
    "IP varchar(30) DEFAULT NULL, BASEDADOS varchar(50) DEFAULT NULL, "
    "ARQUIVOSALVO varchar(30) DEFAULT NULL, DESCRICAO varchar(50) DEFAULT NULL, "
    "HORARIO varchar(5) DEFAULT NULL, DATA_EXECUCAO varchar(30) DEFAULT NULL, "
    "PROTOCOLO int(11) DEFAULT NULL, PORTA int(11) DEFAULT NULL, "
    "USUARIO varchar(20) DEFAULT NULL, SENHA varchar(20) DEFAULT NULL, PRIMARY KEY (ID));";

inline const char* kConfigTable =
    "CREATE TABLE config (ID int(11) NOT NULL, VERSAODB int(11) NOT NULL, PRIMARY KEY (ID));";

// A store on a file of its own, with its own password key.
class StoreTest : public ::testing::Test {
protected:
    // Declaration order matters: the folder is created first and, since destruction runs in
    // reverse, removed only after the store is gone.
    vardelo::testing::TempDir dir;
    std::filesystem::path file = dir / "agendamento.sdb";
    platform::SecretBox secrets{dir.path() / "config" / "key"};
    JobStore store{file, secrets};

    // The start-up sequence of the main window.
    void start() {
        store.CriaTabelas();
        store.VerificaVersao();
        store.Reabre();
    }

    static model::Job sampleJob() {
        model::Job job;
        job.DIA = "Segunda-feira";
        job.PROTOCOLO = "1";
        job.BASEDADOS = "vendas";
        job.ARQUIVOSALVO = "/srv/backup/vendas";
        job.IP = "127.0.0.1";
        job.USUARIO = "backup";
        job.SENHA = "s3cr3t-senha";
        job.PORTA = "3306";
        job.HORARIO = "22:15";
        // The apostrophe would end an SQL literal if pasted in unescaped.
        job.DESCRICAO = "Manutenção d'água";
        job.FTPENVIAR = "S";
        return job;
    }
};

} // namespace vardelo::store::test
