/*
 * Prepares the call of an external dump tool: the program's path, safe file arguments, the option
 * file with a MySQL password, and the hand-over of a job to its database's engine. MontaComando
 * and validaPedido both find that engine through engineOf. A job without one passes validaPedido
 * unchecked and then gets nullopt from MontaComando, so the caller has to test the result.
 */
#include "backup/dump_command.h"

#include "backup/database_engine.h"

namespace fs = std::filesystem;

namespace vardelo::backup {

std::string toolProgramPath(const std::string& folder, const std::string& name,
                            const fs::path& workingFolder) {
    if (folder.empty())
        return name; // looked up on PATH
    // The name is simply appended, so the folder must end in "/": "tools/" and "gbak" with the
    // working folder /srv/app give /srv/app/tools/gbak.
    fs::path program = folder + name;
    return program.is_relative() ? (workingFolder / program).string() : program.string();
}

std::string fileArgument(const std::string& name) {
    // "-x.sql" becomes "./-x.sql", which names the same file.
    return name.starts_with('-') ? "./" + name : name;
}

std::string mysqlPasswordFile(const std::string& password) {
    if (password.empty())
        return "[client]\npassword=\n";
    // Quoted, so blanks at either end and "#" survive; inside the quotes the reader undoes
    // these escapes.
    std::string value;
    for (char c : password) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '"':
            value += "\\\"";
            break;
        case '\'':
            value += "\\'";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\r':
            value += "\\r";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\b':
            value += "\\b";
            break;
        default:
            value += c;
        }
    }
    return "[client]\npassword=\"" + value + "\"\n";
}

void validaPedido(const model::Job& request) {
    if (const DatabaseEngine* engine = engineOf(request))
        engine->checkRequest(request);
}

std::optional<DumpCommand> MontaComando(const model::Job& request, const DumpEnvironment& env,
                                        const std::string& B, const fs::path& passwordFile,
                                        const DumpOptions& options) {
    const DatabaseEngine* engine = engineOf(request);
    if (!engine)
        return std::nullopt;
    return engine->dumpCommand(request, env, B, passwordFile, options);
}

} // namespace vardelo::backup
