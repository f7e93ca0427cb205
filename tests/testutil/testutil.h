// Small helpers shared by the tests: temporary directories, the stub log, guarded buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace kvr_test {

// A fresh directory under $TMPDIR, removed with everything in it on destruction.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
// `prefix`, then `depth` times `open`, `inner` and `depth` times `close`, then
// `suffix`: deep JSON such as {"a":{"a":...1...}} without a recursive writer.
std::string nested(const std::string& prefix, const std::string& open, int depth, const std::string& inner,
                   const std::string& close, const std::string& suffix = "");
void write_file(const std::filesystem::path& p, const std::string& content);

// Points the recording stubs (tests/stubs/bin, first on PATH) at a fresh log and
// restores the environment on destruction. Fails the test if `sudo` on PATH is
// not the stub, so nothing can reach the real tool.
class stub_env {
public:
    stub_env();
    ~stub_env();
    stub_env(const stub_env&) = delete;
    stub_env& operator=(const stub_env&) = delete;

    // Exit status of one stub (e.g. "sudo") or, with an empty name, of all.
    void set_status(const std::string& tool, int status);
    // Each call recorded so far: {tool, arg1, arg2, ...}.
    std::vector<std::vector<std::string>> calls() const;
    void clear();
    const std::filesystem::path& log_path() const { return log_; }

private:
    temp_dir dir_;
    std::filesystem::path log_;
    std::vector<std::string> set_vars_;
};

// Sets (or, with nothing, unsets) one environment variable and restores its
// previous value on destruction.
class scoped_env {
public:
    scoped_env(std::string name, const std::optional<std::string>& value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// What thrown_text answers when the call returned normally.
inline constexpr const char* nothing_thrown = "(nothing thrown)";

// The what() text of the E that fn throws, or nothing_thrown; any other exception
// passes through and fails the test.
template <typename E = std::exception, typename F>
std::string thrown_text(F&& fn)
{
    try {
        fn();
    } catch (const E& e) {
        return e.what();
    }
    return nothing_thrown;
}

// Resolves a command name through PATH the way a shell would ("" if not found).
std::string which(const std::string& name);

// How to start a program of this build with `argv0` (default: its path) as its argv[0]:
// the file to execute and its argument vector. In the armhf build the emulator's command
// comes first, as no binfmt handler runs armhf programs here.
struct program_launch {
    std::string file;
    std::vector<std::string> argv;
};
program_launch program_command(const std::filesystem::path& exe, const std::string& argv0 = "");

// A byte buffer with guard bytes on both sides; intact() tells whether anything
// wrote outside [data(), data()+size()).
class guarded_buffer {
public:
    explicit guarded_buffer(std::size_t size, std::uint8_t fill = 0, std::size_t guard = 64);
    std::uint8_t* data() { return storage_.data() + guard_; }
    const std::uint8_t* data() const { return storage_.data() + guard_; }
    std::size_t size() const { return size_; }
    bool intact() const;

private:
    static constexpr std::uint8_t pattern = 0xA5;
    std::vector<std::uint8_t> storage_;
    std::size_t size_;
    std::size_t guard_;
};

// A buffer that ends exactly at an inaccessible page: any read or write past
// the end faults at once, where guard bytes would only catch writes.
class page_end_buffer {
public:
    explicit page_end_buffer(std::size_t size);
    ~page_end_buffer();
    page_end_buffer(const page_end_buffer&) = delete;
    page_end_buffer& operator=(const page_end_buffer&) = delete;
    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    void* base_ = nullptr;
    std::size_t mapped_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kvr_test
