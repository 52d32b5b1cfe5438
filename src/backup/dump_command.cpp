#include "backup/dump_command.h"

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

// The tool runs inside the run folder, so a relative tool folder must be read from the
// working folder the settings meant.
std::string programPath(const std::string& folder, const std::string& name,
                        const fs::path& workingFolder) {
    if (folder.empty())
        return name; // looked up on PATH
    fs::path program = folder + name;
    return program.is_relative() ? (workingFolder / program).string() : program.string();
}

// A file name that begins with "-" would be read as an option.
std::string fileArgument(const std::string& name) {
    return name.starts_with('-') ? "./" + name : name;
}

DumpCommand firebird(const DumpRequest& r, const DumpEnvironment& env, const std::string& B,
                     const fs::path& passwordFile) {
    const std::string port = r.Porta.empty() ? "3050" : r.Porta;
    DumpCommand command;
    command.program = programPath(env.CfgGbak, "gbak", env.workingFolder);
    command.arguments = {"-b", "-t", "-l", "-user", r.Usuario};
    // gbak refuses an empty password file; without the option it falls back to its own
    // defaults (ISC_PASSWORD, trusted authentication) instead of reading a password.
    if (!r.Senha.empty()) {
        command.arguments.insert(command.arguments.end(),
                                 {"-fetch_password", passwordFile.string()});
        command.passwordFileContents = r.Senha;
    }
    command.arguments.insert(command.arguments.end(),
                             {r.Ip + "/" + port + ":" + r.BaseDados, fileArgument(B + ".bck"), "-v",
                              "-y", fileArgument(B + ".txt")});
    return command;
}

DumpCommand mysql(const DumpRequest& r, const DumpEnvironment& env, const std::string& B,
                  const fs::path& passwordFile) {
    DumpCommand command;
    command.program = programPath(env.CfgMysqldump, "mysqldump", env.workingFolder);
    // The option file must come first, and always: an empty password is written out so the
    // tool never stops to ask for one.
    command.arguments = {"--defaults-extra-file=" + passwordFile.string(), "--opt", "-h", r.Ip};
    if (!r.Usuario.empty())
        command.arguments.push_back("-u" + r.Usuario);
    command.arguments.push_back("--port=" + (r.Porta.empty() ? std::string("3306") : r.Porta));
    if (r.BaseDados.starts_with('-'))
        command.arguments.push_back("--");
    command.arguments.push_back(r.BaseDados);
    command.passwordFileContents = mysqlPasswordFile(r.Senha);
    command.standardOutputName = B + ".bck";
    command.standardErrorName = B + ".txt";
    return command;
}

} // namespace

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

std::optional<DumpCommand> MontaComando(const DumpRequest& request, const DumpEnvironment& env,
                                        const std::string& B, const fs::path& passwordFile) {
    switch (request.Protocolo) {
    case 0:
        return firebird(request, env, B, passwordFile);
    case 1:
        return mysql(request, env, B, passwordFile);
    default:
        return std::nullopt;
    }
}

} // namespace vardelo::backup
