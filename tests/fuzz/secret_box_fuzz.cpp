// fuzz-link: vardelo_platform
// Opening a stored password: any stored text opens to a password or to an error, never both
// and never a crash (a bare "vbk1:" once handed libsodium a null buffer); and any password
// protected opens back to itself.
#include "fuzz_support.h"
#include "platform/secret_box.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vardelo::platform::SecretBox box(vardelo::fuzz::scratchFolder() / "chave" / "key");
    const std::string_view stored = vardelo::fuzz::bytes(data, size);
    const vardelo::platform::SecretBox::Opened opened = box.open(stored);
    FUZZ_CHECK(opened.ok() || opened.plain.empty());
    if (!vardelo::platform::SecretBox::isProtected(stored))
        FUZZ_CHECK(opened.ok() && opened.plain == stored);
    const std::string sealed = box.protect(stored);
    FUZZ_CHECK(vardelo::platform::SecretBox::isProtected(sealed));
    const vardelo::platform::SecretBox::Opened back = box.open(sealed);
    FUZZ_CHECK(back.ok() && back.plain == stored);
    return 0;
}
