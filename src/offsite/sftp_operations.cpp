#include "offsite/sftp_operations.h"

#include "offsite/ftp_error.h"

#include <memory>
#include <utility>

namespace vardelo::offsite::sftp {

namespace {

struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A path as libcurl's quote commands read it: in double quotes, '"' and '\' escaped.
std::string quoted(const std::string& path) {
    std::string text = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

// A name of the session's folder as the server's path: a relative folder is the home's.
std::string pathOf(const CurlTransfer& s, const std::string& name) {
    return s.folder + name;
}

// One quote command, run before a transfer that reads no folder; nothing when it was done,
// else why not. A stop, a stall or a connection that failed throw.
std::optional<std::string> quote(CurlTransfer& s, const std::string& line) {
    s.mustBeUsable();
    refuseLineBreaks(line);
    std::unique_ptr<curl_slist, ListCleanup> commands(curl_slist_append(nullptr, line.c_str()));
    if (!commands)
        throw FtpError("libcurl sem memória");
    const std::string folder = std::exchange(s.folder, std::string());
    const std::string home = s.url();
    s.folder = folder;
    s.prepare(home, true);
    curl_easy_setopt(s.easy(), CURLOPT_QUOTE, commands.get());
    const CURLcode result = s.perform();
    curl_easy_setopt(s.easy(), CURLOPT_QUOTE, nullptr);
    if (result == CURLE_OK)
        return std::nullopt;
    if (result == CURLE_QUOTE_ERROR && s.aborted == Abort::None)
        return s.reasonOf(result);
    throw FtpError(s.failureOf(result, commandName(line)));
}

// Whether `folder` can be listed; a listing over its cap still shows it is there.
bool folderExists(CurlTransfer& s, const std::string& folder) {
    const std::string saved = std::exchange(s.folder, folder);
    s.prepare(s.url(), false);
    s.folder = saved;
    s.listing.clear();
    s.listingOverflow = false;
    const CURLcode result = s.perform();
    s.listing.clear();
    if (result == CURLE_OK || s.listingOverflow)
        return true;
    if (s.aborted != Abort::None)
        throw FtpError(s.failureOf(result, "CWD"));
    return false;
}

} // namespace

void open(CurlTransfer& s) {
    s.folder.clear();
    s.prepare(s.url(), true);
    const CURLcode result = s.perform();
    if (result == CURLE_OK) {
        s.opened = true;
        return;
    }
    if (result == CURLE_LOGIN_DENIED && s.aborted == Abort::None)
        throw FtpError("Login recusado pelo servidor: " + s.reasonOf(result));
    throw FtpError("Falha ao conectar em " + s.endpoint.host + ":" +
                   std::to_string(s.endpoint.port) + ": " + s.failureOf(result, ""));
}

// The configured folder or nothing: each missing level is made in turn, and a level that can
// be neither listed nor made stops it.
void enterFolder(CurlTransfer& s, const std::string& folder, bool createMissing) {
    s.mustBeUsable();
    refuseLineBreaks(folder);
    if (folderExists(s, folder)) {
        s.folder = folder;
        return;
    }
    if (!createMissing)
        throw FtpError("Não foi possível entrar na pasta " + folder +
                       " no servidor: " + s.reasonOf(CURLE_REMOTE_FILE_NOT_FOUND));
    for (std::size_t end = folder.find('/', 1); end != std::string::npos;
         end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end + 1);
        if (folderExists(s, level))
            continue;
        if (const auto refusal = quote(s, "mkdir " + quoted(folder.substr(0, end))))
            throw FtpError("Não foi possível criar a pasta " + folder +
                           " no servidor: " + *refusal);
    }
    if (!folderExists(s, folder))
        throw FtpError("Não foi possível entrar na pasta " + folder + " no servidor");
    s.folder = folder;
}

// libcurl's "pwd" names the login's home; the session's folder is under it unless absolute.
std::string currentFolder(CurlTransfer& s) {
    if (quote(s, "pwd"))
        return {};
    const auto open = s.headerText.find('"');
    const auto close = s.headerText.rfind('"');
    if (open == std::string::npos || close <= open)
        return {};
    std::string folder = s.folder;
    if (!folder.starts_with('/')) {
        std::string home = s.headerText.substr(open + 1, close - open - 1);
        while (home.ends_with('/'))
            home.pop_back();
        folder = home + "/" + folder;
    }
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

std::optional<std::string> remove(CurlTransfer& s, const std::string& name) {
    return quote(s, "rm " + quoted(pathOf(s, name)));
}

// The size libcurl learns when it opens the file for reading, no byte of it read.
std::optional<long long> remoteSize(CurlTransfer& s, const std::string& name) {
    s.mustBeUsable();
    refuseLineBreaks(name);
    s.prepare(s.url(name), true);
    const CURLcode result = s.perform();
    if (result != CURLE_OK) {
        if (s.aborted != Abort::None)
            throw FtpError(s.failureOf(result, "SIZE"));
        return std::nullopt;
    }
    curl_off_t size = -1;
    if (curl_easy_getinfo(s.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK ||
        size < 0)
        return std::nullopt;
    return static_cast<long long>(size);
}

std::optional<std::string> rename(CurlTransfer& s, const std::string& from, const std::string& to) {
    if (auto refusal = quote(s, "rename " + quoted(pathOf(s, from)) + " " + quoted(pathOf(s, to))))
        return "rename recusado: " + *refusal;
    return std::nullopt;
}

std::string list(CurlTransfer& s) {
    s.mustBeUsable();
    s.prepare(s.url(), false);
    s.listing.clear();
    s.listingOverflow = false;
    const CURLcode result = s.perform();
    if (result == CURLE_OK) {
        // The folder's own "." and "..", which no FTP listing shows, are not entries of it.
        std::string listing;
        std::size_t begin = 0;
        while (begin < s.listing.size()) {
            auto end = s.listing.find('\n', begin);
            end = end == std::string::npos ? s.listing.size() : end + 1;
            std::string_view line(s.listing.data() + begin, end - begin);
            std::string_view bare = line;
            while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
                bare.remove_suffix(1);
            if (!bare.ends_with(" .") && !bare.ends_with(" .."))
                listing += line;
            begin = end;
        }
        s.listing.clear();
        return listing;
    }
    if (s.listingOverflow)
        throw FtpError("LIST: listagem com mais de " + std::to_string(s.bounds.listingCap) +
                       " bytes");
    throw FtpError(s.failureOf(result, "LIST"));
}

} // namespace vardelo::offsite::sftp
