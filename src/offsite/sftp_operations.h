#pragma once

// Internal to RemoteSession: its operations over SFTP, where libcurl's quote commands ("mkdir",
// "rm", "rename", "pwd") stand in for FTP's and the folder is part of every path.

#include "offsite/curl_transfer.h"

#include <optional>
#include <string>

namespace vardelo::offsite::sftp {

void open(CurlTransfer& s);
void enterFolder(CurlTransfer& s, const std::string& folder, bool createMissing);
std::string currentFolder(CurlTransfer& s);
std::optional<std::string> remove(CurlTransfer& s, const std::string& name);
std::optional<long long> remoteSize(CurlTransfer& s, const std::string& name);
std::optional<std::string> rename(CurlTransfer& s, const std::string& from, const std::string& to);
// The folder's entries in the `ls -l` form.
std::string list(CurlTransfer& s);

} // namespace vardelo::offsite::sftp
