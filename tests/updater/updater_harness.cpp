// The updater test harness: see updater_harness.h.
#include "updater_harness.h"

#include "linux_helper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>

// The test's own environment, copied as the base of the updater's environment in run.
extern char** environ;

namespace kvr_test {

namespace {

// Appends the start time in nanoseconds to the start log, then takes and deletes the first plan
// line; an empty line (plan used up) exits 15, and kill-shell kills the parent only when that
// parent is a process named sh.
const char* const app_script = R"sh(#!/bin/sh
# Test application: notes each start, then ends as the next step of its plan says.
date +%s%N >> "$KVR_TEST_APP_LOG"
step=$(head -n 1 "$KVR_TEST_APP_PLAN")
sed -i 1d "$KVR_TEST_APP_PLAN"
case "$step" in
  '') exit 15 ;;
  kill-shell) [ "$(cat /proc/$PPID/comm)" = sh ] && kill -KILL "$PPID"; exit 0 ;;
  *) exit "$step" ;;
esac
)sh";

void make_executable(const fs::path& p) {
    // Replace sets exactly rwx for the owner and r-x for the group; all other bits, those for
    // others included, are cleared.
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    // A trailing newline gives no empty last line, and empty text gives no lines.
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

// Each stub log line is one call with its arguments separated by tabs, e.g. "pumount\t/t/dev/sda1"
// becomes {"pumount", "/t/dev/sda1"}; a line with no tab gives a one-element argv.
std::vector<argv> parse_calls(const std::string& log) {
    std::vector<argv> calls;
    for (const std::string& line : lines_of(log)) {
        argv call;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // When no tab is left, tab is npos and substr takes the rest of the line.
            call.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        calls.push_back(call);
    }
    return calls;
}

// The first unzip on PATH that is not the recording stub.
fs::path real_unzip() {
    const char* stubs = std::getenv("KVR_STUB_DIR");
    std::stringstream ss(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(ss, dir, ':');) {
        // Empty PATH entries and the stub directory are skipped; the first executable unzip found
        // wins, and an empty path means none was found.
        if (dir.empty() || (stubs && fs::path(dir) == fs::path(stubs))) continue;
        const fs::path candidate = fs::path(dir) / "unzip";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

int updater_run::count(const std::string& level, const std::string& text) const {
    // Only whole lines equal to this text count; a line with anything more does not.
    const std::string wanted = "[updater," + level + "] " + text;
    int n = 0;
    for (const std::string& line : lines_of(out)) n += line == wanted;
    return n;
}

int updater_run::calls_of(const argv& call) const {
    int n = 0;
    for (const argv& c : calls) n += c == call;
    return n;
}

void expect_stick_left_unmounted(const updater_run& run, const fs::path& device) {
    // calls.size() marks "no pmount seen"; without any pmount there is nothing to check.
    std::size_t last_mount = run.calls.size();
    for (std::size_t i = 0; i < run.calls.size(); ++i)
        if (!run.calls[i].empty() && run.calls[i][0] == "pmount") last_mount = i;
    if (last_mount == run.calls.size()) return;
    bool unmounted = false;
    // E.g. {pmount, pumount dev, pmount} leaves nothing after the last pmount at index 2, so the
    // check fails.
    for (std::size_t i = last_mount + 1; i < run.calls.size(); ++i) unmounted |= run.calls[i] == argv{"pumount", device.string()};
    EXPECT_TRUE(unmounted) << "the stick stays mounted after the last pmount";
}

namespace {

// Larger files (the updater's own program) are kept as their size and a digest:
// copying megabytes into strings is slow under the sanitizers, and the digest
// still tells any change.
constexpr std::uintmax_t whole_file_limit = 64 * 1024;

std::string digest(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::size_t hash = 0;
    std::uintmax_t size = 0;
    char chunk[1 << 16];
    // The condition also takes the last partial chunk, where read fails but gcount is still above
    // zero.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const std::string_view part(chunk, static_cast<std::size_t>(in.gcount()));
        // Chunk hashes are combined in order; std::hash is not portable, so digests are only
        // compared within one build of the tests.
        hash = hash * 1000003u ^ std::hash<std::string_view>{}(part);
        size += part.size();
    }
    return std::to_string(size) + " bytes, " + std::to_string(hash);
}

}  // namespace

// Entries are keyed by relative path in a sorted map, so two snapshots compare with ==; directory
// links are not descended into.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test comes first, since is_directory and file_size would look through a link to
        // its target.
        if (it->is_symlink())
            tree[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[rel] = "dir";
        else if (it->file_size() > whole_file_limit)
            tree[rel] = "large file:" + digest(it->path());
        else
            tree[rel] = "file:" + read_file(it->path());
    }
    return tree;
}

std::map<std::string, std::string> snapshot_with_times(const fs::path& root) {
    auto with_time = [](const fs::path& p) {
        struct stat st {};
        // lstat reads the link's own time; an entry that is gone by now gets "(no mtime)" instead
        // of failing.
        if (::lstat(p.c_str(), &st) != 0) return std::string(" (no mtime)");
        return " mtime " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    };
    std::map<std::string, std::string> tree = snapshot(root);
    for (auto& [rel, what] : tree) what += with_time(root / rel);
    // The iterator never yields the root itself, so its time is added under ".".
    tree["."] = "dir" + with_time(root);
    return tree;
}

// Members are initialised in declaration order, tmp_ first, so dir_ and the paths built from it,
// then cwd_ from work_, are ready in turn.
updater_tree::updater_tree(const std::string& program_dir_name)
    : dir_(tmp_.path()), base_(dir_ / "base"), program_(base_ / program_dir_name), stick_(dir_ / "stick"),
      work_(dir_ / "work"), cwd_(work_) {
    for (const fs::path& d : {program_, settings(), stick_, work_, dir_ / "dev"}) fs::create_directories(d);
    fs::copy_file(KVR_UPDATER_EXE, updater());
    make_executable(updater());
    write_file(app(), app_script);
    make_executable(app());
    write_file(settings() / "crosshair_settings.txt", "{\"x\": 12}\n");
    write_file(settings() / "async-primary-plane-update.txt", "1");
    write_file(device(), "");
    write_file(dir_ / "stdin.txt", "typed on the console\n");
    app_plan({});
    env_["KVR_STUB_LOG"] = (dir_ / "stub.log").string();
    env_["KVR_UPDATER_STICK_DEVICE"] = device().string();
    env_["KVR_UPDATER_STICK_MOUNT"] = mount_point().string();
    // A 1 ms pause keeps restart tests fast; the timing test unsets it.
    env_["KVR_UPDATER_RESTART_PAUSE_MS"] = "1";
    env_["KVR_STUB_PMOUNT_FIXTURE"] = stick_.string();
    env_["KVR_STUB_PMOUNT_MEDIA"] = (dir_ / "media").string();
    env_["KVR_TEST_APP_PLAN"] = (dir_ / "app-plan").string();
    env_["KVR_TEST_APP_LOG"] = (dir_ / "app-starts").string();
    env_["KVR_TEST_SCRIPT_LOG"] = (dir_ / "script-log").string();
}

// One step per line, read and removed by the app script; an empty plan makes the first start exit
// 15.
void updater_tree::app_plan(const std::vector<std::string>& steps) {
    std::string plan;
    for (const std::string& s : steps) plan += s + "\n";
    write_file(dir_ / "app-plan", plan);
}

archive_entry updater_tree::logging_script() {
    return {"install-update.sh",
            "#!/bin/sh\n{ echo \"ran $(dirname \"$0\")\"; echo \"stdin=$(cat)\"; } >> \"$KVR_TEST_SCRIPT_LOG\"\n",
            archive_entry::executable};
}

void updater_tree::stick_archive(const std::string& name, const std::vector<archive_entry>& entries,
                                 const std::string& password) {
    // Each archive gets its own numbered source directory, the first being archive-1, so repeated
    // calls never mix entries.
    const fs::path src = dir_ / ("archive-" + std::to_string(++archives_));
    fs::create_directories(src);
    for (const archive_entry& e : entries) {
        const fs::path p = src / e.name;
        fs::create_directories(p.parent_path());
        if (e.kind == archive_entry::symlink) {
            fs::create_symlink(e.content, p);
            continue;
        }
        write_file(p, e.content);
        if (e.kind == archive_entry::executable) make_executable(p);
    }
    // zip reads its arguments as patterns: build under a plain name, then rename.
    const fs::path zip = dir_ / ("archive-" + std::to_string(archives_) + ".zip");
    // Paths and password travel as positional parameters, not in the script text; -P is added only
    // when the password is not empty, and -y stores links as links.
    const auto r = linux::exec_command({"sh", "-c", "cd \"$1\" && exec zip -q -r -y ${3:+-P \"$3\"} \"$2\" .", "sh",
                                        src.string(), zip.string(), password});
    // On failure ASSERT_TRUE returns from this function before the rename.
    ASSERT_TRUE(r.success && r.code == 0) << "zip failed for " << name;
    fs::rename(zip, stick_ / name);
}

void updater_tree::use_real_unzip() {
    const fs::path unzip = real_unzip();
    ASSERT_FALSE(unzip.empty()) << "no unzip installed (scripts/install-deps installs it)";
    const fs::path bin = dir_ / "real-unzip";
    fs::create_directories(bin);
    // The full-disk stand-in (limit_file_size) needs SIGXFSZ ignored in unzip, as the console
    // leaves it; qemu-user does not keep an ignored signal across the updater's exec.
    write_file(bin / "unzip", "#!/bin/sh\ntrap '' XFSZ\nexec '" + unzip.string() + "' \"$@\"\n");
    make_executable(bin / "unzip");
    prepend_path(bin);
}

updater_run updater_tree::run(const std::string& argv0, const std::function<void(const std::string&)>& while_running) {
    // Clearing the three logs makes the result report only this run.
    write_file(dir_ / "stub.log", "");
    write_file(dir_ / "app-starts", "");
    write_file(dir_ / "script-log", "");

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::size_t eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Entries left empty by unset_env remove the variable; all others override the inherited
    // value.
    for (const auto& [name, value] : env_) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::string path;
    // Directories come in the order they were added, ahead of the inherited PATH and so ahead of
    // the stubs.
    for (const fs::path& d : path_front_) path += d.string() + ":";
    env["PATH"] = path + env["PATH"];
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp and args point into strings that must live until execve; all of it is built before
    // fork, since the child may not allocate.
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    program_launch launch = program_command(updater(), argv0);
    std::vector<char*> args;
    for (std::string& a : launch.argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string exe = launch.file;
    const fs::path out_path = dir_ / "out.txt";
    const std::string in_path = (dir_ / "stdin.txt").string();
    const std::string cwd = cwd_.string();

    // The console: the test keeps its end (pipe writer or terminal master) open and silent.
    int keep_open = -1, pipe_in = -1;
    char terminal[128] = "";
    if (console_ == console::silent_pipe) {
        int p[2];
        // O_CLOEXEC keeps the test's ends out of the updater; dup2 onto 0 gives a copy without
        // that flag, so stdin survives exec.
        if (::pipe2(p, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed";
        pipe_in = p[0];
        keep_open = p[1];
    } else if (console_ == console::silent_terminal) {
        // O_NOCTTY stops the test from taking the terminal; a non-empty terminal name tells the
        // child to use it.
        keep_open = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keep_open < 0 || ::grantpt(keep_open) != 0 || ::unlockpt(keep_open) != 0 ||
            ::ptsname_r(keep_open, terminal, sizeof terminal) != 0)
            ADD_FAILURE() << "no pseudo-terminal";
    }
    const rlim_t size_limit = file_size_limit_;

    const pid_t pid = fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec. Its own process group (and
        // with a terminal its own session, which makes the terminal its controlling one),
        // so a run that never ends can be ended with everything it started.
        if (terminal[0] != '\0' ? ::setsid() < 0 : ::setpgid(0, 0) != 0) _exit(126);
        // Standard input is the terminal, else the pipe, else the file with a typed line.
        const int in = terminal[0] != '\0' ? ::open(terminal, O_RDWR) : pipe_in >= 0 ? pipe_in : ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
        // With SIGXFSZ ignored, a write over the limit fails with EFBIG instead of killing the
        // writer; the ignored disposition and the limit carry across exec.
        if (size_limit != RLIM_INFINITY) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            const rlimit limit{size_limit, size_limit};
            if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(exe.c_str(), args.data(), envp.data());
        // 126 marks a setup failure and 127 a failed exec, both seen as the run's status.
        _exit(127);
    }
    updater_run result;
    int status = 0;
    if (pid > 0) {
        if (pipe_in >= 0) ::close(pipe_in);
        const auto end = std::chrono::steady_clock::now() + bound_;
        for (;;) {
            // Polling with WNOHANG every 5 ms lets while_running see output and the bound be
            // checked while the updater runs.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() > end) {
                ::kill(-pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                result.timed_out = true;
                break;
            }
            if (while_running) while_running(read_file(out_path));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        ADD_FAILURE() << "fork failed";
        if (pipe_in >= 0) ::close(pipe_in);
    }
    // The silent end is closed only after the run, so the updater never sees end of input while it
    // runs.
    if (keep_open >= 0) ::close(keep_open);
    // A run ended by a signal or by the bound reports -1.
    result.status = WIFEXITED(status) && !result.timed_out ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.calls = parse_calls(read_file(dir_ / "stub.log"));
    // One start time per line, in the order the starts were appended.
    for (const std::string& line : lines_of(read_file(dir_ / "app-starts"))) result.app_starts.push_back(std::stoll(line));
    result.script_log = read_file(dir_ / "script-log");
    return result;
}

}  // namespace kvr_test
