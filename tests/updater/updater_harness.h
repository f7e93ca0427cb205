// Runs a private copy of the built updater in a temporary tree, as the board would run it:
// base/<program dir>/{kvr-lyvant-updater, kvr-lyvant-app}, the stick behind the pmount stub.
#pragma once

#include "testutil.h"

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvr_test {

namespace fs = std::filesystem;
using argv = std::vector<std::string>;

struct updater_run {
    int status = -1;                     // the updater's exit status; -1 when it did not exit normally
    bool timed_out = false;              // still running at the bound: killed with its process group
    std::string out;                     // its standard output and error
    std::vector<argv> calls;             // the recording stubs' log
    std::vector<long long> app_starts;   // one entry per start of the application: nanoseconds, wall clock
    std::string script_log;              // what install scripts wrote to $KVR_TEST_SCRIPT_LOG

    // Lines of the updater's log with this level and text, "[updater,<level>] <text>".
    int count(const std::string& level, const std::string& text) const;
    bool logged(const std::string& level, const std::string& text) const { return count(level, text) > 0; }
    bool out_has(const std::string& piece) const { return out.find(piece) != std::string::npos; }
    int calls_of(const argv& call) const;
};

// After every pmount the stick is unmounted again: a pumount of the device follows the last one.
void expect_stick_left_unmounted(const updater_run& run, const fs::path& device);

// Contents of a tree: relative path -> "dir", "file:<bytes>", "large file:<size and digest>"
// (over 64 KiB) or "link:<target>"; links not followed.
std::map<std::string, std::string> snapshot(const fs::path& root);
// The same with each entry's modification time (of the link itself for links), the root's included.
std::map<std::string, std::string> snapshot_with_times(const fs::path& root);

struct archive_entry {
    enum kind_t { file, executable, symlink };
    std::string name;
    std::string content;  // a link's target for symlink
    kind_t kind = file;
};

class updater_tree {
public:
    // The program directory is base/<program_dir_name>; the settings directory holds two files.
    explicit updater_tree(const std::string& program_dir_name = "prog");

    const fs::path& base() const { return base_; }
    const fs::path& program() const { return program_; }
    fs::path settings() const { return base_ / "kvr-lyvant-settings"; }
    const fs::path& stick() const { return stick_; }  // what pmount "mounts"
    fs::path mount_point() const { return dir_ / "media" / "kvr-lyvant-stick"; }
    fs::path device() const { return dir_ / "dev" / "sda1"; }
    const fs::path& work() const { return work_; }  // the updater's current directory unless set_cwd
    fs::path updater() const { return program_ / "kvr-lyvant-updater"; }
    fs::path app() const { return program_ / "kvr-lyvant-app"; }

    // The application's exit per start: "<status>", "kill-shell" (kills the shell that
    // started it); after the last step it exits 15.
    void app_plan(const std::vector<std::string>& steps);
    // A zip archive on the stick built from these entries, encrypted when a password is given.
    void stick_archive(const std::string& name, const std::vector<archive_entry>& entries,
                       const std::string& password = "");
    // The standard install script: logs its directory and its standard input.
    static archive_entry logging_script();

    // Unpacking through the real unzip (before the stubs on PATH) instead of its recording stub.
    void use_real_unzip();
    // The updater's current directory for the next runs (work() by default).
    void set_cwd(const fs::path& dir) { cwd_ = dir; }
    // A directory searched before the stubs.
    void prepend_path(const fs::path& dir) { path_front_.push_back(dir); }
    void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
    void unset_env(const std::string& name) { env_[name].reset(); }

    // The updater's standard input: a file with a typed line (the default), a pipe the
    // test holds open and never writes to, or a pseudo-terminal that is also its
    // controlling terminal and never types.
    enum class console { file, silent_pipe, silent_terminal };
    void set_console(console c) { console_ = c; }
    // Files the updater and its children write stop growing at this size: a longer
    // write fails (EFBIG, no signal), as it would on a full disk.
    void limit_file_size(rlim_t bytes) { file_size_limit_ = bytes; }
    // A run still going after this long is ended (updater_run::timed_out).
    void set_bound(std::chrono::seconds bound) { bound_ = bound; }

    // Runs the updater to its end. argv0 defaults to its absolute path; cwd is work().
    // while_running, when given, sees the output so far until the updater ends.
    updater_run run(const std::string& argv0 = "", const std::function<void(const std::string&)>& while_running = {});

private:
    temp_dir tmp_;
    fs::path dir_, base_, program_, stick_, work_;
    std::map<std::string, std::optional<std::string>> env_;
    std::vector<fs::path> path_front_;
    fs::path cwd_;
    int archives_ = 0;
    console console_ = console::file;
    rlim_t file_size_limit_ = RLIM_INFINITY;
    std::chrono::seconds bound_{120};
};

}  // namespace kvr_test
