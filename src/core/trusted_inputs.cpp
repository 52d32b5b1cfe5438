/*
 * Asks platform::writableByOthers about each input in turn and returns the first reason it gets,
 * prefixed with the input it concerns. Later inputs are not looked at once one is refused, so the
 * user sees one problem at a time.
 */
#include "core/trusted_inputs.h"

#include "platform/new_file.h"

namespace vardelo::core {

namespace {

// A tool folder as the settings give it ("/opt/firebird/bin/": the tool's name is added to it)
// and the tools the program starts from it.
std::string pastaInsegura(const std::string& pasta, std::initializer_list<const char*> programas) {
    if (pasta.empty())
        return {};
    // With its trailing slash, "/opt/firebird/bin/" has the parent "/opt/firebird/bin", the tool
    // folder itself. Without any slash the parent is empty and the current folder is checked.
    const std::filesystem::path folder = std::filesystem::path(pasta).parent_path();
    if (std::string why = platform::writableByOthers(folder.empty() ? "." : folder); !why.empty())
        return why;
    // The folder's check does not cover this: a tool can be open to writing by others inside a
    // folder that is not.
    for (const char* programa : programas)
        if (std::string why = platform::writableByOthers(pasta + programa); !why.empty())
            return why;
    return {};
}

} // namespace

std::string entradaInsegura(const std::filesystem::path& configuracoes,
                            const std::filesystem::path& agenda,
                            const settings::ConfigValues* cfg) {
    if (std::string why = platform::writableByOthers(configuracoes); !why.empty())
        return "Arquivo de configurações recusado: " + why;
    if (std::string why = platform::writableByOthers(agenda); !why.empty())
        return "Agendamento recusado: " + why;
    if (cfg) {
        if (std::string why = pastaInsegura(cfg->CfgGbak, {"gbak", "isql-fb", "isql"});
            !why.empty())
            return "Pasta do gbak recusada: " + why;
        if (std::string why = pastaInsegura(cfg->CfgMysqldump, {"mysqldump", "mysql"});
            !why.empty())
            return "Pasta do mysqldump recusada: " + why;
    }
    return {};
}

} // namespace vardelo::core
