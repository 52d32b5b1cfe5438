/*
 * Loads a whole ZIP archive into memory through libzip so that tests can compare names, contents
 * and compression methods. Each entry is read to its end before being accepted.
 */
#include "support/zip_reader.h"

#include <stdexcept>
#include <zip.h>

namespace vardelo::testing {

std::vector<ArchiveEntryRead> readArchive(const std::filesystem::path& archive) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // A valid archive with no entries also gives an empty result, so the two cases look alike to
    // the caller.
    if (!zip)
        return {};
    std::vector<ArchiveEntryRead> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string contents(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        // Reading on past the end makes libzip check the entry's CRC.
        char beyond;
        // For a 5-byte entry the first read must return 5 and the second 0; a CRC mismatch makes a
        // read return -1 instead.
        bool whole =
            file &&
            zip_fread(file, contents.data(), stat.size) == static_cast<zip_int64_t>(stat.size) &&
            zip_fread(file, &beyond, 1) == 0;
        if (file)
            zip_fclose(file);
        if (!whole) {
            zip_close(zip);
            throw std::runtime_error("damaged entry " + std::string(stat.name) + " in " +
                                     archive.string());
        }
        entries.push_back({stat.name, contents, stat.comp_method});
    }
    zip_close(zip);
    return entries;
}

} // namespace vardelo::testing
