#include "engine/Url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/Log.h"

extern char** environ;

namespace eng {

namespace {

void StartXdgOpen(const std::string& url) {
    // A leading '-' would reach xdg-open as an option rather than a link.
    if (url.empty() || url.front() == '-') {
        Log::Line("Cannot open link: not a link");
        return;
    }
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::Warn(std::string("Cannot open link: xdg-open did not start (") + std::strerror(rc) +
                  ")");
        return;
    }
    // Reaped off the main thread so that no frame waits for the opener to finish.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

void OpenLinkOnPlatform(const std::string& url) {
    StartXdgOpen(url);
}

}  // namespace eng
