// A dump above 4 GiB at the fast setting: the archive needs ZIP64 and must read back whole.
// Sparse, so it costs no disk; packing it twice and reading it back take about a minute of CPU.
#include "backup/following_deflate.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "support/archive_readers.h"
#include "support/progress_watch.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;

// The dump grows past 4 GiB while it is packed, so the archive's ZIP64 form is only known at
// the end: it must be the very archive packing the finished dump gives.
TEST(LargeArchive, RapidaPacksADumpGrowingAboveFourGiBThatEveryReaderReads) {
    TempDir dir;
    const fs::path dump = dir / "dump.bck";
    const std::uint64_t size = (std::uint64_t(4) << 30) + (1 << 20) + 1;
    testing::ProgressWatch watch;
    FollowingDeflate packing(dump, Compression::Rapida, {}, watch.callback());
    testing::writeFile(dump, "x");
    for (std::uint64_t grown : {std::uint64_t(1) << 30, (std::uint64_t(3) << 30) + 12345, size}) {
        fs::resize_file(dump, grown);
        ASSERT_TRUE(watch.waitForRead(grown));
    }
    const PackedStream packed = packing.finish();
    const std::vector<ArchiveEntry> entries{{dump, "dump.bck", &packed}};
    packArchive(dir / "a.zip", entries, Compression::Rapida);
    EXPECT_LT(fs::file_size(dir / "a.zip"), std::uintmax_t(64) << 20);
    packArchive(dir / "finished.zip", {{dump, "dump.bck"}}, Compression::Rapida);
    EXPECT_TRUE(testing::readFile(dir / "a.zip") == testing::readFile(dir / "finished.zip"));

    // libzip, streaming: the whole entry comes back, its CRC checked at the end.
    int code = 0;
    zip_t* zip = zip_open((dir / "a.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(zip, nullptr) << code;
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(zip, 0, 0, &stat), 0);
    EXPECT_EQ(stat.size, size);
    zip_file_t* entry = zip_fopen_index(zip, 0, 0);
    ASSERT_NE(entry, nullptr);
    std::vector<char> buffer(1 << 20), zeros(1 << 20);
    std::uint64_t total = 0;
    bool expected = true;
    zip_int64_t got;
    while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
        const std::size_t skip = total == 0 ? 1 : 0; // the one written byte
        expected = expected && (skip == 0 || buffer[0] == 'x') &&
                   std::memcmp(buffer.data() + skip, zeros.data(), std::size_t(got) - skip) == 0;
        total += std::uint64_t(got);
    }
    EXPECT_EQ(got, 0) << zip_file_strerror(entry);
    EXPECT_EQ(total, size);
    EXPECT_TRUE(expected);
    zip_fclose(entry);
    zip_close(zip);

    EXPECT_NO_THROW(verifyArchive(dir / "a.zip", entries));
    EXPECT_EQ(testing::outsideReadersComplaint(dir / "a.zip", false), "");
}

} // namespace
} // namespace vardelo::backup
