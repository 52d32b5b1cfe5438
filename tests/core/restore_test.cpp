// What a restore reads before it touches a server: which archives are the job's and which is
// newest, and the character set the dump records.
#include "core/restore.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace vardelo::core {
namespace {

using testing::TempDir;
using testing::writeFile;

std::vector<std::string> names(const std::vector<LocalArchive>& archives) {
    std::vector<std::string> list;
    for (const LocalArchive& archive : archives)
        list.push_back(archive.path.filename().string() + (archive.encrypted ? " cifrado" : ""));
    return list;
}

// Newest is by the day the name gives, then the number (10 after 9), never by the text; other
// series, the tool logs and upload temporaries are not archives; an archive the catalog knows
// outside the folder counts, with the catalog's time, and one it knows that is gone does not.
TEST(RestoreListTest, JobsArchivesNewestFirst) {
    TempDir root;
    const fs::path folder = root / "saida";
    fs::create_directory(folder);
    for (const char* name :
         {"loja_31122025_1.zip", "loja_01012026_9.zip", "loja_01012026_10.zip",
          "loja_01012026_10.zip.age", "loja_01012026_11.txt", "loja_01012026_12.zip.part",
          "lojas_02012026_1.zip", "outra_05012026_1.zip"})
        writeFile(folder / name, "x");
    const fs::path moved = root / "antigos";
    fs::create_directory(moved);
    writeFile(moved / "loja_15122025_1.zip", "abc");
    model::Job job;
    job.ARQUIVOSALVO = (folder / "loja").string();
    model::CatalogEntry known;
    known.localPath = (moved / "loja_15122025_1.zip").string();
    known.publishedAt = "2025-12-15 08:30:00";
    model::CatalogEntry gone = known;
    gone.localPath = (moved / "loja_16122025_1.zip").string();
    model::CatalogEntry copy = known; // an off-site copy is not a local archive
    copy.destination = "ftp://127.0.0.1/x";
    copy.localPath = (moved / "loja_17122025_1.zip").string();

    const std::vector<LocalArchive> list = arquivosLocais(job, {known, gone, copy});
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"loja_01012026_10.zip", "loja_01012026_10.zip.age cifrado",
                                        "loja_01012026_9.zip", "loja_31122025_1.zip",
                                        "loja_15122025_1.zip"}));
    EXPECT_EQ(list.back().time, "2025-12-15 08:30:00");
    EXPECT_EQ(list.back().size, 3u);
    EXPECT_EQ(linhaDoArquivo(list.back()), (moved / "loja_15122025_1.zip").string() +
                                               "  2025-12-15 08:30:00  3 bytes  não cifrado");
}

// Only a plain name goes into the CREATE DATABASE the restore writes.
TEST(RestoreListTest, DumpCharacterSetFromItsFirstLines) {
    struct Case {
        std::string head, characterSet, collation;
    };
    const Case cases[] = {
        {"-- Base de origem: conjunto de caracteres utf8mb4, colação utf8mb4_unicode_ci\n"
         "ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n-- MariaDB dump\n",
         "utf8mb4", "utf8mb4_unicode_ci"},
        {"-- MariaDB dump\nCREATE TABLE t (a INT);\n", "", ""},
        {"ALTER DATABASE CHARACTER SET utf8mb4 COLLATE x; DROP DATABASE y;\n", "", ""},
        {"ALTER DATABASE CHARACTER SET latin1 COLLATE latin1_swedish_ci\n", "", ""},
        {"\n\n\n\nALTER DATABASE CHARACTER SET latin1 COLLATE latin1_swedish_ci;\n", "", ""},
    };
    TempDir root;
    for (const Case& c : cases) {
        writeFile(root / "dump.sql", c.head);
        const DumpCharacterSet set = conjuntoDoDump(root / "dump.sql");
        EXPECT_EQ(set.characterSet, c.characterSet) << c.head;
        EXPECT_EQ(set.collation, c.collation) << c.head;
    }
}

} // namespace
} // namespace vardelo::core
