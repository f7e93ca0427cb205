// Test helpers: see testutil.h.
#include "testutil.h"
#include "test_emulator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kvr_test {

// mkdtemp replaces the XXXXXX in the string's own buffer and creates the directory, so path_ holds
// the name it chose.
temp_dir::temp_dir() {
    std::string templ = (fs::temp_directory_path() / "kvr-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

// Every filesystem call takes ec, so a failing cleanup is ignored and the destructor never throws.
temp_dir::~temp_dir() {
    std::error_code ec;
    // A test may have made parts read-only; give write access back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& p) {
    // One allocation of the file's size: tests compare whole program binaries, and
    // a growing buffer copies them several times over (slow under the sanitizers).
    std::ifstream in(p, std::ios::binary);
    std::string text;
    std::error_code ec;
    // The reserve is skipped when the size is unknown; reading still goes ahead, and a file that
    // cannot be opened yields "".
    if (const auto size = fs::file_size(p, ec); !ec) text.reserve(size);
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text.append(chunk, static_cast<std::size_t>(in.gcount()));
    return text;
}

// ("a", "(", 2, "x", ")", "b") gives "a((x))b"; depth 0 gives prefix, inner and suffix alone.
std::string nested(const std::string& prefix, const std::string& open, int depth, const std::string& inner,
                   const std::string& close, const std::string& suffix) {
    std::string text = prefix;
    text.reserve(prefix.size() + (open.size() + close.size()) * static_cast<std::size_t>(depth) + inner.size() +
                 suffix.size());
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text + suffix;
}

void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    // The stream is checked after writing, so a failed open or write both throw.
    if (!out) throw std::runtime_error("write_file failed: " + p.string());
}

namespace {

void set_or_unset(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

}  // namespace

// previous_ stays empty when the variable was unset, so the destructor unsets it again rather than
// leaving it set to "".
scoped_env::scoped_env(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) previous_ = v;
    set_or_unset(name_, value);
}

scoped_env::~scoped_env() { set_or_unset(name_, previous_); }

// Returns the first executable match in PATH order; empty entries are skipped rather than taken as
// the current directory, and "" means none.
std::string which(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

program_launch program_command(const fs::path& exe, const std::string& argv0) {
    const std::string arg0 = argv0.empty() ? exe.string() : argv0;
    if (test_emulator.empty()) return {exe.string(), {arg0}};
    // The file is the first word of the emulator command and argv starts with the whole command; a
    // relative emulator is looked up in PATH and becomes "" when not found.
    program_launch launch{test_emulator.front(), test_emulator};
    if (!fs::path(launch.file).is_absolute()) launch.file = which(launch.file);
    // qemu-arm -0 hands the guest its argv[0].
    launch.argv.insert(launch.argv.end(), {"-0", arg0, exe.string()});
    return launch;
}

// Refuses to run unless the sudo found on PATH lives directly in KVR_STUB_DIR, then empties the
// log and exports its path.
stub_env::stub_env() : log_(dir_ / "stub.log") {
    const char* stubs = std::getenv("KVR_STUB_DIR");
    if (!stubs) throw std::runtime_error("KVR_STUB_DIR is not set: run the test through ctest");
    const std::string sudo = which("sudo");
    if (fs::path(sudo).parent_path() != fs::path(stubs))
        throw std::runtime_error("sudo on PATH is not the recording stub: " + sudo);
    write_file(log_, "");
    setenv("KVR_STUB_LOG", log_.c_str(), 1);
}

// Status variables are removed, not restored to any value they had before.
stub_env::~stub_env() {
    unsetenv("KVR_STUB_LOG");
    for (const auto& v : set_vars_) unsetenv(v.c_str());
}

// "mount.vfat" gives KVR_STUB_STATUS_mount_vfat, and an empty tool gives KVR_STUB_STATUS.
void stub_env::set_status(const std::string& tool, int status) {
    std::string var = "KVR_STUB_STATUS";
    if (!tool.empty()) {
        var += '_';
        for (char c : tool) var += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    setenv(var.c_str(), std::to_string(status).c_str(), 1);
    set_vars_.push_back(var);
}

// Each log line splits on tabs into one call's argv: "a\tb" gives {"a", "b"}, an empty line {""},
// and a trailing tab a trailing "".
std::vector<std::vector<std::string>> stub_env::calls() const {
    std::vector<std::vector<std::string>> out;
    std::stringstream ss(read_file(log_));
    std::string line;
    while (std::getline(ss, line)) {
        std::vector<std::string> argv;
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            // When no tab is left, tab is npos and substr takes the rest of the line.
            argv.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        out.push_back(std::move(argv));
    }
    return out;
}

void stub_env::clear() { write_file(log_, ""); }

guarded_buffer::guarded_buffer(std::size_t size, std::uint8_t fill, std::size_t guard)
    : storage_(size + 2 * guard, pattern), size_(size), guard_(guard) {
    std::fill(data(), data() + size_, fill);
}

// Only the guard bytes are checked; writes inside the data go unseen.
bool guarded_buffer::intact() const {
    auto is_pattern = [](std::uint8_t b) { return b == pattern; };
    return std::all_of(storage_.begin(), storage_.begin() + guard_, is_pattern) &&
           std::all_of(storage_.end() - guard_, storage_.end(), is_pattern);
}

page_end_buffer::page_end_buffer(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // One extra page beyond the rounded-up size becomes the guard: page 4096 and size 5000 map 3
    // pages, the guard at 8192 and data at 3192, so the last byte touches it.
    const std::size_t pages = (size + page - 1) / page + 1;
    mapped_ = pages * page;
    base_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    auto* guard = static_cast<std::uint8_t*>(base_) + mapped_ - page;
    mprotect(guard, page, PROT_NONE);
    data_ = guard - size;
}

page_end_buffer::~page_end_buffer() {
    // The whole mapping, guard page included, is released.
    if (base_ && base_ != MAP_FAILED) munmap(base_, mapped_);
}

}  // namespace kvr_test
