#pragma once

#include "platform/child_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vardelo::testing {

// The loopback SMTP and HTTP servers of tests/notify/notice_servers.py, owned by the test:
// started on free ports, stopped (by its process id) when this goes.
class NoticeServers {
public:
    explicit NoticeServers(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        platform::ChildProcessRequest request;
        request.program = "/usr/bin/python3";
        request.arguments = {script().string(), folder_.string()};
        request.standardError = folder_ / "servers.log";
        request.stopGrace = std::chrono::milliseconds(2000);
        server_ = std::jthread([request, this](std::stop_token stop) mutable {
            request.stop = stop;
            platform::runChildProcess(request);
            ended_ = true;
        });
        // Waits for the servers to answer (a minute at most, for a loaded machine), not for
        // time to pass; a script that ended without them is not waited for.
        for (int i = 0; i < 1200 && !ended_ && !std::filesystem::exists(folder_ / "ports"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream ports(folder_ / "ports");
        ports >> smtpPort >> httpPort;
        std::string name;
        for (int port = 0; ports >> name >> port;)
            misbehaving_[name] = port;
    }

    bool ready() const { return smtpPort > 0 && httpPort > 0; }

    // The texts of what arrived, in order: "mail" (headers and decoded body), "mail" with
    // extension ".raw" (the message as sent), "web" (path, content type, body).
    std::vector<std::string> received(const std::string& prefix,
                                      const std::string& extension) const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with(prefix) &&
                entry.path().extension() == extension)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> texts;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
        }
        return texts;
    }

    // The port of a misbehaving SMTP server ("smtp-gotejando", "smtp-interrompido",
    // "smtp-sem-fim"); 0 when there is none of that name.
    int port(const std::string& name) const {
        const auto it = misbehaving_.find(name);
        return it == misbehaving_.end() ? 0 : it->second;
    }

    int smtpPort = 0;
    int httpPort = 0;

private:
    static std::filesystem::path script() {
        return std::filesystem::path(__FILE__).parent_path().parent_path() / "notify" /
               "notice_servers.py";
    }

    std::filesystem::path folder_;
    std::map<std::string, int> misbehaving_;
    std::atomic<bool> ended_{false}; // before the thread that sets it
    std::jthread server_;
};

} // namespace vardelo::testing
