#include "backup/dump_command.h"

#include "backup/backup_error.h"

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

DumpCommand firebird(const model::Job& r, const DumpEnvironment& env, const std::string& B,
                     const fs::path& passwordFile, const DumpOptions& options) {
    const std::string port = r.PORTA.empty() ? "3050" : r.PORTA;
    DumpCommand command;
    command.program = programPath(env.CfgGbak, "gbak", env.workingFolder);
    command.arguments = {"-b", "-t", "-l", "-user", r.USUARIO};
    if (options.schemaOnly)
        command.arguments.push_back("-m");
    // gbak refuses an empty password file; without the option it falls back to its own
    // defaults (ISC_PASSWORD, trusted authentication) instead of reading a password.
    if (!r.SENHA.empty()) {
        command.arguments.insert(command.arguments.end(),
                                 {"-fetch_password", passwordFile.string()});
        command.passwordFileContents = r.SENHA;
    }
    command.arguments.insert(command.arguments.end(),
                             {r.IP + "/" + port + ":" + r.BASEDADOS, fileArgument(B + ".bck"), "-v",
                              "-y", fileArgument(B + ".txt")});
    // gbak writes to its -y log only once it has read its switches; what it says before that
    // (and anything it prints outside the log) lands here and joins the log afterwards. It
    // cannot go straight into B.txt: gbak refuses a log file that already exists.
    command.standardOutputName = B + ".saida";
    command.standardErrorName = B + ".erros";
    command.extraLogNames = {command.standardOutputName, command.standardErrorName};
    return command;
}

DumpCommand mysql(const model::Job& r, const DumpEnvironment& env, const std::string& B,
                  const fs::path& passwordFile, const DumpOptions& options) {
    DumpCommand command;
    command.program = programPath(env.CfgMysqldump, "mysqldump", env.workingFolder);
    // The option file must come first, and always: an empty password is written out so the
    // tool never stops to ask for one. Binary columns round-trip in utf8mb4 as they are
    // (escaped by the tool), so no --hex-blob.
    command.arguments = {"--defaults-extra-file=" + passwordFile.string(),
                         "--opt",
                         "--routines",
                         "--events",
                         "--triggers",
                         "--default-character-set=utf8mb4"};
    // --single-transaction turns off --opt's --lock-tables: the shop keeps writing.
    if (options.consistentRead)
        command.arguments.push_back("--single-transaction");
    if (options.schemaOnly)
        command.arguments.push_back("--no-data");
    command.arguments.insert(command.arguments.end(), {"-h", r.IP});
    if (!r.USUARIO.empty())
        command.arguments.push_back("-u" + r.USUARIO);
    command.arguments.push_back("--port=" + (r.PORTA.empty() ? std::string("3306") : r.PORTA));
    if (r.BASEDADOS.starts_with('-'))
        command.arguments.push_back("--");
    command.arguments.push_back(r.BASEDADOS);
    command.passwordFileContents = mysqlPasswordFile(r.SENHA);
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

void validaPedido(const model::Job& request) {
    const int protocolo = request.codigoProtocolo();
    if (protocolo == 0 && request.USUARIO.starts_with('-'))
        throw BackupError("O usuário do Firebird não pode começar com \"-\" (o gbak o leria "
                          "como uma opção): " +
                          request.USUARIO);
    if (protocolo != 1)
        return;
    if (request.SENHA.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw BackupError("A senha do MySQL tem uma quebra de linha ou um caractere nulo e não "
                          "pode ser passada ao mysqldump");
    const std::string options = mysqlPasswordFile(request.SENHA);
    const std::size_t line = options.find("password=");
    if (options.size() - line - 1 > kMysqlOptionLineLimit)
        throw BackupError("A senha do MySQL é longa demais para o mysqldump (" +
                          std::to_string(request.SENHA.size()) +
                          " caracteres; o arquivo de "
                          "opções aceita até " +
                          std::to_string(kMysqlOptionLineLimit - 11) + ")");
}

std::optional<DumpCommand> MontaComando(const model::Job& request, const DumpEnvironment& env,
                                        const std::string& B, const fs::path& passwordFile,
                                        const DumpOptions& options) {
    switch (request.codigoProtocolo()) {
    case 0:
        return firebird(request, env, B, passwordFile, options);
    case 1:
        return mysql(request, env, B, passwordFile, options);
    default:
        return std::nullopt;
    }
}

} // namespace vardelo::backup
