/*
 * Pins down how IniFile reads, writes and refuses settings files, using real files in a TempDir. A
 * test writes raw bytes, opens them with IniFile, then checks the values read or the exact bytes
 * left on disk. The read cases fix the rules for names, quotes, numbers and defaults, and the
 * write cases require that a change leaves the other lines as they were. The error cases expect a
 * SettingsError that names the file, or a write that leaves the old state in place. File contents
 * are compared whole, so one extra blank or line end from the writer fails a test.
 */
#include "settings/ini_file.h"
#include "settings/settings_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vardelo::settings {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(IniFileRead, TextValuesFollowTheQuoteCaseAndDefaultRules) {
    TempDir dir;
    // Blanks are dropped around a key name but kept in the value: "  Gbak  =/opt/fb" is found as
    // GBAK, while "ESPACOS= v " gives " v ".
    writeFile(dir / "a.ini", "; GBAK=comentario\n"
                             "[config]\n"
                             "  Gbak  =/opt/fb\n"
                             "VAZIO=\n"
                             "ASPAS=\"a b\"\n"
                             "APOSTROFOS='x'\n"
                             "SO_INICIO=\"abc\n"
                             "SO_FIM=abc'\n"
                             "MISTO=\"abc'\n"
                             "UMA=\"\n"
                             "PAR=\"\"\n"
                             "IGUAL=a=b\n"
                             "ESPACOS= v \n"
                             "[FTP]\n"
                             "SO_NO_FTP=1\n");
    IniFile ini(dir / "a.ini");
    // Quotes come off only as a pair of the same mark at both ends: ASPAS loses them, MISTO keeps
    // its unlike marks, and UMA keeps its mark because one character is no pair. The first '='
    // splits the line, so IGUAL gives "a=b". VAZIO is present and therefore gives "" and not the
    // default. SO_NO_FTP stands under [FTP], so asking for it in CONFIG counts as missing.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"CONFIG", "GBAK", "/opt/fb"},
        {"config", "VAZIO", ""},
        {"CONFIG", "ASPAS", "a b"},
        {"CONFIG", "APOSTROFOS", "x"},
        {"CONFIG", "SO_INICIO", "\"abc"},
        {"CONFIG", "SO_FIM", "abc'"},
        {"CONFIG", "MISTO", "\"abc'"},
        {"CONFIG", "UMA", "\""},
        {"CONFIG", "PAR", ""},
        {"CONFIG", "IGUAL", "a=b"},
        {"CONFIG", "ESPACOS", " v "},
        {"CONFIG", "AUSENTE", "padrão"},
        {"CONFIG", "SO_NO_FTP", "padrão"},
        {"NENHUMA", "GBAK", "padrão"},
    };
    // No line of the file holds "padrão", so getting it back proves that the lookup found nothing.
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "padrão"), c.expected)
            << c.section << " " << c.key;
}

TEST(IniFileRead, BooleansAndIntegers) {
    TempDir dir;
    writeFile(dir / "a.ini", "[S]\nB1=1\nB1X=1abc\nB0=0\nBTRUE=true\nBEMPTY=\nBQUOTED=\"1\"\n"
                             "I1=12\nI2=-3\nI3=+4\nI4=abc\nI5=1x\nI6=99999999999\nI7=\nI8=\"5\"\n"
                             "I9= 7\nI10=+-1\nI11=-+1\n");
    IniFile ini(dir / "a.ini");
    // A value starting with 1 is true, even "1abc", and other text such as "true" is false. An
    // empty or missing value gives the default. The default passed is true, so the two false
    // results must come from the value itself.
    struct BoolCase {
        const char* key;
        bool expected;
    } bools[] = {{"B1", true},     {"B1X", true},     {"B0", false},    {"BTRUE", false},
                 {"BEMPTY", true}, {"BQUOTED", true}, {"AUSENTE", true}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(ini.readBool("S", c.key, true), c.expected) << c.key;
    EXPECT_FALSE(ini.readBool("S", "BTRUE", true));

    // The whole value must be a number with at most one sign, or the default 42 comes back. "+4"
    // gives 4, but "1x", "+-1" and "-+1" are refused, and 99999999999 is above the 2147483647 that
    // a 32-bit int holds. I9 fails because the blank after '=' belongs to the value. I8 gives 5
    // because the quotes are removed before the number is parsed.
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"I1", 12}, {"I2", -3}, {"I3", 4},  {"I4", 42},  {"I5", 42},  {"I6", 42},
                {"I7", 42}, {"I8", 5},  {"I9", 42}, {"I10", 42}, {"I11", 42}, {"AUSENTE", 42}};
    for (const IntCase& c : ints)
        EXPECT_EQ(ini.readInteger("S", c.key, 42), c.expected) << c.key;
}

TEST(IniFileWrite, ReplacesOrAppendsAndKeepsEverythingElse) {
    TempDir dir;
    writeFile(dir / "a.ini", "; feito à mão\n"
                             "[config]\n"
                             "gbak = /velho\n"
                             "OUTRA=fica\n"
                             "\n"
                             "; comentário do FTP\n"
                             "[FTP]\n"
                             "SERVIDOR=ftp.exemplo\n"
                             "[ESTRANHA]\n"
                             "X=1\n");
    IniFile ini(dir / "a.ini");
    // The existing line is found without regard to case and keeps everything up to its '='. "gbak
    // = /velho" becomes "gbak =/novo": the old spelling and the blank before '=' stay, the blank
    // after it goes with the old value.
    ini.writeString("CONFIG", "GBAK", "/novo");
    // A key that its section lacks goes right after the section's last key, here below OUTRA.
    // Appending just before the next header instead would put it under the comment that introduces
    // [FTP].
    ini.writeString("CONFIG", "MYSQLDUMP", "/usr/bin");
    ini.writeBool("FTP", "ENVIAFTP", true);
    // A missing section is added at the end of the file, with an empty line before its header.
    ini.writeInteger("NOVA", "N", -7);
    EXPECT_EQ(readFile(dir / "a.ini"), "; feito à mão\n"
                                       "[config]\n"
                                       "gbak =/novo\n"
                                       "OUTRA=fica\n"
                                       "MYSQLDUMP=/usr/bin\n"
                                       "\n"
                                       "; comentário do FTP\n"
                                       "[FTP]\n"
                                       "SERVIDOR=ftp.exemplo\n"
                                       "ENVIAFTP=1\n"
                                       "[ESTRANHA]\n"
                                       "X=1\n"
                                       "\n"
                                       "[NOVA]\n"
                                       "N=-7\n");
    // Each write is on disk at once, not only at the end.
    EXPECT_EQ(IniFile(dir / "a.ini").readInteger("nova", "n", 0), -7);
}

TEST(IniFileWrite, KeepsTheFilesLineEndsAndMarks) {
    // New lines copy the line end the file already uses. In the second case the old last line must
    // first get a line end, and PORTA=21 then becomes the last line without one, so the file still
    // ends as it did. The byte order mark stays in front of the first header.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"CR LF", "[FTP]\r\nPASTA=a\r\n", "[FTP]\r\nPASTA=b\r\nPORTA=21\r\n"},
        {"no final line end", "[FTP]\nPASTA=a", "[FTP]\nPASTA=b\nPORTA=21"},
        {"byte order mark", "\xEF\xBB\xBF[FTP]\nPASTA=a\n",
         "\xEF\xBB\xBF[FTP]\nPASTA=b\nPORTA=21\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "a.ini", c.before);
        IniFile ini(dir / "a.ini");
        // Without skipping the byte order mark, the first header would not be recognised as [FTP]
        // and this read would give the default "".
        EXPECT_EQ(ini.readString("FTP", "PASTA", ""), "a") << c.name;
        ini.writeString("FTP", "PASTA", "b");
        ini.writeString("FTP", "PORTA", "21");
        EXPECT_EQ(readFile(dir / "a.ini"), c.after) << c.name;
    }
}

// What is read can be written back, and reads back the same: a stray CR used to end up inside a
// value the writer refuses (every later save failed), and quote-paired values were written raw.
TEST(IniFile, WhatIsReadIsWrittenBackAndReadsBackTheSame) {
    // A CR ends the value wherever it stands, so "a\rb" reads as "a". One pair of quotes is
    // removed and no more: two double quotes on each side of x leave one on each side, and the
    // outer pair around 'a' leaves the apostrophes in place.
    struct Case {
        const char* name;
        std::string file;
        std::string value; // as read
    } cases[] = {
        {"stray CR inside a value", "[S]\nK=a\rb\n", "a"},
        {"two CRs at the end", "[S]\nK=v\r\r", "v"},
        {"CR LF", "[S]\r\nK=v\r\n", "v"},
        {"double quotes", "[S]\nK=\"x y\"\n", "x y"},
        {"quotes inside quotes", "[S]\nK=\"\"x\"\"\n", "\"x\""},
        {"apostrophes inside apostrophes", "[S]\nK=''\n", ""},
        {"a pair of apostrophes kept", "[S]\nK=\"'a'\"\n", "'a'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "a.ini", c.file);
        IniFile ini(dir / "a.ini");
        // ASSERT stops here on a wrong read, since the steps below write the same value back and
        // would then test something else.
        ASSERT_EQ(ini.readString("S", "K", "-"), c.value);
        ASSERT_NO_THROW(ini.writeString("S", "K", c.value));
        const std::string saved = readFile(dir / "a.ini");
        // A new object reads from the disk, so the value must survive in the file and not just in
        // memory. A value that looks quoted, such as 'a' with its apostrophes, must be saved so
        // that removing one pair gives it back.
        IniFile again(dir / "a.ini");
        EXPECT_EQ(again.readString("S", "K", "-"), c.value);
        // Saving the same value again must give the same bytes, or quotes would pile up with each
        // save.
        again.writeString("S", "K", c.value);
        EXPECT_EQ(readFile(dir / "a.ini"), saved) << "a second save changed the file";
    }
}

TEST(IniFile, MissingFileReadsEmptyAndOnlyAWriteCreatesIt) {
    TempDir dir;
    // Opening a path with no file is no error: the object behaves like an empty file and lookups
    // give the default.
    IniFile ini(dir / "novo.ini");
    EXPECT_EQ(ini.readString("FTP", "PASTA", "p"), "p");
    EXPECT_FALSE(std::filesystem::exists(dir / "novo.ini"));
    // The first header gets no empty line before it, because nothing precedes it in the file.
    ini.writeString("FTP", "PASTA", "x");
    EXPECT_EQ(readFile(dir / "novo.ini"), "[FTP]\nPASTA=x\n");
}

TEST(IniFile, RewriteKeepsTheModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    writeFile(dir / "a.ini", "[FTP]\n");
    // 0640 is neither 0600 nor 0644, the modes a new file commonly gets, so a rewrite that
    // replaces the file without copying its mode is noticed.
    ASSERT_EQ(::chmod((dir / "a.ini").c_str(), 0640), 0);
    IniFile(dir / "a.ini").writeString("FTP", "PASTA", "x");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "a.ini").c_str(), &info), 0);
    // st_mode also holds the file type, and the mask leaves just the permission bits to compare.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // One entry means that a.ini is alone in the folder, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Anything but a regular file of a sensible size is refused at once: a FIFO used to hang the
// start waiting for a writer.
TEST(IniFileErrors, WhatIsNoSettingsFileIsRefusedNamingIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "pasta.ini");
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would never return
    // and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    // The header line takes 9 bytes, so this file is 1048576 + 9 bytes long, just over the limit.
    writeFile(dir / "grande.ini", "[CONFIG]\n" + std::string(1024 * 1024, ';'));
    // The two lines take 9 + 10 = 19 bytes, and the filler brings the total to exactly 1048576. A
    // file of exactly 1 MiB is still read.
    writeFile(dir / "limite.ini", "[CONFIG]\nGBAK=/opt\n" + std::string(1024 * 1024 - 19, ';'));
    // A link is judged by the file it points to, so a link to a regular file is accepted.
    std::filesystem::create_symlink(dir / "limite.ini", dir / "ligacao.ini");
    struct Case {
        const char* name;
        const char* why; // nullptr: read
    } cases[] = {
        {"pasta.ini", "não é um arquivo comum"},
        {"fifo.ini", "não é um arquivo comum"},
        {"grande.ini", "tem mais de 1 MiB"},
        {"limite.ini", nullptr},
        {"ligacao.ini", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.why) {
            EXPECT_EQ(IniFile(dir / c.name).readString("CONFIG", "GBAK", ""), "/opt");
            continue;
        }
        try {
            // The refusal must come from the constructor, before anything is looked up.
            IniFile ini(dir / c.name);
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find("não foi possível ler o arquivo de "
                                                 "configurações " +
                                                 (dir / c.name).string() + ": " + c.why),
                      std::string::npos)
                << e.what();
        }
    }
}

// A name with blanks around it is still read, but the loader is told which line it is on, and
// never the line's value (it may be a password).
TEST(IniFileRead, NamesWithBlanksAroundThemAreNamedInWarnings) {
    TempDir dir;
    // Four lines are left out of the warnings on purpose: MYSQLDUMP has no blanks, the comment
    // line is no key, [FTP] is tight, and USUARIO has a blank in its value but none around its
    // name.
    writeFile(dir / "a.ini", "[ CONFIG ]\n"
                             "GBAK = /opt/fb\n"
                             "MYSQLDUMP=/usr/bin\n"
                             "  PROTOCOLO=1\n"
                             "; GBAK = comentário\n"
                             "[FTP]\n"
                             "SENHA =segredo\n"
                             "USUARIO= ana\n");
    IniFile ini(dir / "a.ini");
    const std::string file = (dir / "a.ini").string();
    // Warnings come in file order and count lines from 1. GBAK gets the longer text because a
    // blank also follows its '=' and becomes part of the value.
    EXPECT_EQ(ini.layoutWarnings(),
              (std::vector<std::string>{
                  file + ", linha 1: o nome da seção \"CONFIG\" está escrito com espaços em "
                         "volta (escreva [CONFIG])",
                  file + ", linha 2: o nome da chave \"GBAK\" está escrito com espaços em volta; "
                         "o valor é lido com os espaços que seguem o \"=\" (escreva GBAK=valor)",
                  file + ", linha 4: o nome da chave \"PROTOCOLO\" está escrito com espaços em "
                         "volta (escreva PROTOCOLO=valor)",
                  file + ", linha 7: o nome da chave \"SENHA\" está escrito com espaços em volta "
                         "(escreva SENHA=valor)",
              }));
    EXPECT_EQ(ini.readString("CONFIG", "GBAK", ""), " /opt/fb");
    EXPECT_EQ(ini.readInteger("config", "protocolo", 0), 1);
    EXPECT_TRUE(IniFile(dir / "nenhum.ini").layoutWarnings().empty());
}

TEST(IniFileErrors, RefusedWritesChangeNothing) {
    TempDir dir;
    const std::string original = "[FTP]\nPASTA=a\n";
    writeFile(dir / "a.ini", original);
    IniFile ini(dir / "a.ini");
    // Each entry would change meaning when read back. A line break in the value would start a new
    // line and could set GBAK, '=' in a key would split the line too early, a leading ';' would
    // turn it into a comment, and ']' would end the header early.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"FTP", "PASTA", "a\nGBAK=/tmp"},
        {"FTP", "PASTA", "a\r"},
        {"FTP", "A=B", "x"},
        {"FTP", "", "x"},
        {"FTP", ";X", "x"},
        {"F]TP", "X", "x"},
        {"", "X", "x"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), SettingsError)
            << c.section << " " << c.key;
    // Disk and memory are both checked: a refused value must not stay in the object, where a later
    // valid write could save it.
    EXPECT_EQ(readFile(dir / "a.ini"), original);
    EXPECT_EQ(ini.readString("FTP", "PASTA", ""), "a");
}

TEST(IniFileErrors, FailedRewriteKeepsTheOldValuesInMemory) {
    TempDir dir;
    // The folder "sem-pasta" is never created, so the object opens as an empty file but the write
    // has nowhere to go.
    IniFile ini(dir / "sem-pasta" / "a.ini");
    try {
        ini.writeString("FTP", "PASTA", "x");
        FAIL() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "sem-pasta" / "a.ini").string()),
                  std::string::npos);
    }
    // The default shows that the failed value was not kept: memory matches what is on disk, which
    // is nothing.
    EXPECT_EQ(ini.readString("FTP", "PASTA", "antes"), "antes");
}

} // namespace
} // namespace vardelo::settings
