/*
 * Feeds the file to one OpenSSL digest context in blocks of 1 MiB, so memory use stays the same
 * however long the file is, and turns the finished digest into hex text.
 */
#include "offsite/file_hash.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace vardelo::offsite {

std::string sha256OfFile(const std::filesystem::path& file) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd.get(), block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0) {
            // A signal can interrupt the read before it has taken any bytes; the file position has
            // not moved, so the same block is asked for again.
            if (errno == EINTR)
                continue;
            return {};
        }
        EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x4f gives "4", then "f".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace vardelo::offsite
