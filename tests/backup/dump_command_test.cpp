/*
 * Checks how a job becomes a gbak or mysqldump command, and which jobs are refused. MontaComando's
 * result is examined without running the tool: program, arguments, password file contents and the
 * names its output streams go to. Since the password travels in a file, the text from
 * mysqlPasswordFile is read back by the installed mysqldump, and validaPedido must turn away
 * values that the file or the command line cannot carry.
 */
#include "backup/backup_error.h"
#include "backup/dump_command.h"
#include "backup/dump_stage.h"
#include "platform/child_process.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using Args = std::vector<std::string>;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// No test creates this file; its path is only looked for among the arguments.
const fs::path kPasswordFile = "/w/run/.credenciais";

// Protocol 0 leads to gbak and 1 to mysqldump. The database path and the default password both
// hold a blank, so a value split or quoted on its way into the command would show up in the
// comparisons.
model::Job request(int protocolo, std::string porta, std::string senha = "s3nh@ secreta") {
    return dumpJob(protocolo, "/dados/minha empresa.fdb", "/backup/bkp", "10.0.0.5", "SYSDBA",
                   std::move(senha), std::move(porta));
}

TEST(MontaComando, FirebirdArguments) {
    DumpEnvironment env{"/opt/fire bird/bin/", "", "/w", nullptr};
    struct Case {
        std::string porta;
        std::string databaseArgument;
    };
    for (const Case& c : {Case{"", "10.0.0.5/3050:/dados/minha empresa.fdb"},
                          Case{"3051", "10.0.0.5/3051:/dados/minha empresa.fdb"}}) {
        auto command = MontaComando(request(0, c.porta), env, "bkp_05032024_1", kPasswordFile);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->program, "/opt/fire bird/bin/gbak");
        EXPECT_EQ(
            command->arguments,
            (Args{"-b", "-t", "-l", "-user", "SYSDBA", "-fetch_password", kPasswordFile.string(),
                  c.databaseArgument, "bkp_05032024_1.bck", "-v", "-y", "bkp_05032024_1.txt"}));
        // gbak's file holds the bare password, without the option syntax and quotes that the MySQL
        // client's file needs.
        EXPECT_EQ(command->passwordFileContents, "s3nh@ secreta");
        // The connection test's run reads the metadata only.
        const Args metadata =
            MontaComando(request(0, c.porta), env, "b", kPasswordFile, {.schemaOnly = true})
                ->arguments;
        // Six arguments are enough to show that -m comes directly after the user name.
        EXPECT_EQ(Args(metadata.begin(), metadata.begin() + 6),
                  (Args{"-b", "-t", "-l", "-user", "SYSDBA", "-m"}));
        // What gbak prints outside its -y log is kept to join that log.
        EXPECT_EQ(command->extraLogNames, (Args{"bkp_05032024_1.saida", "bkp_05032024_1.erros"}));
        EXPECT_EQ(command->standardOutputName, "bkp_05032024_1.saida");
        EXPECT_EQ(command->standardErrorName, "bkp_05032024_1.erros");
    }
}

TEST(MontaComando, MysqlArguments) {
    DumpEnvironment env{"", "", "/w", nullptr};
    model::Job r = request(1, "");
    r.BASEDADOS = "vendas";
    r.USUARIO = "root";
    auto command = MontaComando(r, env, "bkp_05032024_1", kPasswordFile);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, "mysqldump");
    const Args whole{"--opt", "--routines", "--events", "--triggers",
                     "--default-character-set=utf8mb4"};
    // The user is joined to -u in one argument, so a name with a leading dash cannot be taken for
    // another option. The job's port is empty here, which gives 3306.
    const Args target{"-h", "10.0.0.5", "-uroot", "--port=3306", "vendas"};
    // Builds the expected list in order. The option file must come first, because the MySQL client
    // accepts --defaults-extra-file only there; the reading mode sits between the fixed options
    // and the connection.
    auto expected = [&](const Args& reading) {
        Args all{"--defaults-extra-file=" + kPasswordFile.string()};
        for (const Args* part : {&whole, &reading, &target})
            all.insert(all.end(), part->begin(), part->end());
        return all;
    };
    // Without a consistent read, --opt's table locks stay.
    EXPECT_EQ(command->arguments, expected({}));
    EXPECT_EQ(MontaComando(r, env, "b", kPasswordFile, {.consistentRead = true})->arguments,
              expected({"--single-transaction"}));
    EXPECT_EQ(MontaComando(r, env, "b", kPasswordFile, {.schemaOnly = true})->arguments,
              expected({"--no-data"}));
    // mysqldump writes the dump to standard output, so that stream becomes the .bck and the error
    // stream the .txt log. gbak is given both file names as arguments instead.
    EXPECT_EQ(command->standardOutputName, "bkp_05032024_1.bck");
    EXPECT_EQ(command->standardErrorName, "bkp_05032024_1.txt");

    r.PORTA = "3307";
    r.BASEDADOS = "--all-databases"; // a name, never an option
    command = MontaComando(r, env, "bkp_05032024_1", kPasswordFile);
    // The "--" ends the options, so what follows can only be the database name. The plain name
    // "vendas" above goes without it.
    EXPECT_EQ(Args(command->arguments.end() - 3, command->arguments.end()),
              (Args{"--port=3307", "--", "--all-databases"}));
}

TEST(MontaComando, PasswordNeverAmongTheArguments) {
    DumpEnvironment env{"", "", "/w", nullptr};
    for (int protocolo : {0, 1}) {
        auto command = MontaComando(request(protocolo, ""), env, "b", kPasswordFile);
        ASSERT_TRUE(command);
        // Looks for the password's first word only, so it would be found even if the value had
        // been split at its blank.
        for (const std::string& argument : command->arguments)
            EXPECT_EQ(argument.find("s3nh@"), std::string::npos) << argument;
    }
}

TEST(MontaComando, ToolFoldersAndProtocolsWithoutATool) {
    DumpEnvironment env{"ferramentas/", "", "/w", nullptr};
    EXPECT_EQ(MontaComando(request(0, ""), env, "b", kPasswordFile)->program,
              "/w/ferramentas/gbak"); // the tool runs elsewhere, so a relative folder is resolved
    // The MySQL folder is the empty second field, so the bare program name stays and no working
    // folder is put before it.
    EXPECT_EQ(MontaComando(request(1, ""), env, "b", kPasswordFile)->program, "mysqldump");
    for (int protocolo : {2, -1, 7})
        EXPECT_FALSE(MontaComando(request(protocolo, ""), env, "b", kPasswordFile));
    // gbak refuses an empty password file, so no password option at all.
    auto command = MontaComando(request(0, "", ""), env, "-b", kPasswordFile);
    EXPECT_FALSE(command->passwordFileContents);
    // A base name starting with a dash would look like a switch, so both output names get "./" in
    // front: "-b.bck" becomes "./-b.bck".
    EXPECT_EQ(command->arguments,
              (Args{"-b", "-t", "-l", "-user", "SYSDBA", "10.0.0.5/3050:/dados/minha empresa.fdb",
                    "./-b.bck", "-v", "-y", "./-b.txt"}));
}

// The real client reads the option file back: what it prints is what it would send.
TEST(MysqlPasswordFile, RealClientReadsBackTheExactPassword) {
    // Only whether the program could be started and ended by itself matters here, not its exit
    // code.
    if (platform::runChildProcess({"mysqldump", {"--version"}, {}, {}, {}}).kind !=
        platform::ChildOutcome::Kind::Exited)
        VARDELO_SKIP_OR_FAIL("mysqldump is not installed");
    TempDir dir;
    // The text password=" takes ten bytes and the closing quote one, hence 11. The second entry
    // drops two letters and adds a backslash, which is written as two bytes, so it fills the line
    // just as exactly.
    const std::string longest(kMysqlOptionLineLimit - 11, 'x'); // password="…" fills the line
    const std::string passwords[] = {
        longest,
        longest.substr(2) + "\\", // the escape takes the line's last byte
        "",
        "simples",
        " blanks at both ends ",
        "a#b;c",
        "quote\"double",
        "quote'single",
        "back\\slash\\",
        "tab\there",
        "\"starts and ends\"",
        "ç€ü",
    };
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        writeFile(dir / "client.cnf", mysqlPasswordFile(password));
        // The MySQL client ignores an option file that everyone may write to, so the mode must not
        // depend on the umask.
        fs::permissions(dir / "client.cnf", fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(dir / "out.txt"); // outputs are made new
        auto outcome = platform::runChildProcess(
            {"mysqldump",
             {"--defaults-extra-file=" + (dir / "client.cnf").string(), "--print-defaults"},
             {},
             dir / "out.txt",
             {}});
        ASSERT_TRUE(outcome.succeeded());
        std::string printed = readFile(dir / "out.txt");
        // The password is the last option the client reads from the files.
        std::size_t at = printed.rfind("--password=");
        ASSERT_NE(at, std::string::npos) << printed;
        // "--password=" is 11 characters long. The client prints a blank after each option and
        // then ends the line, which accounts for the " \n" expected below.
        std::string value = printed.substr(at + 11);
        EXPECT_EQ(value, password + " \n");
    }
}

// What the tools would misread is refused whole, never cut or passed on.
TEST(ValidaPedido, RefusesWhatNoToolCanBeGivenSafely) {
    const std::string longest(kMysqlOptionLineLimit - 11, 'x');
    struct Case {
        const char* what;
        int protocolo;
        std::string usuario, senha;
        const char* refusal; // nullptr: accepted
    };
    // The limit counts bytes after escaping: the third row drops one letter but adds a quote
    // written as two bytes, ending one byte over. A line feed would end the password's line and
    // make the rest a separate option, such as result-file. The NUL row gives its length
    // explicitly, since a string built from the bare literal would stop at "a".
    const Case cases[] = {
        {"MySQL password at the line's limit", 1, "root", longest, nullptr},
        {"MySQL password one byte longer", 1, "root", longest + "x", "longa demais"},
        {"MySQL password that escapes past the limit", 1, "root", longest.substr(1) + "\"",
         "longa demais"},
        {"MySQL password with a line feed", 1, "root", "a\nresult-file=/tmp/x", "quebra de linha"},
        {"MySQL password with a carriage return", 1, "root", "a\rb", "quebra de linha"},
        {"MySQL password with a NUL", 1, "root", std::string("a\0b", 3), "caractere nulo"},
        {"Firebird user that looks like a switch", 0, "-role", "s", "não pode começar com \"-\""},
        {"Firebird user with a dash inside", 0, "a-b", "s", nullptr},
        {"MySQL user with a leading dash travels inside -u", 1, "-x", "s", nullptr},
        {"Firebird password with a line feed is gbak's to judge", 0, "SYSDBA", "a\nb", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::Job r = request(c.protocolo, "", c.senha);
        r.USUARIO = c.usuario;
        if (!c.refusal) {
            EXPECT_NO_THROW(validaPedido(r));
            continue;
        }
        try {
            validaPedido(r);
            ADD_FAILURE() << "accepted";
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            // The refusal must not repeat the password. Passwords of up to three bytes are left
            // out, as such short text could occur in the message by chance.
            if (c.senha.size() > 3) {
                EXPECT_EQ(std::string(e.what()).find(c.senha), std::string::npos);
            }
        }
    }
}

} // namespace
} // namespace vardelo::backup
