#include "backup/backup_error.h"
#include "backup/zip_packer.h"
#include "platform/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <random>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;
using testing::writeFile;

struct Read {
    std::string name;
    std::string contents;
    zip_uint16_t method;
};

// Reads an archive back with libzip's own checks, CRC included.
std::vector<Read> readBack(const fs::path& archive) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    EXPECT_NE(zip, nullptr) << "libzip error " << code;
    std::vector<Read> entries;
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, i, 0, &st);
        std::string contents(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, i, 0);
        EXPECT_EQ(zip_fread(file, contents.data(), st.size), zip_int64_t(st.size));
        char extra;
        EXPECT_EQ(zip_fread(file, &extra, 1), 0); // nothing beyond the size, CRC checked at end
        zip_fclose(file);
        entries.push_back({st.name, contents, st.comp_method});
    }
    zip_close(zip);
    return entries;
}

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

    std::vector<Read> read = readBack(dir / "a.zip");
    ASSERT_EQ(read.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i].name, files[i].first);
        EXPECT_TRUE(read[i].contents == files[i].second) << files[i].first;
        EXPECT_EQ(read[i].method, ZIP_CM_DEFLATE);
    }
    // A second, independent reader: Info-ZIP's unzip tests every entry's CRC.
    platform::ChildOutcome unzip =
        platform::runChildProcess({"unzip", {"-tq", (dir / "a.zip").string()}, {}, {}, {}});
    if (unzip.kind != platform::ChildOutcome::Kind::NotStarted)
        EXPECT_TRUE(unzip.succeeded());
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
