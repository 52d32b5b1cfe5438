/*
 * Carries out the RESTAURAR command: reads the request from the arguments, finds the job, then
 * either lists its archives or restores one. Messages go through diz, which masks the passwords,
 * keeps the line for the log and prints it to the error stream; the listing goes to the output
 * stream, apart from them. An ending other than a successful listing passes through termina, which
 * saves the log unless a listing was asked for, and the exit code is 0 or 1.
 */
#include "core/restore_command.h"

#include "core/command_line.h"
#include "core/restore.h"
#include "core/text_rules.h"
#include "model/strict_int.h"
#include "platform/new_file.h"
#include "platform/secret_mask.h"
#include "settings/config_values.h"

#include <optional>

namespace fs = std::filesystem;

namespace vardelo::core {
namespace {

struct Pedido {
    int id = 0;
    bool listar = false;
    std::string destino, arquivo, user, pass;
};

Pedido lePedido(const std::vector<std::string>& arguments) {
    Pedido pedido;
    // Starts at 1 because the first argument is the program's name. If a key is repeated, the last
    // value wins.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!containsWord(argument, "RESTAURAR"))
            continue;
        for (const ArgumentValue& value : argumentValues(argument)) {
            const std::string text = argument.substr(value.begin, value.end - value.begin);
            // Text that is not a number becomes 0, which the command later treats as no job given.
            if (value.key == "ID")
                pedido.id = model::StrToIntDef(text, 0);
            else if (value.key == "LISTAR")
                pedido.listar = upperAscii(text) == "S";
            else if (value.key == "DESTINO")
                pedido.destino = text;
            else if (value.key == "ARQUIVO")
                pedido.arquivo = text;
            else if (value.key == "USER")
                pedido.user = text;
            else if (value.key == "PASS")
                pedido.pass = text;
        }
    }
    return pedido;
}

// The log, made new in LogBackUp (a second of the same name gets a number); standard error says
// where it went, or why it could not be written.
void salvaLog(const fs::path& pasta, int id, const std::string& stamp,
              const std::vector<std::string>& linhas, std::FILE* erros) {
    const fs::path folder = pasta / "LogBackUp";
    std::error_code error;
    // The error is not looked at here: without the folder, creating the file below fails and that
    // is what gets reported.
    fs::create_directories(folder, error);
    std::string text;
    for (const std::string& linha : linhas)
        text += linha + "\r\n";
    const std::string stem = "Restauracao_Id" + std::to_string(id) + "_" + stamp;
    // The first try has no number, the next ones end in "_2", "_3" and so on up to "_99".
    for (int n = 1; n < 100; ++n) {
        const fs::path file = folder / (stem + (n == 1 ? "" : "_" + std::to_string(n)) + ".txt");
        platform::UniqueFd fd = platform::createNewFile(file);
        if (fd.get() < 0) {
            // Only a name already taken leads to another try; any other error would meet the next
            // name too, so the loop ends.
            if (errno == EEXIST)
                continue;
            break;
        }
        if (platform::writeAll(fd.get(), text) == 0) {
            std::fprintf(erros, "Log: %s\n", file.c_str());
            return;
        }
        break;
    }
    std::fprintf(erros, "O log da restauração não pôde ser gravado em %s\n", folder.c_str());
}

} // namespace

bool pedeRestauracao(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (containsWord(arguments[i], "RESTAURAR"))
            return true;
    return false;
}

int comandoRestaurar(const std::vector<std::string>& arguments, const AmbienteDaRestauracao& env) {
    const Pedido pedido = lePedido(arguments);
    // Read once, so the log's first line and its file name carry the same moment.
    const platform::LocalTime agora = (env.clock ? *env.clock : platform::systemClock()).now();
    std::vector<std::string> linhas{"Restauração: " + platform::formatDateTime(agora)};
    std::vector<std::string> segredos{pedido.pass};
    auto diz = [&](const std::string& linha) {
        const std::string mascarada = platform::maskSecrets(linha, segredos);
        // Masked before it is stored or printed, so the log file and the screen get the same text.
        linhas.push_back(mascarada);
        std::fprintf(env.erros, "%s\n", mascarada.c_str());
        std::fflush(env.erros);
    };
    auto termina = [&](int codigo) {
        if (!pedido.listar)
            salvaLog(env.pasta, pedido.id, platform::formatStampDigits(agora), linhas, env.erros);
        return codigo;
    };
    auto falha = [&](const std::string& motivo) {
        diz("Erro: " + motivo);
        return termina(1);
    };

    if (!env.recusa.empty())
        return falha(env.recusa);
    // A missing or invalid ID and an absent agenda both give -1, so the code after the check can
    // rely on env.agenda and on an index that is not negative.
    const int indice = pedido.id >= 1 && env.agenda ? env.agenda->LocalizaJob(pedido.id) : -1;
    if (indice < 0)
        return falha(pedido.id >= 1 ? "o job " + std::to_string(pedido.id) + " não existe"
                                    : "ID=<job> não foi informado");
    const model::Job job = env.agenda->CarregaJobAtual(static_cast<std::size_t>(indice));
    // Added before anything else is said about the job, since diz masks with the list as it stands
    // at each call.
    segredos.push_back(job.SENHA);
    std::vector<model::CatalogEntry> catalogo;
    if (env.catalogo) {
        try {
            catalogo = env.catalogo->entries(pedido.id);
        } catch (const std::exception& error) {
            // The target folder's files still show the archives.
            diz(std::string("Aviso: o catálogo de arquivos não pôde ser lido: ") + error.what());
        }
    }
    const std::vector<LocalArchive> arquivos = arquivosLocais(job, catalogo);
    if (pedido.listar) {
        for (const LocalArchive& arquivo : arquivos)
            std::fprintf(env.saida, "%s\n", linhaDoArquivo(arquivo).c_str());
        std::fflush(env.saida);
        return 0;
    }

    RestoreRequest request;
    request.job = job;
    request.destino = pedido.destino;
    request.user = pedido.user;
    request.password = pedido.pass;
    request.workingFolder = env.pasta;
    request.stop = env.stop;
    if (env.cfg) {
        request.toolFolder = job.databaseKind() == model::DatabaseKind::MySql
                                 ? env.cfg->CfgMysqldump
                                 : env.cfg->CfgGbak;
        // The same setting also bounds the drills; 0 or less becomes 1 minute.
        request.limit = std::chrono::minutes(std::max(1, env.cfg->CfgConferenciaLimiteMinutos));
    }
    // A named file is taken as given and may lie outside the target folder; only without one is
    // the list consulted.
    if (!pedido.arquivo.empty()) {
        request.archive = pedido.arquivo;
    } else {
        // The list is newest first, so the first plain archive is the newest one that can be
        // restored; restaura refuses ".age" files. If the newest is encrypted, an older plain one
        // is taken.
        for (const LocalArchive& arquivo : arquivos)
            if (!arquivo.encrypted) {
                request.archive = arquivo.path;
                break;
            }
        if (request.archive.empty())
            return falha("nenhum arquivo do job " + std::to_string(pedido.id) + " em " +
                         fs::path(job.ARQUIVOSALVO).parent_path().string());
    }
    // restaura also reports its failure as an "Erro: " line. It is skipped here because falha
    // writes the same reason below, and it would otherwise appear twice.
    const RestoreResult result = restaura(request, [&](const std::string& linha) {
        if (!linha.starts_with("Erro: "))
            diz(linha);
    });
    if (!result.ok)
        return falha(result.reason);
    return termina(0);
}

} // namespace vardelo::core
