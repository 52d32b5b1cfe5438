#include "core/start_of_day.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vardelo::core {
namespace {

// Only a published archive of the day marks the start-of-day backup done; the text file a
// failed run leaves does not.
TEST(StartOfDay, DoneOnlyWithAPublishedArchiveOfTheDay) {
    const platform::LocalTime today{2024, 3, 5, 8, 0, 0, 2};
    struct Case {
        const char* file;
        bool done;
    };
    const Case cases[] = {
        {nullptr, false},
        {"bkp_iniciar_05032024_1.txt", false}, // a failed run's placeholder or tool log
        {"bkp_iniciar_05032024_1.zip", true},
        {"bkp_iniciar_05032024_12.zip", true},
        {"bkp_iniciar_04032024_1.zip", false}, // yesterday
        {"bkp_iniciar_05032024_x.zip", false},
        {"bkp_iniciar_05032024_.zip", false},
        {"outro_05032024_1.zip", false},
        {"bkp_iniciar_05032024_1.zip.part", false},
        {"bkp_iniciar_05032024_1.zip.age", false}, // an encrypted copy on its way out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(empty folder)");
        testing::TempDir dir;
        if (c.file)
            testing::writeFile(dir / c.file, "x");
        EXPECT_EQ(backupDoDiaPublicado(dir.path().string() + "/", "bkp_iniciar", today), c.done);
    }
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "bkp_iniciar_05032024_1.zip");
    EXPECT_FALSE(backupDoDiaPublicado(dir.path().string(), "bkp_iniciar", today));
    EXPECT_FALSE(backupDoDiaPublicado((dir / "sem-pasta").string(), "bkp_iniciar", today));
    // A link anyone could plant, to a file or to nothing, is no archive.
    testing::TempDir linked;
    testing::writeFile(linked / "outro.zip", "x");
    std::filesystem::create_symlink(linked / "outro.zip", linked / "bkp_iniciar_05032024_1.zip");
    std::filesystem::create_symlink(linked / "nada", linked / "bkp_iniciar_05032024_2.zip");
    EXPECT_FALSE(backupDoDiaPublicado(linked.path().string(), "bkp_iniciar", today));
}

} // namespace
} // namespace vardelo::core
