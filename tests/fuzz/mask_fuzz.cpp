// fuzz-link: vardelo_platform
// Secret masking: fields text, secret, secret, name (NUL-separated). It always ends; without a
// name, no secret of four characters or more (and free of "*") is left in the text.
#include "fuzz_support.h"
#include "platform/secret_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> f = vardelo::fuzz::fields(vardelo::fuzz::bytes(data, size), 4);
    const std::string& text = f[0];
    const std::vector<std::string> secrets{f[1], f[2]};
    const std::vector<std::string> names{f[3]};
    const std::string masked = vardelo::platform::maskSecrets(text, secrets, names);
    const std::string plain = vardelo::platform::maskSecrets(text, secrets);
    // Every mask stands for at least four characters.
    FUZZ_CHECK(masked.size() <= text.size() && plain.size() <= text.size());
    for (const std::string& secret : secrets)
        if (vardelo::fuzz::characters(secret) >= vardelo::platform::kShortestMaskedSecret &&
            secret.find('*') == std::string::npos)
            FUZZ_CHECK(plain.find(secret) == std::string::npos);
    if (names[0].empty())
        FUZZ_CHECK(masked == plain);
    return 0;
}
