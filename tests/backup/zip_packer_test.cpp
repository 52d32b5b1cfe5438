#include "backup/backup_error.h"
#include "backup/zip_packer.h"
#include "platform/child_process.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

#include <gtest/gtest.h>
#include <random>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;
using testing::writeFile;

using Read = testing::ArchiveEntryRead;

// Text that compresses like a dump, with incompressible stretches, across several 1 MiB chunks.
std::string mixedData(std::size_t size) {
    std::mt19937 random(7);
    std::string data;
    while (data.size() < size) {
        if (random() % 4 == 0)
            for (int i = 0; i < 5000; ++i)
                data += char(random());
        else
            data += "INSERT INTO t VALUES (" + std::to_string(random() % 100000) + ",'nome');\n";
    }
    data.resize(size);
    return data;
}

TEST(PackArchive, EntriesRoundTripInOrderWhateverTheirSize) {
    TempDir dir;
    const std::pair<std::string, std::string> files[] = {
        {"dump.bck", mixedData((3 << 20) + 12345)}, // several chunks, odd tail
        {"log.txt", "gbak: done\n"},
        {"vazio.txt", ""},
        {"exato.bin", mixedData(1 << 20)}, // exactly one chunk
    };
    std::vector<ArchiveEntry> entries;
    for (const auto& [name, contents] : files) {
        writeFile(dir / name, contents);
        entries.push_back({dir / name, name});
    }
    packArchive(dir / "a.zip", entries);

    std::vector<Read> read = testing::readArchive(dir / "a.zip");
    ASSERT_EQ(read.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i].name, files[i].first);
        EXPECT_TRUE(read[i].contents == files[i].second) << files[i].first;
        EXPECT_EQ(read[i].method, ZIP_CM_DEFLATE);
    }
    // A second, independent reader: Info-ZIP's unzip tests every entry's CRC.
    platform::ChildOutcome unzip =
        platform::runChildProcess({"unzip", {"-tq", (dir / "a.zip").string()}, {}, {}, {}});
    if (unzip.kind != platform::ChildOutcome::Kind::NotStarted) {
        EXPECT_TRUE(unzip.succeeded());
    }
    EXPECT_LT(fs::file_size(dir / "a.zip"),
              fs::file_size(dir / "dump.bck") + fs::file_size(dir / "exato.bin"));
}

TEST(PackArchive, MissingFileFailsAndLeavesNoArchive) {
    TempDir dir;
    writeFile(dir / "dump.bck", "data");
    EXPECT_THROW(
        packArchive(dir / "a.zip", {{dir / "dump.bck", "dump.bck"}, {dir / "log.txt", "log.txt"}}),
        BackupError);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "nothing but the dump";
}

} // namespace
} // namespace vardelo::backup
