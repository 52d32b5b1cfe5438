#pragma once

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <string_view>

namespace vardelo::platform {

// A database client library opened at run time. Client libraries start threads of their own
// and do not all survive being unloaded, so one stays loaded for the life of the process once it
// has been opened.
struct ClientLibrary {
    void* handle = nullptr;
    std::string file;  // what was opened
    std::string error; // why nothing was, when handle is null
};

// A copy of name in programFolder is the one the user put there on purpose: it is used alone,
// and a broken one is reported rather than passed over. Otherwise the system's search finds it.
ClientLibrary loadClientLibrary(const std::filesystem::path& programFolder,
                                const std::string& name);

// The entry point, or null with "<who>: função <name> não encontrada" in missing (the first
// one missing only).
template <typename Function>
Function clientSymbol(const ClientLibrary& library, const char* name, std::string& missing,
                      std::string_view who) {
    void* address = ::dlsym(library.handle, name);
    if (!address && missing.empty())
        missing = std::string(who) + ": função " + name + " não encontrada";
    return reinterpret_cast<Function>(address);
}

} // namespace vardelo::platform
