/*
 * Opens a client library with dlopen and hands back either its handle or the loader's reason as
 * text.
 */
#include "platform/client_library.h"

#include <mutex>

namespace vardelo::platform {

ClientLibrary loadClientLibrary(const std::filesystem::path& programFolder,
                                const std::string& name) {
    static std::mutex guard;
    std::lock_guard lock(guard);
    // A name without a slash leaves the search to the loader; a path is opened as it stands.
    std::string candidate = name;
    if (!programFolder.empty()) {
        // With the error code, a folder that cannot be examined counts as having no copy instead
        // of throwing.
        std::error_code ignored;
        if (std::filesystem::exists(programFolder / name, ignored))
            candidate = (programFolder / name).string();
    }
    ClientLibrary loaded;
    if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        loaded.handle = handle;
        loaded.file = candidate;
        return loaded;
    }
    const char* reason = ::dlerror();
    loaded.error = reason ? reason : candidate + ": a biblioteca não pôde ser carregada";
    return loaded;
}

} // namespace vardelo::platform
