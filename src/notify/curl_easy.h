#pragma once

#include <chrono>
#include <curl/curl.h>
#include <string>

namespace vardelo::notify {

// One libcurl transfer, freed with its owner. Every transfer has one deadline for all of it
// (name lookup, connect, each read and write, the whole exchange), so a peer that answers a
// byte at a time cannot hold a run longer than that.
class CurlEasy {
public:
    explicit CurlEasy(std::chrono::milliseconds prazo);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return curl_; }
    // Performs the transfer; throws NotifyError with the reason when it failed. With
    // detalhado, libcurl's own account (which may name the host) is preferred to its plain
    // error text.
    void executa(bool detalhado);

private:
    CURL* curl_;
    std::chrono::milliseconds prazo_;
    char erro_[CURL_ERROR_SIZE] = {};
};

} // namespace vardelo::notify
