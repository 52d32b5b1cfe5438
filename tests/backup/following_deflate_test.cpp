// Packing a dump while a tool still writes it: the archive must be the one packing the finished
// file gives, byte for byte, whatever pace and pieces the tool writes in.
#include "backup/backup_error.h"
#include "backup/following_deflate.h"
#include "backup/growing_file.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "support/archive_readers.h"
#include "support/progress_watch.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vardelo::backup {
namespace {

using testing::ProgressWatch;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr std::size_t kChunk = 1 << 20; // the packer's unit of work

// Dump-like text with incompressible stretches.
std::string dumpData(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < size) {
        if (random() % 5 == 0)
            for (int i = 0; i < 3000; ++i)
                data += char(random());
        else
            data +=
                "INSERT INTO pedido VALUES (" + std::to_string(random() % 100000) + ",'item');\n";
    }
    data.resize(size);
    return data;
}

void append(const fs::path& file, const std::string& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

const char* nameOf(Compression compression) {
    return compression == Compression::Rapida ? "rapida" : "normal";
}

// The tool writes in bursts and pauses until the packer has caught up with it, so every burst
// ends in a read that finds nothing more yet. The file appears only with the first burst.
TEST(FollowingDeflate, BurstsGiveTheArchiveOfTheFinishedFile) {
    struct Case {
        const char* what;
        std::vector<std::size_t> bursts;
    };
    const Case cases[] = {
        {"odd sizes across chunks", {1, 700'000, kChunk + 3, 5 * kChunk / 2, 5}},
        {"ends on a chunk's edge", {kChunk / 2, kChunk / 2, kChunk}},
        {"one small burst", {12345}},
        {"empty", {0}},
    };
    TempDir dir;
    writeFile(dir / "log.txt", "gbak: done\n");
    for (Compression compression : {Compression::Normal, Compression::Rapida}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(compression)) + ", " + c.what);
            const fs::path dump = dir / "dump.bck";
            fs::remove(dump);
            fs::remove(dir / "followed.zip");
            fs::remove(dir / "finished.zip");
            ProgressWatch watch;
            FollowingDeflate packing(dump, compression, {}, watch.callback());
            std::uint64_t written = 0;
            unsigned seed = 1;
            for (std::size_t burst : c.bursts) {
                append(dump, dumpData(burst, seed++));
                written += burst;
                ASSERT_TRUE(watch.waitForRead(written)) << "the packer follows the file";
            }
            const PackedStream packed = packing.finish();
            EXPECT_EQ(watch.last().bytesPacked, written);

            const std::vector<ArchiveEntry> followed{{dump, "dump.bck", &packed},
                                                     {dir / "log.txt", "log.txt"}};
            packArchive(dir / "followed.zip", followed, compression);
            packArchive(dir / "finished.zip", {{dump, "dump.bck"}, {dir / "log.txt", "log.txt"}},
                        compression);
            EXPECT_TRUE(readFile(dir / "followed.zip") == readFile(dir / "finished.zip"));
            EXPECT_NO_THROW(verifyArchive(dir / "followed.zip", followed));
            EXPECT_EQ(testing::outsideReadersComplaint(dir / "followed.zip"), "");
        }
    }
}

// A tool that swaps its file for another, starts it over or rewrites what it wrote while it is
// followed: what was read is not the dump, so the finished file is packed afresh. A held packer
// (its progress report runs on its reading thread) cannot look at the file while it is rewritten,
// so it never sees the file short: only the bytes themselves tell.
TEST(FollowingDeflate, AFileReplacedOrCutShortIsPackedAgainWhole) {
    struct Case {
        const char* what;
        bool holdThePacker;
        std::function<void(const fs::path& dump)> rewrite;
    };
    const Case cases[] = {
        {"replaced", false,
         [](const fs::path& dump) {
             writeFile(dump.string() + ".novo", dumpData(kChunk + 99, 8));
             fs::rename(dump.string() + ".novo", dump);
         }},
        {"cut short and written again", false,
         [](const fs::path& dump) {
             fs::resize_file(dump, 1000);
             append(dump, dumpData(2 * kChunk + 1, 9));
         }},
        {"cut short and grown back unseen", true,
         [](const fs::path& dump) {
             const std::string again = dumpData(2 * kChunk + 1, 9);
             fs::resize_file(dump, 1000);
             append(dump, again);
         }},
        {"rewritten in place", true,
         [](const fs::path& dump) {
             const std::string other = dumpData(5000, 10);
             const int fd = ::open(dump.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::pwrite(fd, other.data(), other.size(), 700'000),
                       static_cast<ssize_t>(other.size()));
             ::close(fd);
         }},
    };
    constexpr std::uint64_t kFirst = 3 * kChunk / 2;
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dump = dir / "dump.bck";
        fs::remove(dump);
        fs::remove(dir / "a.zip");
        fs::remove(dir / "b.zip");
        ProgressWatch watch;
        std::promise<void> gate;
        const std::shared_future<void> gateOpen = gate.get_future().share();
        FollowingDeflate packing(dump, Compression::Rapida, {},
                                 [report = watch.callback(), gateOpen,
                                  hold = c.holdThePacker](const PackingProgress& p) {
                                     report(p);
                                     if (hold && p.bytesRead >= kFirst)
                                         gateOpen.wait();
                                 });
        // Declared after the packer: however the case ends, the gate opens (a promise gone
        // releases its waiters) before the packer is abandoned.
        std::promise<void> opener = std::move(gate);
        append(dump, dumpData(kFirst, 7));
        ASSERT_TRUE(watch.waitForRead(kFirst));
        c.rewrite(dump);
        opener.set_value();
        const PackedStream packed = packing.finish();
        packArchive(dir / "a.zip", {{dump, "dump.bck", &packed}}, Compression::Rapida);
        packArchive(dir / "b.zip", {{dump, "dump.bck"}}, Compression::Rapida);
        EXPECT_TRUE(readFile(dir / "a.zip") == readFile(dir / "b.zip"));
        EXPECT_NO_THROW(verifyArchive(dir / "a.zip", {{dump, "dump.bck", &packed}}));
    }
}

std::size_t threadCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A quit while the tool is still writing: packing stops within a chunk, without waiting for the
// tool, its threads end and its spool goes; a failed tool (the packer abandoned) likewise.
TEST(FollowingDeflate, QuitOrAFailedToolEndsPackingWithinAChunk) {
    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "tool failed");
        TempDir dir;
        const fs::path dump = dir / "dump.bck";
        std::thread([] {}).join(); // helper threads of a runtime are counted before
        const std::size_t threadsBefore = threadCount();
        std::stop_source stop;
        std::uint64_t readAtStop = 0;
        std::uint64_t readAfterStop = 0;
        {
            std::mutex mutex;
            FollowingDeflate packing(dump, Compression::Normal, stop.get_token(),
                                     [&](const PackingProgress& progress) {
                                         std::lock_guard lock(mutex);
                                         if (stop.stop_requested())
                                             readAfterStop = progress.bytesRead;
                                         else if (quit && progress.bytesRead >= 3 * kChunk) {
                                             readAtStop = readAfterStop = progress.bytesRead;
                                             stop.request_stop();
                                         }
                                     });
            // Far more than the packer reads while it runs; the tool is never finished.
            append(dump, dumpData(8 * kChunk, 3));
            if (quit) {
                try {
                    packing.finish();
                    ADD_FAILURE() << "finished although the tool never did";
                } catch (const BackupError& e) {
                    EXPECT_NE(std::string(e.what()).find(kStopReason), std::string::npos)
                        << e.what();
                }
            }
        } // the tool failed: the packer is abandoned
        if (quit) {
            EXPECT_LE(readAfterStop, readAtStop + kChunk) << "read on after the stop";
        }
        EXPECT_EQ(threadCount(), threadsBefore) << "the packer's threads have ended";
        EXPECT_EQ(testing::filesUnder(dir.path()), std::set<std::string>{"dump.bck"});
    }
}

// Waits for a file's growth are the only ones left to the clock: finishing, abandoning and
// stopping wake a waiting reader at once (here the clock would take an hour).
TEST(GrowingFile, FinishAbandonAndStopWakeAWaitingReader) {
    enum class Event { Finish, Abandon, Stop };
    for (Event event : {Event::Finish, Event::Abandon, Event::Stop}) {
        SCOPED_TRACE(static_cast<int>(event));
        TempDir dir;
        writeFile(dir / "dump.bck", "abc");
        std::stop_source stop;
        GrowingFile file(dir / "dump.bck", stop.get_token(), {}, std::chrono::hours(1));
        auto reading = std::async(std::launch::async, [&] {
            std::vector<std::uint8_t> buffer(100);
            return file.read(buffer.data(), buffer.size());
        });
        switch (event) {
        case Event::Finish:
            file.finish();
            break;
        case Event::Abandon:
            file.abandon();
            break;
        case Event::Stop:
            stop.request_stop();
            break;
        }
        ASSERT_EQ(reading.wait_for(60s), std::future_status::ready);
        if (event == Event::Finish) {
            EXPECT_EQ(reading.get(), 3u);
            EXPECT_TRUE(file.readWhole());
        } else {
            EXPECT_THROW(reading.get(), BackupError);
        }
    }
}

} // namespace
} // namespace vardelo::backup
