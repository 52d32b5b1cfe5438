#pragma once

#include "backup/drill_compare.h"
#include "model/job.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace vardelo::backup {

// Where and how a drill restores: the scratch server and user ([CONFERENCIA]; an empty value
// stands for the job's own), the client tools' folder, the time it may take.
struct DrillEnvironment {
    std::string servidor, porta, usuario, senha;
    std::string pasta;      // Firebird: the folder on the server for the scratch database
    std::string toolFolder; // as loaded (ending in "/"), empty: found on PATH
    std::filesystem::path workingFolder;
    std::chrono::milliseconds limite = std::chrono::minutes(120);
    std::stop_token stop{};
};

// A database a dump is loaded into or read from: a drill's source and its scratch copy, and the
// target of a restore.
struct DatabaseTarget {
    std::string host;
    std::string port; // as given; empty: the kind's default
    std::string user, password;
    // MySQL: the database's name (it exists before the load); Firebird: its file on the server
    // (the load makes it).
    std::string database;
};

// The job's own database.
inline DatabaseTarget jobDatabase(const model::Job& job) {
    return {job.IP, job.PORTA, job.USUARIO, job.SENHA, job.BASEDADOS};
}

// How a database's client tools run for a drill or a restore.
struct ToolRun {
    std::string toolFolder{};       // as loaded (ending in "/"), empty: found on PATH
    std::filesystem::path folder{}; // a private run folder for the tools' files
    std::stop_token stop{};
    std::chrono::milliseconds limit = std::chrono::minutes(120); // bounds each wait on a server
    // The reason a stopped load gives.
    std::function<std::string()> whyStopped = [] {
        return std::string("interrompida: o programa está sendo encerrado");
    };
    // Added to the reason of a load the tool refused (what the user may lack).
    std::function<std::string()> failureHint = [] { return std::string(); };
};

// A read's progress: tables read of the total.
using ReadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

} // namespace vardelo::backup
