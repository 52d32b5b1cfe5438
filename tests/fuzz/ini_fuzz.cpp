// fuzz-link: vardelo_settings
// The settings file: any bytes are read without a crash, and every key the file holds can be
// written back with the value read, after which it reads back the same and a second save
// leaves the file byte for byte.
#include "fuzz_support.h"
#include "settings/ini_file.h"
#include "settings/settings_error.h"

#include <fstream>
#include <set>
#include <utility>

namespace {

using vardelo::settings::IniFile;
using vardelo::settings::SettingsError;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Section and key names as the file spells them, found the simple way: "[x]" lines and the
// text before "=".
std::set<std::pair<std::string, std::string>> namesIn(std::string_view text) {
    std::set<std::pair<std::string, std::string>> names;
    std::string section;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            section = std::string(trimmed(line.substr(1, line.size() - 2)));
        else if (const std::size_t equals = line.find('='); equals != std::string_view::npos)
            names.emplace(section, trimmed(line.substr(0, equals)));
        if (names.size() >= 8)
            break;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = vardelo::fuzz::scratchFolder() / "a.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::optional<IniFile> ini;
    try {
        ini.emplace(file);
    } catch (const SettingsError&) {
        return 0;
    }
    ini->layoutWarnings();
    for (const auto& [section, key] : namesIn(vardelo::fuzz::bytes(data, size))) {
        const std::string value = ini->readString(section, key, "\x01padrão");
        ini->readInteger(section, key, 0);
        ini->readBool(section, key, false);
        if (value == "\x01padrão")
            continue; // not a key the reader sees (no section, a comment)
        try {
            ini->writeString(section, key, value);
        } catch (const SettingsError&) {
            continue; // a name the writer refuses
        }
        const std::string saved = readAll(file);
        IniFile again(file);
        FUZZ_CHECK(again.readString(section, key, "\x01padrão") == value);
        again.writeString(section, key, value);
        FUZZ_CHECK(readAll(file) == saved);
    }
    return 0;
}
