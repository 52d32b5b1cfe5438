#include "backup/backup_error.h"
#include "backup/following_deflate.h"
#include "backup/parallel_deflate.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "support/archive_readers.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sched.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;
using testing::writeFile;

using Read = testing::ArchiveEntryRead;

constexpr std::size_t kChunk = 1 << 20; // the packer's unit of work

// Text that compresses like a dump, with incompressible stretches, across several chunks.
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

std::string sqlText(std::size_t size) {
    std::string data;
    for (int i = 0; data.size() < size; ++i)
        data += "INSERT INTO t VALUES (" + std::to_string(i * 7919 % 100003) + ",'cliente " +
                std::to_string(i % 97) + "');\n";
    data.resize(size);
    return data;
}

std::string randomData(std::size_t size) {
    std::mt19937_64 random(11);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

const char* nameOf(Compression compression) {
    return compression == Compression::Rapida ? "rapida" : "normal";
}

// Each input packed as a dump with its log after it, at both settings, then read back by
// libzip, by the run's own check, and by unzip and Python.
TEST(PackArchive, BothCompressionsRoundTripEveryKindOfInput) {
    const std::pair<const char*, std::string> inputs[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"exactly one chunk", mixedData(kChunk)},
        {"one chunk and one byte", mixedData(kChunk + 1)},
        {"several chunks, odd tail", mixedData(3 * kChunk + 12345)},
        {"text", sqlText(2 * kChunk + 3)},
        {"incompressible", randomData(2 * kChunk + 777)},
    };
    TempDir dir;
    writeFile(dir / "log.txt", "gbak: done\n");
    for (Compression compression : {Compression::Normal, Compression::Rapida}) {
        for (const auto& [what, contents] : inputs) {
            SCOPED_TRACE(std::string(nameOf(compression)) + ", " + what);
            writeFile(dir / "dump.bck", contents);
            const fs::path archive = dir / (std::string(nameOf(compression)) + ".zip");
            fs::remove(archive);
            const std::vector<ArchiveEntry> entries{{dir / "dump.bck", "dump.bck"},
                                                    {dir / "log.txt", "log.txt"}};
            packArchive(archive, entries, compression);

            std::vector<Read> read = testing::readArchive(archive);
            ASSERT_EQ(read.size(), 2u);
            EXPECT_EQ(read[0].name, "dump.bck");
            EXPECT_TRUE(read[0].contents == contents);
            EXPECT_EQ(read[1], (Read{"log.txt", "gbak: done\n", ZIP_CM_DEFLATE}));
            EXPECT_EQ(read[0].method, ZIP_CM_DEFLATE);
            EXPECT_NO_THROW(verifyArchive(archive, entries));
            EXPECT_EQ(testing::outsideReadersComplaint(archive), "");
            if (contents.size() >= kChunk && std::string(what) != "incompressible") {
                EXPECT_LT(fs::file_size(archive), contents.size());
            }
        }
    }
}

// The setting reaches the compressor: the fast one gives a different (larger) archive.
TEST(PackArchive, RapidaUsesItsOwnCompressor) {
    TempDir dir;
    writeFile(dir / "dump.bck", sqlText(2 * kChunk));
    packArchive(dir / "n.zip", {{dir / "dump.bck", "dump.bck"}}, Compression::Normal);
    packArchive(dir / "r.zip", {{dir / "dump.bck", "dump.bck"}}, Compression::Rapida);
    EXPECT_GT(fs::file_size(dir / "r.zip"), fs::file_size(dir / "n.zip"));
}

// Records every report, on whatever thread it comes.
struct RecordingProgress final : model::ProgressSink {
    std::vector<model::Progress> reports;
    void report(const model::Progress& progress) noexcept override { reports.push_back(progress); }
};

// Packing and the check each report their bytes, rising from 0 to the entries' sizes together; a
// dump packed ahead (while its tool wrote it) counts as packed from the start.
TEST(PackArchive, PackingAndTheCheckReportRisingProgressUpToTheWhole) {
    TempDir dir;
    writeFile(dir / "dump.bck", mixedData(3 * kChunk + 5));
    writeFile(dir / "log.txt", "gbak: fim\n");
    const std::uint64_t whole = 3 * kChunk + 5 + 10;
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "packed ahead" : "packed now");
        std::optional<PackedStream> packed;
        if (ahead)
            packed.emplace(FollowingDeflate(dir / "dump.bck", Compression::Normal).finish());
        const std::vector<ArchiveEntry> entries{
            {dir / "dump.bck", "dump.bck", packed ? &*packed : nullptr},
            {dir / "log.txt", "log.txt"}};
        fs::remove(dir / "a.zip");
        RecordingProgress packing, checking;
        packArchive(dir / "a.zip", entries, Compression::Normal, {}, packing);
        verifyArchive(dir / "a.zip", entries, {}, checking);
        for (auto [step, progress] : {std::pair{model::Step::Pack, &packing.reports},
                                      std::pair{model::Step::Verify, &checking.reports}}) {
            ASSERT_GE(progress->size(), ahead && step == model::Step::Pack ? 2u : 3u);
            EXPECT_EQ(progress->front().done, ahead && step == model::Step::Pack ? whole - 10 : 0u);
            EXPECT_EQ(progress->back().done, whole);
            for (std::size_t i = 0; i < progress->size(); ++i) {
                EXPECT_EQ((*progress)[i].step, step);
                EXPECT_EQ((*progress)[i].total, whole);
                if (i > 0) {
                    EXPECT_GE((*progress)[i].done, (*progress)[i - 1].done);
                }
            }
        }
    }
}

// Pinned to one processor (as under taskset on a large host), the packer starts one worker, not
// one per processor of the machine.
TEST(PackArchive, WorkersFollowTheAffinityMask) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    unsigned workers = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof one, &one) == 0)
            workers = deflateWorkers();
    }).join();
    EXPECT_EQ(workers, 1u);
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

std::size_t threadCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A quit while a dump far too large to finish is being packed: packing gives up, its threads
// end and no archive, finished or temporary, is left.
TEST(PackArchive, StopRequestAbandonsPackingMidway) {
    TempDir dir;
    const fs::path dump = dir / "dump.bck";
    writeFile(dump, "x");
    fs::resize_file(dump, std::uintmax_t(64) << 30); // sparse: minutes of work at level 6

    // The stop comes once compressed data reaches the archive being written.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
    // A thread started and ended first, so helper threads a runtime starts with the first thread
    // of the process (the thread checker's) are already counted.
    std::thread([] {}).join();
    const std::size_t threadsBefore = threadCount();
    std::stop_source quit;
    std::thread watcher([&] {
        pollfd ready{watch, POLLIN, 0};
        ::poll(&ready, 1, 60'000); // a bound only for a packer that never writes
        quit.request_stop();
    });

    try {
        packArchive(dir / "a.zip", {{dump, "dump.bck"}}, Compression::Normal, quit.get_token());
        ADD_FAILURE() << "packing a 64 GiB dump finished before the stop";
    } catch (const BackupError& e) {
        EXPECT_NE(std::string(e.what()).find(kStopReason), std::string::npos) << e.what();
    }
    watcher.join();
    ::close(watch);
    EXPECT_TRUE(quit.stop_requested());
    // A joined thread may stay listed for a moment while the kernel lets it go.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(threadCount(), threadsBefore) << "the packer's threads have ended";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "nothing but the dump";
}

TEST(PackArchive, StopRequestedBeforehandWritesNothing) {
    TempDir dir;
    writeFile(dir / "dump.bck", "data");
    std::stop_source quit;
    quit.request_stop();
    EXPECT_THROW(packArchive(dir / "a.zip", {{dir / "dump.bck", "dump.bck"}}, Compression::Rapida,
                             quit.get_token()),
                 BackupError);
    EXPECT_FALSE(fs::exists(dir / "a.zip"));
}

} // namespace
} // namespace vardelo::backup
