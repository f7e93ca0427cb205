// The scripted input source: script parsing, the socket pairs and the per-pass delivery.
#include "script_input.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <linux/input.h>

namespace kvr_sim {

namespace {

// An empty file with this name is made in the private directory so a scan of keyboard_directory
// finds it; open_input_device matches this exact path and never reads the file.
constexpr const char* keyboard_entry = "sim-keyboard-event-kbd";

// On a word other than "down" or "up" the value is left untouched and the caller rejects the whole
// line.
bool parse_updown(const std::string& word, int32_t& value)
{
    if (word != "down" && word != "up")
        return false;
    value = word == "down" ? 1 : 0;
    return true;
}

// Example with base 5: "in 2 key 30 down" gives pass 7, EV_KEY, code 30, value 1 on the keyboard;
// "at 0 ..." is rejected because passes start at 1.
bool parse_line(const std::string& line, uint64_t base, script_event& ev)
{
    std::istringstream in(line);
    std::string when, kind, what, extra;
    long long pass = 0;
    if (!(in >> when >> pass >> kind >> what) || (when != "at" && when != "in") || pass < 1)
        return false;
    ev.pass = static_cast<uint64_t>(pass) + (when == "in" ? base : 0);
    if (kind == "key") {
        std::string state;
        char* end = nullptr;
        // The end check rejects "30x", and the range keeps the code within uint16_t.
        const long code = std::strtol(what.c_str(), &end, 10);
        if (*end != 0 || code < 0 || code > 0xFFFF || !(in >> state) || !parse_updown(state, ev.value))
            return false;
        ev.type = EV_KEY;
        ev.code = static_cast<uint16_t>(code);
    } else if (kind == "rel") {
        const std::pair<const char*, uint16_t> axes[] = {{"x", REL_X}, {"y", REL_Y}, {"wheel", REL_WHEEL}};
        auto axis = std::find_if(std::begin(axes), std::end(axes), [&](const auto& a) { return what == a.first; });
        // A relative value that is not a number, or is out of int32 range, fails the stream and
        // rejects the line.
        if (axis == std::end(axes) || !(in >> ev.value))
            return false;
        // The mouse flag sends the event to the mouse socket in before_update rather than the
        // keyboard one.
        ev.mouse = true;
        ev.type = EV_REL;
        ev.code = axis->second;
    } else if (kind == "btn") {
        const std::pair<const char*, uint16_t> buttons[] = {{"left", BTN_LEFT}, {"right", BTN_RIGHT}, {"middle", BTN_MIDDLE}};
        auto b = std::find_if(std::begin(buttons), std::end(buttons), [&](const auto& x) { return what == x.first; });
        std::string state;
        if (b == std::end(buttons) || !(in >> state) || !parse_updown(state, ev.value))
            return false;
        ev.mouse = true;
        ev.type = EV_KEY;
        ev.code = b->second;
    } else {
        return false;
    }
    // Any word left over makes the line malformed, e.g. "at 1 key 30 down now".
    return !(in >> extra);
}

}  // namespace

std::vector<script_event> parse_script(std::istream& in, uint64_t base, int first_line)
{
    std::vector<script_event> events;
    std::string line;
    // Blank and comment lines are counted too, so the logged numbers match the file.
    for (int number = first_line; std::getline(in, line); ++number) {
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        // A line left blank once its comment is cut is skipped with no error; '\r' covers CRLF
        // files.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        script_event ev;
        if (parse_line(line, base, ev))
            events.push_back(ev);
        else
            spdlog::error("input script line {}: cannot read '{}'", number, line);
    }
    // Delivery walks the events in pass order; lines of one pass keep their order.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.pass < b.pass; });
    return events;
}

script_input::script_input(std::vector<script_event> events) : events_(std::move(events))
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvr-sim-input-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("scripted input: cannot make a directory for its devices");
    dir_ = tmpl;
    // Opening and at once closing the stream leaves an empty regular file.
    std::ofstream(dir_ / keyboard_entry).close();
    // Stream sockets keep whole events together the way an evdev node does.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, keyboard_) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mouse_) != 0)
        throw std::runtime_error("scripted input: socketpair failed");
    // Non-blocking on every end: a full socket makes write_event fail at once instead of stalling
    // the update, and drain_lights' read loop ends as soon as nothing is waiting.
    for (int fd : {keyboard_[0], keyboard_[1], mouse_[0], mouse_[1]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

script_input::~script_input()
{
    for (int fd : {keyboard_[0], keyboard_[1], mouse_[0], mouse_[1]})
        if (fd >= 0)
            ::close(fd);
    remove_directory();
}

void script_input::remove_directory()
{
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::unique_ptr<script_input> script_input::from_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        spdlog::error("input script '{}' cannot be read", path.string());
        // followed_ stays empty here, so before_update never tries to reread the file.
        return std::make_unique<script_input>(std::vector<script_event>{});
    }
    auto script = std::make_unique<script_input>(std::vector<script_event>{});
    script->followed_ = path;
    // pass_ is still 0, so "in n" at start means pass n, and to_the_end takes a last line without
    // a newline as well.
    script->read_appended_lines(true);
    return script;
}

void script_input::read_appended_lines(bool to_the_end)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(followed_, ec);
    // A failed size query, no growth or a file that shrank all leave the state as it was.
    if (ec || size <= followed_bytes_)
        return;
    std::ifstream in(followed_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(followed_bytes_));
    std::string text(static_cast<size_t>(size - followed_bytes_), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount trims the buffer if fewer bytes could be read than the size promised.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.empty())
        return;
    // Later, a line still being written waits for its end; the script as it was at start is whole.
    if (!to_the_end) {
        // Example: 25 new bytes "at 3 key 30 down\nat 4 ke" keep the first 17; followed_bytes_
        // grows by 17 only, so the partial line is read again whole once its newline arrives.
        const auto end = text.rfind('\n');
        if (end == std::string::npos)
            return;
        text.resize(end + 1);
    }
    followed_bytes_ += text.size();
    std::istringstream lines(text);
    // pass_ is the last pass delivered, since before_update reads before it counts on: with pass_
    // 10, "in 1" becomes pass 11 and goes out in this same update.
    std::vector<script_event> added = parse_script(lines, pass_, followed_lines_ + 1);
    // The extra one counts a final line with no newline, which only the first read keeps, so later
    // line numbers continue from it.
    followed_lines_ += static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.back() != '\n');
    if (added.empty())
        return;
    // Dropping the delivered events lets next_ restart at 0; the stable sort keeps earlier events
    // ahead of new ones for the same pass, and an event whose pass has already gone by sorts to
    // the front and goes out on the next pass.
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
    events_.insert(events_.end(), added.begin(), added.end());
    std::stable_sort(events_.begin(), events_.end(), [](const auto& a, const auto& b) { return a.pass < b.pass; });
}

std::string script_input::keyboard_directory() const { return dir_.string(); }

std::string script_input::mouse_path() const { return (dir_ / "event-mouse").string(); }

std::optional<orvgx::hid_device_handle> script_input::open_input_device(const std::string& path)
{
    const bool is_keyboard = path == (dir_ / keyboard_entry).string();
    if (!is_keyboard && path != mouse_path())
        return std::nullopt;
    // The reader gets a duplicate of its end, so closing that handle leaves keyboard_[1] or
    // mouse_[1] open for a later open.
    const int fd = ::fcntl(is_keyboard ? keyboard_[1] : mouse_[1], F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // Only the keyboard's opening starts the pass count; opening the mouse alone does not.
    if (is_keyboard)
        keyboard_open_.store(true);
    return orvgx::hid_device_handle{linux::file_descriptor(fd), path};
}

void script_input::before_update()
{
    std::lock_guard lock(mutex_);
    drain_lights();
    if (!followed_.empty())
        read_appended_lines(false);
    // Until the keyboard is open no pass is counted and nothing is sent, so pass 1 is the first
    // update after the open.
    if (!keyboard_open_.load())
        return;
    ++pass_;
    bool keyboard_sent = false, mouse_sent = false;
    for (; next_ < events_.size() && events_[next_].pass <= pass_; ++next_) {
        const script_event& e = events_[next_];
        write_event(e.mouse ? mouse_[0] : keyboard_[0], e.type, e.code, e.value);
        (e.mouse ? mouse_sent : keyboard_sent) = true;
    }
    // Each pass's events end with a report marker, as a device sends them.
    if (keyboard_sent)
        write_event(keyboard_[0], EV_SYN, SYN_REPORT, 0);
    // Each device gets its own report marker, and only in a pass that sent it an event.
    if (mouse_sent)
        write_event(mouse_[0], EV_SYN, SYN_REPORT, 0);
}

void script_input::write_event(int fd, uint16_t type, uint16_t code, int32_t value)
{
    // Zero-initialised, so every event carries a zero timestamp.
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    // A short write counts as a dropped event as well.
    if (::write(fd, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev))
        spdlog::warn("scripted input: event dropped (the reader is not keeping up)");
}

// LED events the reader wrote back to the keyboard.
void script_input::drain_lights()
{
    input_event ev{};
    // Only full-sized events are taken; other LED codes are ignored, and the last num-lock value
    // read wins.
    while (::read(keyboard_[0], &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
        if (ev.type == EV_LED && ev.code == LED_NUML)
            numlock_light_ = ev.value != 0;
    }
}

uint64_t script_input::pass() const
{
    std::lock_guard lock(mutex_);
    return pass_;
}

bool script_input::numlock_light() const
{
    std::lock_guard lock(mutex_);
    return numlock_light_;
}

bool script_input::finished() const
{
    std::lock_guard lock(mutex_);
    // True for an empty script, and false again once appended lines add events.
    return next_ == events_.size();
}

}  // namespace kvr_sim
