/*
 * Writes each run's log to disk and later finds, renames or matches logs by their names and times.
 * Saving joins the whole text first, then tries the log folder and, if that fails, the reserve
 * folder, both through one routine that picks a free name. No index is kept: every search scans a
 * directory, so the name format built when saving must stay the one that the newest-log search and
 * the archiving take apart. Matching an FTP log relies instead on the run log's first line and
 * modification time, which bound the period the run lasted.
 */
#include "core/run_log.h"

#include "model/archive_name.h"
#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <stdio.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::core {

namespace {

// With an empty folder the current directory is looked up, which can throw; salvaRegistro catches
// that, the other callers let it through.
fs::path pastaDosRegistros(const fs::path& pasta) {
    return (pasta.empty() ? fs::current_path() : pasta) / "LogBackUp";
}

// One write may take only part of the text, so the loop resumes from the offset reached. An
// interrupted call is retried, any other error throws, and a write of 0 bytes is reported as a
// full disk so the loop cannot spin.
void escreveTudo(int fd, const std::string& texto) {
    std::size_t escrito = 0;
    while (escrito < texto.size()) {
        const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(n < 0 ? errno : ENOSPC, std::system_category());
        escrito += static_cast<std::size_t>(n);
    }
}

// "ddmmyyyyhhmmss" as yyyymmddhhmmss, so names compare as times do; empty when not of the form.
std::string ordemDoCarimbo(const std::string& carimbo) {
    if (carimbo.size() != 14 || carimbo.find_first_not_of("0123456789") != std::string::npos)
        return {};
    // For example, 05032024143015 (5 March 2024, 14:30:15) becomes 20240305143015.
    return carimbo.substr(4, 4) + carimbo.substr(2, 2) + carimbo.substr(0, 2) + carimbo.substr(8);
}

// When the run of the log began, from its first line "Data: dd/mm/yyyy hh:mm:ss".
std::optional<std::time_t> inicioDoRegistro(const fs::path& registro) {
    std::ifstream arquivo(registro, std::ios::binary);
    char linha[64] = {};
    // At most 63 bytes are read, so the zeroed last byte still ends the text for sscanf; a file
    // that cannot be opened leaves the buffer empty and gives no time.
    arquivo.read(linha, sizeof linha - 1);
    std::tm quando{};
    char resto = 0;
    if (std::sscanf(linha, "Data: %2d/%2d/%4d %2d:%2d:%2d%c", &quando.tm_mday, &quando.tm_mon,
                    &quando.tm_year, &quando.tm_hour, &quando.tm_min, &quando.tm_sec, &resto) < 6)
        return std::nullopt;
    // struct tm counts months from 0 and years from 1900, and -1 has mktime work out daylight
    // saving for that local time.
    quando.tm_mon -= 1;
    quando.tm_year -= 1900;
    quando.tm_isdst = -1;
    const std::time_t segundos = std::mktime(&quando);
    return segundos == -1 ? std::nullopt : std::optional(segundos);
}

std::optional<std::time_t> modificado(const fs::path& arquivo) {
    std::error_code erro;
    const auto quando = fs::last_write_time(arquivo, erro);
    if (erro)
        return std::nullopt;
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(quando));
}

} // namespace

namespace {

// On failure `file` holds the last name tried, or is empty when the folder itself could not be
// prepared; salvaRegistro words its messages from that.
bool gravaEm(const fs::path& folder, bool soDoDono, int job, const std::string& contents,
             const platform::LocalTime& quando, fs::path& file, std::string& why) {
    file.clear();
    try {
        // create_directories returns true only when it made the folder, so one that already
        // existed keeps its permissions.
        if (fs::create_directories(folder) && soDoDono)
            fs::permissions(folder, fs::perms::owner_all);
        const std::string stem =
            "Log_Id" + std::to_string(job) + "_" + platform::formatStampDigits(quando);
        for (int attempt = 1; attempt < 1000; ++attempt) {
            file = folder /
                   (attempt == 1 ? stem + ".txt" : stem + "_" + std::to_string(attempt) + ".txt");
            platform::UniqueFd fd = platform::createNewFile(file, O_WRONLY, 0666);
            // Only a taken name moves on to the next, from <stem>.txt to <stem>_2.txt and at last
            // <stem>_999.txt; any other error ends the search.
            if (fd.get() < 0 && errno == EEXIST)
                continue;
            if (fd.get() < 0)
                throw std::system_error(errno, std::system_category());
            try {
                escreveTudo(fd.get(), contents);
            } catch (...) {
                ::unlink(file.c_str());
                // The exception already carries the error of the write, so the unlink of the
                // partial log cannot change the reason reported.
                throw;
            }
            // Closing can report a write error held back until then, so it must succeed before the
            // log counts as saved.
            if (const int error = fd.close(); error != 0)
                throw std::system_error(error, std::system_category());
            return true;
        }
        why = "nomes esgotados";
    } catch (const std::exception& error) {
        why = error.what();
    }
    return false;
}

} // namespace

std::optional<fs::path> salvaRegistro(const fs::path& pasta, int job,
                                      const std::vector<std::string>& linhas,
                                      const platform::LocalTime& quando, const fs::path& reserva) {
    std::string contents;
    for (const std::string& line : linhas)
        contents += line + "\r\n";
    fs::path folder;
    fs::path file;
    std::string why;
    try {
        folder = pastaDosRegistros(pasta);
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!folder.empty() && gravaEm(folder, false, job, contents, quando, file, why))
        return file;
    // Both values are copied now because the second gravaEm call overwrites `file` and `why`, and
    // the messages below still need the first failure.
    const fs::path semGravar = file.empty() ? folder : file;
    const std::string primeiroPorque = why;
    if (!reserva.empty() && gravaEm(reserva, true, job, contents, quando, file, why)) {
        std::fprintf(stderr,
                     "Não foi possível gravar o log da execução %s: %s; o log foi gravado em %s\n",
                     semGravar.c_str(), primeiroPorque.c_str(), file.c_str());
        return file;
    }
    std::fprintf(stderr, "Não foi possível gravar o log da execução %s: %s\n", semGravar.c_str(),
                 primeiroPorque.c_str());
    if (!reserva.empty())
        std::fprintf(stderr, "Não foi possível gravar o log da execução em %s: %s\n",
                     (file.empty() ? reserva : file).c_str(), why.c_str());
    return std::nullopt;
}

std::optional<fs::path> ultimoRegistro(const fs::path& pasta, int job) {
    const std::string prefixo = "Log_Id" + std::to_string(job) + "_";
    std::optional<fs::path> melhor;
    std::string melhorOrdem;
    std::error_code erro;
    // A folder that cannot be opened sets `erro` and yields no entries, so the result is empty.
    for (const auto& entrada : fs::directory_iterator(pastaDosRegistros(pasta), erro)) {
        const std::string nome = entrada.path().filename().string();
        // The prefix ends in an underscore, so job 1 does not match Log_Id12_ names; archived logs
        // begin with Excluido_ and are passed over too.
        if (!nome.starts_with(prefixo) || !nome.ends_with(".txt"))
            continue;
        // "<stamp>.txt" or "<stamp>_<n>.txt"
        const std::string resto = nome.substr(prefixo.size(), nome.size() - prefixo.size() - 4);
        const std::string carimbo = resto.substr(0, resto.find('_'));
        const std::string ordem = ordemDoCarimbo(carimbo);
        if (ordem.empty())
            continue;
        // A second log of the same second is newer than the first.
        std::string numero = resto.size() > 15 ? resto.substr(15) : "1";
        // Zero padding makes the text comparison follow the numbers: suffix _10 becomes 000010,
        // above 000002 for _2, where unpadded text would put 10 first.
        if (numero.size() < 6)
            numero.insert(0, 6 - numero.size(), '0');
        const std::string chave = ordem + numero;
        if (!melhor || chave > melhorOrdem) {
            melhor = entrada.path();
            melhorOrdem = chave;
        }
    }
    return melhor;
}

std::vector<std::string> arquivaRegistros(const fs::path& pasta, int job) {
    const std::string prefixo = "Log_Id" + std::to_string(job) + "_";
    std::vector<std::string> falhas;
    const fs::path folder = pastaDosRegistros(pasta);
    std::error_code erro;
    std::vector<std::string> nomes;
    // Names are collected before any rename, since it is unspecified whether an iterator sees
    // entries changed while it runs.
    for (const auto& entrada : fs::directory_iterator(folder, erro)) {
        std::string nome = entrada.path().filename().string();
        if (nome.starts_with(prefixo) && nome.ends_with(".txt"))
            nomes.push_back(std::move(nome));
    }
    for (const std::string& nome : nomes) {
        const fs::path de = folder / nome;
        const fs::path para = folder / ("Excluido_" + nome);
        // Never over another file: a log of that name stays where it is.
        if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) != 0)
            falhas.push_back(de.string() + ": " + std::strerror(errno));
    }
    return falhas;
}

std::optional<fs::path> registroFtpDaExecucao(const fs::path& registro, const fs::path& pasta,
                                              const std::string& base) {
    // The run log's modification time serves as the end of the run. With a start of 14:30:15 and a
    // log modified at 14:32:40, FTP logs modified from 14:30:14 to 14:32:41 qualify; if either
    // time is unknown there is no window to search.
    const std::optional<std::time_t> inicio = inicioDoRegistro(registro);
    const std::optional<std::time_t> fim = modificado(registro);
    if (!inicio || !fim)
        return std::nullopt;
    const std::string sufixo = "_ftp.txt";
    std::optional<fs::path> melhor;
    std::time_t melhorQuando = 0;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(pasta, erro)) {
        const std::string nome = entrada.path().filename().string();
        if (!nome.ends_with(sufixo))
            continue;
        // ArchiveName parses archive names, so the _ftp.txt ending is swapped for .zip first.
        const auto arquivo =
            model::ArchiveName::parse(nome.substr(0, nome.size() - sufixo.size()) + ".zip");
        const std::optional<std::time_t> quando = modificado(entrada.path());
        // A second's slack on either side: file times and the log's line round differently.
        if (!arquivo || arquivo->base != base || !quando || *quando < *inicio - 1 ||
            *quando > *fim + 1)
            continue;
        // Between equal times, the entry met later in the scan wins.
        if (!melhor || *quando >= melhorQuando) {
            melhor = entrada.path();
            melhorQuando = *quando;
        }
    }
    return melhor;
}

} // namespace vardelo::core
