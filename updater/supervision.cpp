// Supervision of the application: start it, wait, and restart, reboot or end by its exit status.
#include "supervision.h"

#include "linux_helper.h"
#include "updater_settings.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Exit statuses the application uses to steer the updater: 14 asks for a reboot, 15 ends
// supervision.
constexpr int status_reboot = 14;
constexpr int status_end_updater = 15;

void pause_between_starts() {
    const auto pause = updater_settings::restart_pause();
    // Splits the millisecond pause into seconds and nanoseconds, e.g. 2500 ms gives 2 s and
    // 500000000 ns.
    timespec left{static_cast<time_t>(pause.count() / 1000), static_cast<long>(pause.count() % 1000) * 1000000L};
    // On a signal, nanosleep writes the time still left back into left, so the loop sleeps only
    // the remainder.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

}  // namespace

std::string shell_quoted(std::string_view path) {
    std::string quoted = "'";
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it, so the shell
    // sees one word with no expansion.
    for (char c : path) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

int supervise_application(const std::filesystem::path& program_dir) {
    const std::string app = (program_dir / exe_to_start).string();
    const std::string command = shell_quoted(app);
    int retry = 0;
    for (;;) {
        spdlog::info("Starting '{}', retry={}", app, retry);
        std::fflush(stdout);
        const int status = std::system(command.c_str());
        // Saved before logging can overwrite errno.
        const int err = errno;
        std::fflush(stdout);
        // Low seven bits set: the shell died by a signal, or no shell started (-1).
        if ((status & 0x7f) != 0) {
            spdlog::error("Failed with errno={}", err);
        } else {
            // The exit code sits in bits 8 to 15 of the wait status, e.g. 0x0F00 gives 15.
            const int code = (status >> 8) & 0xff;
            spdlog::info("'{}' returned {}", app, code);
            std::fflush(stdout);
            if (code == status_reboot) {
                spdlog::info("__sudo reboot__");
                linux::exec_system("sudo reboot");
            } else if (code == status_end_updater) {
                spdlog::info("Started program wants us to exit");
                return 0;
            }
        }
        // retry grows after every run that does not end with 15, successful or not, so from the
        // fourth such run on each one also reboots.
        if (retry > 2) {
            spdlog::error("Failed twice to start the app, rebooting.");
            std::fflush(stdout);
            std::system("sudo reboot");
            std::fflush(stdout);
        }
        ++retry;
        pause_between_starts();
    }
}
