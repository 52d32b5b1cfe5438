// fuzz-link: vardelo_backup
// The names of a run's files: for any target base name (kept inside a scratch folder) the run
// gets <base>_<ddmmyyyy>_<n>.zip and .txt beside it, the base name as typed, and the next run
// of the day the next number.
#include "backup/file_names.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(vardelo::fuzz::bytes(data, size));
    const std::string viaName = vardelo::backup::NomeSemExtensao("/pasta/" + name);
    FUZZ_CHECK(viaName.size() <= name.size());
    // Only a plain file name, so nothing is made outside the scratch folder.
    if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return 0;
    const std::filesystem::path folder = vardelo::fuzz::scratchFolder() / "destino";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const vardelo::platform::LocalTime day{2024, 3, 5, 14, 7, 9, 2};
    const std::string T = (folder / name).string();
    const vardelo::backup::NomesDaExecucao first = vardelo::backup::ReservaNome(T, day);
    const vardelo::backup::NomesDaExecucao second = vardelo::backup::ReservaNome(T, day);
    FUZZ_CHECK(first.pasta == folder && second.pasta == folder);
    FUZZ_CHECK(first.arquivo() == folder / (name + "_05032024_1.zip"));
    FUZZ_CHECK(second.marcador() == folder / (name + "_05032024_2.txt"));
    FUZZ_CHECK(std::filesystem::exists(second.marcador()));
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
