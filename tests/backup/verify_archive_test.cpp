/*
 * Packs a generated dump and a small log, spoils the archive or the dump on disk, and expects
 * verifyArchive to throw a BackupError that tells the reason. The order is fixed: write the files,
 * pack them, spoil, then check with the same entry list that was packed. One test varies the
 * damage, with the dump packed now or ahead; the other leaves the archive sound and varies the
 * list it is checked against.
 */
#include "backup/backup_error.h"
#include "backup/following_deflate.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "support/temp_dir.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;
using testing::writeFile;

// Opened for both reading and writing, because a binary stream opened for output alone would empty
// the file. The stream closes on return, so the change is on disk before the check reads it.
void overwriteByte(const fs::path& file, std::uintmax_t offset, char value) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.put(value);
}

char byteAt(const fs::path& file, std::uintmax_t offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<char>(in.get());
}

// Offset of the central directory entry of the first file (its "PK\1\2" signature).
std::uintmax_t centralEntryOffset(const fs::path& archive) {
    std::string bytes = testing::readFile(archive);
    return bytes.find(std::string("PK\x01\x02", 4));
}

// What the checker catches, whichever way an archive went wrong after the packer wrote it.
TEST(VerifyArchive, EveryMismatchFailsWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& archive, const fs::path& dump)> spoil;
        const char* reason;
        // False where the damage shows only if the check goes back to the dump file; the loop then
        // skips the packed-ahead round.
        bool packedAheadToo = true;
    };
    const Case cases[] = {
        {"sound archive", [](const fs::path&, const fs::path&) {}, nullptr},
        {"a byte of the dump's data flipped",
         [](const fs::path& archive, const fs::path&) {
             // The dump has some 300 KB and comes first, the log four bytes, so a third of the way
             // in lies inside the dump's compressed data. Inverting all the bits guarantees a
             // different byte.
             std::uintmax_t middle = fs::file_size(archive) / 3;
             overwriteByte(archive, middle, static_cast<char>(~byteAt(archive, middle)));
         },
         "dump.bck"},
        {"the CRC recorded in the directory and the entry's header altered alike",
         [](const fs::path& archive, const fs::path&) {
             // In the ZIP format the CRC sits 14 bytes into an entry's local header, here at the
             // start of the archive, and 16 bytes into its directory entry. Flipping the same bit
             // in both keeps them equal, so only comparing with the data's own CRC reveals it.
             for (std::uintmax_t crc : {std::uintmax_t(14), centralEntryOffset(archive) + 16})
                 overwriteByte(archive, crc, static_cast<char>(byteAt(archive, crc) ^ 0x01));
         },
         "difere do registrado"},
        {"the CRC recorded in the directory alone altered",
         [](const fs::path& archive, const fs::path&) {
             std::uintmax_t crc = centralEntryOffset(archive) + 16;
             overwriteByte(archive, crc, static_cast<char>(byteAt(archive, crc) ^ 0x01));
         },
         "não abre"},
        {"the dump grew after packing (packed now: the file is what counts)",
         [](const fs::path&, const fs::path& dump) {
             std::ofstream(dump, std::ios::binary | std::ios::app) << "more";
         },
         "o arquivo de origem tem", false},
        {"the archive cut short",
         [](const fs::path& archive, const fs::path&) {
             // Without a comment, the record that ends a ZIP takes 22 bytes, so cutting 30 removes
             // it and the last 8 bytes before it.
             fs::resize_file(archive, fs::file_size(archive) - 30);
         },
         "não abre"},
        {"not a ZIP at all",
         [](const fs::path& archive, const fs::path&) { writeFile(archive, "x"); }, "não abre"},
    };
    TempDir dir;
    const fs::path archive = dir / "a.zip", dump = dir / "dump.bck";
    // The dump packed with the archive, or ahead of it (as a run packs it while the tool
    // writes it), when the check inflates it no more.
    for (const Case& c : cases)
        for (bool ahead : {false, true}) {
            if (ahead && !c.packedAheadToo)
                continue;
            SCOPED_TRACE(std::string(c.what) + (ahead ? ", packed ahead" : ""));
            std::string contents;
            // Rows vary without a random generator: i = 1 gives 7919, i = 13 gives 102947 % 100003
            // = 2944. About 20,000 rows at most are needed, so the product fits an int.
            for (int i = 0; contents.size() < 300'000; ++i)
                contents += "(" + std::to_string(i * 7919 % 100003) + ",'cliente'),";
            // Written again for each round, since a case may have made the dump grow.
            writeFile(dump, contents);
            writeFile(dir / "log.txt", "log\n");
            fs::remove(archive);
            // Declared before the entries, which keep a pointer to it, and alive until the check
            // is over.
            std::optional<PackedStream> packed;
            if (ahead)
                packed.emplace(FollowingDeflate(dump, Compression::Rapida).finish());
            const std::vector<ArchiveEntry> entries{{dump, "dump.bck", packed ? &*packed : nullptr},
                                                    {dir / "log.txt", "log.txt"}};
            packArchive(archive, entries, Compression::Rapida);
            c.spoil(archive, dump);
            if (!c.reason) {
                EXPECT_NO_THROW(verifyArchive(archive, entries));
                continue;
            }
            try {
                verifyArchive(archive, entries);
                ADD_FAILURE() << "accepted";
            } catch (const BackupError& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(archive.string()), std::string::npos);
            }
        }
}

TEST(VerifyArchive, EntriesMustBeTheOnesPackedInTheirOrder) {
    TempDir dir;
    writeFile(dir / "dump.bck", "dump");
    writeFile(dir / "log.txt", "log");
    const ArchiveEntry dump{dir / "dump.bck", "dump.bck"}, log{dir / "log.txt", "log.txt"};
    packArchive(dir / "a.zip", {dump, log});
    // Names are compared place by place: with the list reversed, the first entry found is dump.bck
    // where log.txt was expected.
    const std::pair<std::vector<ArchiveEntry>, const char*> expectations[] = {
        {{log, dump}, "é dump.bck em vez de log.txt"},
        {{dump}, "2 entradas em vez de 1"},
        {{dump, log, log}, "2 entradas em vez de 3"},
    };
    for (const auto& [expected, reason] : expectations) {
        try {
            verifyArchive(dir / "a.zip", expected);
            ADD_FAILURE() << reason;
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace vardelo::backup
