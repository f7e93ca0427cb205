// Scripted keyboard and mouse: events from a text script, fed through sockets into the real evdev reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <mutex>
#include <string>
#include <vector>

#include "input_seam.h"

namespace kvr_sim {

// One line of a script: at pass `pass`, an evdev event (type, code, value) on the keyboard or the mouse.
struct script_event {
    uint64_t pass = 0;
    bool mouse = false;
    uint16_t type = 0;
    uint16_t code = 0;
    int32_t value = 0;
};

// Lines "at <pass> key <code> down|up", "at <pass> rel x|y|wheel <v>",
// "at <pass> btn left|right|middle down|up"; '#' starts a comment. Key events
// go to the keyboard, rel and btn events to the mouse. "in <n> ..." in place of
// "at <pass> ..." means pass `base` + n. A malformed line is logged with its
// number (counted from `first_line`) and skipped.
std::vector<script_event> parse_script(std::istream& in, uint64_t base = 0, int first_line = 1);

// Hands the reader one end of a socket pair for a keyboard (an entry
// "sim-keyboard-event-kbd" in a directory of its own) and one for the mouse, and
// writes each pass's events into the other ends. Pass 1 is the first update after
// the keyboard scan has opened the keyboard, so scripts do not depend on when the
// scan runs. A script read from a file follows it: whole lines appended later are
// read at the start of the next update, so a test can press keys as it sees the
// screen change ("in 1 ..." is the next pass).
class script_input final : public orvgx::input_seam {
public:
    explicit script_input(std::vector<script_event> events);
    ~script_input() override;
    script_input(const script_input&) = delete;
    script_input& operator=(const script_input&) = delete;

    // The script in that file, followed as it grows; an unreadable file is logged and gives an
    // empty script.
    static std::unique_ptr<script_input> from_file(const std::filesystem::path& path);

    std::string keyboard_directory() const override;
    std::string mouse_path() const override;
    std::optional<orvgx::hid_device_handle> open_input_device(const std::string& path) override;
    void before_update() override;

    void remove_directory();     // the keyboard entry's directory, at the end of a run

    uint64_t pass() const;       // passes since the keyboard was opened
    bool numlock_light() const;  // the last state the reader set
    bool finished() const;       // every event delivered

private:
    void write_event(int fd, uint16_t type, uint16_t code, int32_t value);
    void drain_lights();
    // The whole lines appended to the followed file since the last read (all of it when
    // `to_the_end`), scheduled from this pass.
    void read_appended_lines(bool to_the_end);

    std::vector<script_event> events_;
    size_t next_ = 0;
    std::filesystem::path followed_;  // empty: nothing to follow
    uintmax_t followed_bytes_ = 0;    // read so far, whole lines only
    int followed_lines_ = 0;
    uint64_t pass_ = 0;
    std::filesystem::path dir_;
    int keyboard_[2] = {-1, -1};  // [0] ours, [1] the reader's
    int mouse_[2] = {-1, -1};
    std::atomic<bool> keyboard_open_{false};
    bool numlock_light_ = false;
    mutable std::mutex mutex_;
};

}  // namespace kvr_sim
