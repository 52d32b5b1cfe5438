/*
 * Reads an INI file into a list of lines and writes it back with only the wanted value changed.
 * The constructor loads the whole file once; lookups and changes then classify the lines kept in
 * lines_ each time, so comments, order and spelling survive a write. writeString changes the lines
 * in memory with set() and then save() hands the complete contents to replaceFile. Quoting on
 * write mirrors the unquoting on read, so values come back as they were given.
 */
#include "settings/ini_file.h"

#include "platform/decimal.h"
#include "platform/unique_fd.h"
#include "settings/replace_file.h"
#include "settings/settings_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::settings {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr off_t kMaximumSize = 1024 * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Works on ASCII letters only and ignores the locale: "Porta" and "PORTA" are the same name, but
// accented letters must match byte for byte.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// What one line of the file is. Names are trimmed of blanks; a value is
// everything after the first "=", as it stands.
struct Line {
    enum class Kind { Blank, Comment, Section, Key, Other } kind;
    // name and value are views into the text given to classify, so that text must outlive the Line
    // and stay unchanged.
    std::string_view name;
    std::string_view value;
    // Offset just past the "=" in the untrimmed line: "  Porta = 5432" gives name "Porta",
    // valueStart 9 and value " 5432", blank included.
    size_t valueStart = 0;
};

// The order of the tests matters: ";a=b" is a comment and "[a=b]" a section, though both hold an
// "=". A line with nothing before its "=" is Other.
Line classify(std::string_view text) {
    std::string_view trimmed = trim(text);
    if (trimmed.empty())
        return {Line::Kind::Blank, {}, {}};
    if (trimmed.front() == ';' || trimmed.front() == '#')
        return {Line::Kind::Comment, {}, {}};
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
        return {Line::Kind::Section, trim(trimmed.substr(1, trimmed.size() - 2)), {}};
    size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        std::string_view name = trim(text.substr(0, equals));
        if (!name.empty())
            return {Line::Kind::Key, name, text.substr(equals + 1), equals + 1};
    }
    return {Line::Kind::Other, {}, {}};
}

bool quotePaired(std::string_view value) {
    // A lone quote character is both front and back of its text, so the size check keeps it from
    // counting as a pair.
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

std::string unquote(std::string_view value) {
    if (quotePaired(value))
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

// A value the reader would unquote is written inside one more pair, so it reads back as it was.
std::string quoteForReading(std::string_view value) {
    // For example "x" with its quotes is stored as ""x"", and unquote takes off just the outer
    // pair.
    if (quotePaired(value))
        return value.front() + std::string(value) + value.front();
    return std::string(value);
}

std::string readWholeFile(const std::filesystem::path& file, bool& exists) {
    auto failure = [&file](int error) {
        return SettingsError("não foi possível ler o arquivo de configurações " + file.string() +
                             ": " + std::strerror(error));
    };
    // Non-blocking, so that a FIFO in the file's place is seen and refused instead of waiting
    // for a writer that never comes.
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a missing file counts as an empty one. Any other error throws, so an unreadable
        // file is not mistaken for one without settings.
        if (errno == ENOENT) {
            exists = false;
            return {};
        }
        throw failure(errno);
    }
    exists = true;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw failure(errno);
    auto refuse = [&](const std::string& why) {
        return SettingsError("não foi possível ler o arquivo de configurações " + file.string() +
                             ": " + why);
    };
    if (!S_ISREG(info.st_mode))
        throw refuse("não é um arquivo comum (é uma pasta, um FIFO ou um dispositivo)");
    auto tooLarge = [&] {
        return refuse("tem mais de " + std::to_string(kMaximumSize / (1024 * 1024)) +
                      " MiB, grande demais para um arquivo de configurações");
    };
    // Turns down a large file before reading it; exactly 1 MiB still passes. The check inside the
    // loop repeats the limit on the bytes actually read.
    if (info.st_size > kMaximumSize)
        throw tooLarge();
    std::string contents;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw failure(errno);
        if (got == 0)
            break;
        contents.append(buffer, static_cast<size_t>(got));
        if (contents.size() > static_cast<size_t>(kMaximumSize)) // it grew while being read
            throw tooLarge();
    }
    return contents;
}

bool breaksLine(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::optional<int> parseDecimal(std::string_view text) {
    return platform::parseInt(text);
}

IniFile::IniFile(std::filesystem::path file) : path_(std::move(file)) {
    bool exists = false;
    std::string contents = readWholeFile(path_, exists);
    std::string_view rest = contents;
    // The mark is taken off before the lines are split, or a section on the first line would not
    // begin with "[" and would not be recognised. save() puts it back.
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        byteOrderMark_ = true;
        rest.remove_prefix(kByteOrderMark.size());
    }
    // One rule for line ends, here and in what set() accepts: LF, CR LF and a lone CR each end a
    // line, so no value read can hold a CR or LF (a value the writer would refuse).
    bool first = true;
    // Stays true for an empty file, so the first lines written to it end with a line end.
    endsWithLineEnd_ = true;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        lines_.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) {
            endsWithLineEnd_ = false;
            break;
        }
        // CR LF has to be taken as one end, or each such line would be followed by an empty one.
        const size_t endLength = rest.substr(end, 2) == "\r\n" ? 2 : 1;
        // The first line end found is used for the whole file when it is saved, and a lone CR is
        // saved as LF.
        if (first)
            lineEnd_ = endLength == 2 ? "\r\n" : "\n";
        first = false;
        rest.remove_prefix(end + endLength);
    }
}

std::vector<std::string> IniFile::layoutWarnings() const {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& text = lines_[i];
        Line line = classify(text);
        std::string_view written;
        if (line.kind == Line::Kind::Section) {
            std::string_view inside = trim(text);
            // Blanks outside the brackets do not count, only those inside: "[ Banco ]" is reported
            // and " [Banco]" is not.
            written = inside.substr(1, inside.size() - 2);
        } else if (line.kind == Line::Kind::Key) {
            // Everything before the "=", so blanks that indent the key are reported as well as
            // those that follow it.
            written = std::string_view(text).substr(0, line.valueStart - 1);
        } else {
            continue;
        }
        if (written == line.name)
            continue;
        // The name only: the line may hold a password.
        std::string what = line.kind == Line::Kind::Section ? "da seção" : "da chave";
        std::string warning = path_.string() + ", linha " + std::to_string(i + 1) + ": o nome " +
                              what + " \"" + std::string(line.name) +
                              "\" está escrito com espaços em volta";
        if (line.kind == Line::Kind::Key && !line.value.empty() &&
            (line.value.front() == ' ' || line.value.front() == '\t'))
            warning += "; o valor é lido com os espaços que seguem o \"=\"";
        warnings.push_back(warning + " (escreva " +
                           (line.kind == Line::Kind::Section ? "[" + std::string(line.name) + "]"
                                                             : std::string(line.name) + "=valor") +
                           ")");
    }
    return warnings;
}

// The first match wins. A section that appears twice is searched in both places, and keys above
// the first section are never found. The value is returned raw, with its quotes and leading
// blanks.
std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (const std::string& text : lines_) {
        Line line = classify(text);
        if (line.kind == Line::Kind::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.kind == Line::Kind::Key && sameName(line.name, key))
            return std::string(line.value);
    }
    return std::nullopt;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& def) const {
    std::optional<std::string> value = find(section, key);
    // A key that is present but empty gives an empty string, not the default.
    return value ? unquote(*value) : def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    std::string value = readString(section, key, "");
    // Only the first character counts: "1" and "10" are true, "true" is false, and so is " 1",
    // since blanks after the "=" belong to the value. A missing or empty value gives the default.
    return value.empty() ? def : value.front() == '1';
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    // The default also stands in for text that parseDecimal turns down.
    return parseDecimal(readString(section, key, "")).value_or(def);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Kept so that a failed save leaves the object showing the old value, not one that never
    // reached the file. set() needs no such care, as it changes lines_ only in its last step.
    std::vector<std::string> before = lines_;
    set(section, key, value);
    try {
        save();
    } catch (...) {
        lines_ = std::move(before);
        throw;
    }
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    std::string where = "[" + std::string(section) + "] " + std::string(key);
    // A section name must read back exactly as given: blanks around it would be trimmed, and
    // brackets or line breaks would change what the line means.
    if (trim(section).empty() || trim(section) != section || breaksLine(section) ||
        section.find_first_of("[]") != std::string_view::npos)
        throw SettingsError("nome de seção inválido no arquivo de configurações: " + where);
    // Lets the reader judge the key: "a=b" would come back as "a", and ";x" as a comment with no
    // name, so both are refused. The view returned points into a temporary string that lives until
    // the whole condition is evaluated.
    if (key.empty() || classify(std::string(key) + "=").name != key || breaksLine(key))
        throw SettingsError("nome de chave inválido no arquivo de configurações: " + where);
    // The part after the break would become a line of its own and could be read as another key or
    // section.
    if (breaksLine(value))
        throw SettingsError("o valor de " + where +
                            " tem uma quebra de linha e não pode ser gravado em " + path_.string());

    const std::string stored = quoteForReading(value);
    // The work is done on a copy, so an exception on the way leaves lines_ as it was.
    std::vector<std::string> lines = lines_;
    std::string keyLine = std::string(key) + "=" + stored;
    bool inSection = false;
    // Holds the place for a new key, and being set also tells that the section was found. With the
    // lines [A], x=1, blank, [B], a new key y for A moves it from 1 to 2, so y lands between x=1
    // and the blank line.
    std::optional<size_t> insertAt;
    bool written = false;
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        Line line = classify(lines[i]);
        if (line.kind == Line::Kind::Section) {
            // Any heading ends the search, even one of the same name. If the key stands only in
            // that later section, a new one is added to the first, which find() reaches earlier.
            if (insertAt)
                break; // the first section of that name has ended
            inSection = sameName(line.name, section);
            if (inSection)
                insertAt = i + 1;
        } else if (inSection && line.kind == Line::Kind::Key && sameName(line.name, key)) {
            // The name keeps its spelling and spacing; only the value changes.
            lines[i] = lines[i].substr(0, line.valueStart) + stored;
            written = true;
        } else if (inSection && (line.kind == Line::Kind::Key || line.kind == Line::Kind::Other)) {
            // New keys go after the section's last entry, not after the blank
            // lines and comments that lead into the next section.
            insertAt = i + 1;
        }
    }
    if (!written) {
        if (insertAt) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), keyLine);
        } else {
            // Sets a new section apart with one blank line, unless the file is empty or already
            // ends with a blank one.
            if (!lines.empty() && classify(lines.back()).kind != Line::Kind::Blank)
                lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(keyLine);
        }
    }
    lines_ = std::move(lines);
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    // Writes the two forms readBool tells apart by their first character.
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::save() const {
    std::string contents;
    if (byteOrderMark_)
        contents += kByteOrderMark;
    for (size_t i = 0; i < lines_.size(); ++i) {
        contents += lines_[i];
        // The last line gets a line end only if the file had one, so saving does not add one of
        // its own.
        if (i + 1 < lines_.size() || endsWithLineEnd_)
            contents += lineEnd_;
    }
    replaceFile(path_, contents);
}

} // namespace vardelo::settings
