/*
 * Encrypts passwords for storage as text and opens them again, with libsodium's secretbox and a
 * random key kept in a file. Both protect() and open() get the key through readKey(), which starts
 * libsodium, may create the file and then has readCheckedKey() verify it. Only protect() may
 * create a key. Failures to get the key are thrown as SecretError, which open() turns into an
 * error text in its result.
 */
#include "platform/secret_box.h"

#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vardelo::platform {

namespace {

// Stored values are recognised by this prefix alone: with another one, values already saved would
// be taken for plain passwords.
constexpr std::string_view kMarker = "vbk1:";

void ensureSodium() {
    // sodium_init returns 1 when the library is already initialised, so calling this before each
    // use is fine; only a negative result is a failure.
    if (sodium_init() < 0)
        throw SecretError("libsodium não pôde ser iniciada");
}

std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

std::string readCheckedKey(const std::filesystem::path& path) {
    // The checks below use fstat on this descriptor, not the path, so the file checked is the very
    // file read. O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throw SecretError(systemError("não foi possível abrir o arquivo de chave", path));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw SecretError(systemError("não foi possível ler o arquivo de chave", path));
    if (!S_ISREG(info.st_mode))
        throw SecretError("o arquivo de chave " + path.string() + " não é um arquivo comum");
    if (info.st_uid != ::geteuid())
        throw SecretError("o arquivo de chave " + path.string() + " pertence a outro usuário");
    // Any permission bit for group or others refuses the key: 0644 leaves 0044 after the mask and
    // is refused, 0600 leaves 0 and passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw SecretError("o arquivo de chave " + path.string() +
                          " pode ser lido por outros usuários (use chmod 600)");
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    ssize_t got = ::read(fd.get(), key.data(), key.size());
    char extra;
    // The second read must find the end of the file, so a longer file is refused instead of being
    // cut to its first bytes.
    if (got != static_cast<ssize_t>(key.size()) || ::read(fd.get(), &extra, 1) != 0)
        throw SecretError("o arquivo de chave " + path.string() + " não tem 32 bytes");
    return key;
}

// The key appears under its final name only once it is whole: it is written to
// a private temporary file and linked into place, which fails if another
// process got there first (then that process's key is used).
void createKey(const std::filesystem::path& path) {
    std::error_code ec;
    // The error is not looked at here: if the folder is still missing, creating the temporary file
    // in it fails and reports the problem.
    std::filesystem::create_directories(path.parent_path(), ec);
    ::chmod(path.parent_path().c_str(), 0700);
    std::string temp = path.string() + ".new-XXXXXX";
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    // Drops the six X's, which the loop replaces with random letters and digits: a byte of 255
    // gives 255 % 36 = 3, the letter d.
    temp.resize(temp.size() - 6);
    for (int i = 0; i < 6; ++i)
        temp += "abcdefghijklmnopqrstuvwxyz0123456789"[random[i] % 36];
    UniqueFd fd = createNewFile(temp);
    if (fd.get() < 0)
        throw SecretError(systemError("não foi possível criar o arquivo de chave", path));
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    // fsync comes before the link, so the key's bytes are flushed to disk before the final name
    // exists.
    bool written = ::write(fd.get(), key, sizeof key) == static_cast<ssize_t>(sizeof key) &&
                   ::fsync(fd.get()) == 0;
    sodium_memzero(key, sizeof key);
    if (!written) {
        ::unlink(temp.c_str());
        throw SecretError(systemError("não foi possível gravar o arquivo de chave", path));
    }
    // link, unlike rename, never replaces an existing file, so a key already in use cannot be
    // overwritten and the values sealed with it lost.
    int linked = ::link(temp.c_str(), path.c_str());
    int linkError = errno;
    ::unlink(temp.c_str());
    // EEXIST counts as success: readKey goes on to read the key that is there. For other errors
    // errno is put back, since unlink may have changed it and systemError reads it.
    if (linked != 0 && linkError != EEXIST) {
        errno = linkError;
        throw SecretError(systemError("não foi possível criar o arquivo de chave", path));
    }
}

} // namespace

SecretBox::SecretBox(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

// A relative folder would put the key wherever the program happens to be started (a service's
// working folder, a shared folder): it is no place for a key, so it counts as unset.
std::filesystem::path SecretBox::defaultKeyFile() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::filesystem::path(home) / ".config";
    else
        return {};
    return base / "vardelo-backup" / "key";
}

bool SecretBox::isProtected(std::string_view stored) {
    // substr cuts the count to what is there, so a value shorter than the marker simply compares
    // unequal.
    return stored.substr(0, kMarker.size()) == kMarker;
}

std::string SecretBox::readKey(bool createWhenMissing) const {
    if (keyFile_.empty())
        throw SecretError("não há pasta para a chave das senhas: defina a variável de ambiente "
                          "HOME (ou XDG_CONFIG_HOME) com o caminho absoluto da pasta do usuário");
    ensureSodium();
    // Only a missing file leads to a new key. Any other access error goes on to readCheckedKey,
    // whose open reports it.
    if (createWhenMissing && ::access(keyFile_.c_str(), F_OK) != 0 && errno == ENOENT)
        createKey(keyFile_);
    return readCheckedKey(keyFile_);
}

std::string SecretBox::protect(std::string_view plain) const {
    std::string key = readKey(true);
    // Laid out as nonce (24 bytes), authentication tag (16), then the encrypted text as long as
    // the password. A 3-byte password takes 43 bytes.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce for each call: the same key and nonce must never seal two messages. It is not
    // secret and is stored in front of the box for open() to use.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.data()));
    sodium_memzero(key.data(), key.size());

    std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing NUL, which is cut off here: 43 sealed bytes need 61
    // characters of buffer and leave 60 of text.
    text.resize(std::strlen(text.c_str()));
    return std::string(kMarker) + text;
}

SecretBox::Opened SecretBox::open(std::string_view stored) const {
    if (!isProtected(stored))
        return {std::string(stored), {}};
    std::string_view encoded = stored.substr(kMarker.size());
    // Nothing to decode: libsodium must not be handed an empty (null) buffer.
    if (encoded.empty())
        return {{}, "senha protegida danificada: nada depois de \"" + std::string(kMarker) + "\""};
    std::string key;
    try {
        // No key is created here: a new one could not open a value sealed with another, and would
        // hide that the key file is missing.
        key = readKey(false);
    } catch (const SecretError& e) {
        return {{}, std::string("senha protegida não pôde ser aberta: ") + e.what()};
    }
    // Base64 text is never shorter than the bytes it stands for, so its own length is room enough.
    std::vector<unsigned char> sealed(encoded.size());
    size_t length = 0;
    // With no characters to ignore and no end pointer, libsodium fails on any stray character,
    // trailing ones included.
    bool decoded =
        sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0;
    Opened result;
    // The length check also keeps the subtractions below from wrapping around. Exactly 40 bytes is
    // valid and stands for an empty password.
    if (!decoded || length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        result.error = "senha protegida danificada";
    } else {
        const unsigned char* nonce = sealed.data();
        const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
        size_t boxLength = length - crypto_secretbox_NONCEBYTES;
        std::string plain(boxLength - crypto_secretbox_MACBYTES, '\0');
        // The tag is verified before anything is decrypted, so a wrong key or a changed byte gives
        // an error, never a garbled password.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box,
                                       boxLength, nonce,
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0)
            result.plain = std::move(plain);
        else
            result.error = "senha protegida com outra chave (outro usuário ou outra máquina): " +
                           keyFile_.string();
    }
    // Both branches store their outcome in result instead of returning, so the key is wiped either
    // way.
    sodium_memzero(key.data(), key.size());
    return result;
}

} // namespace vardelo::platform
