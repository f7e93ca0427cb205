// Reading keyboards and the mouse from evdev: the keyboard scan, key tables, NumLock light and mouse state.
#include "linux_input.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <regex.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "helper.h"
#include "log_text.h"

// After our own headers: it defines the key names of orvgx::Keys as macros.
#include <linux/input.h>

namespace orvgx {

namespace {

// The manager the free functions forward to; it is set by create_input_manager and cleared by that
// manager's destructor.
std::atomic<input_manager*> toolkit_input{nullptr};

// Entries of dir whose names hold "event-kbd", in directory order.
std::vector<std::string> list_keyboards(const std::string& dir)
{
    std::vector<std::string> paths;
    regex_t re;
    // The pattern matches anywhere in a name; if it fails to compile, the list is empty.
    if (::regcomp(&re, "event-kbd", REG_NOSUB) != 0)
        return paths;
    if (DIR* d = ::opendir(dir.c_str())) {
        // The "." and ".." entries never match, so they are not listed.
        while (const dirent* e = ::readdir(d)) {
            if (::regexec(&re, e->d_name, 0, nullptr, 0) == 0)
                paths.push_back(fmt::format("{}/{}", dir, e->d_name));
        }
        ::closedir(d);
    }
    ::regfree(&re);
    return paths;
}

// Out-of-range keys read the edge entries: -5 reads entry 0, and 600 reads entry key_count - 1.
int clamp_key(int key) { return std::clamp(key, 0, linux_input::key_count - 1); }

// Moves by delta and keeps the position on the screen; 64-bit so no delta overflows.
int32_t moved(int32_t pos, int32_t delta, int32_t size)
{
    // For example, position 5 with delta -10 gives -5, kept at 0; on a width of 800, position 790
    // with delta 20 gives 799.
    const int64_t p = std::min<int64_t>(int64_t(pos) + delta, int64_t(size) - 1);
    return static_cast<int32_t>(std::max<int64_t>(p, 0));
}

// Reads up to events_per_read whole events without blocking; the count read.
size_t read_events(int fd, input_event (&events)[linux_input::events_per_read])
{
    const ssize_t n = ::read(fd, events, sizeof events);
    // An error, including no data on a non-blocking read, counts as zero events, and a trailing
    // partial event is dropped by the division.
    return n <= 0 ? 0 : static_cast<size_t>(n) / sizeof(input_event);
}

}  // namespace

// ---- the toolkit's manager and its free functions ----

input_manager::~input_manager()
{
    input_manager* self = this;
    // Clears the pointer only if it still names this manager, so destroying an older manager
    // leaves a newer one registered.
    toolkit_input.compare_exchange_strong(self, nullptr);
}

std::unique_ptr<input_manager> create_input_manager(int width, int height)
{
    auto manager = std::make_unique<linux_input>(width, height);
    // A second call replaces the manager the free functions use.
    toolkit_input.store(manager.get());
    return manager;
}

bool keyDown(int key) { return toolkit_input.load()->keyDown(key); }

bool keyHit(int key) { return toolkit_input.load()->keyHit(key) != 0; }

mouse_state get_mouse_state() { return toolkit_input.load()->get_mouse_state(); }

int64_t millisecs() { return helper::millisecs(); }

// ---- linux_input ----

linux_input::linux_input(int w, int h) : linux_input(w, h, input_system()) {}

// The seam is held by reference and is used by the scan thread and every update.
linux_input::linux_input(int w, int h, input_seam& s) : seam(s), width(w), height(h)
{
    // Opened once: a mouse plugged in later is not picked up.
    if (auto m = seam.open_input_device(seam.mouse_path()))
        mouse_device = std::move(*m);
    // Keyboards are only found by this scan, which runs on its own thread with a one-second
    // interval.
    scan_thread.start([this] { return keyboard_hotplug_thread_poll_func(); }, std::chrono::milliseconds(1000));
}

linux_input::~linux_input()
{
    // The scan must be over before the keyboards go.
    scan_thread.stop();
}

helper::polling_thread::result linux_input::keyboard_hotplug_thread_poll_func()
{
    try {
        // The directory is listed before taking the lock, so the listing does not hold up
        // poll_system.
        const std::vector<std::string> listed = list_keyboards(seam.keyboard_directory());
        std::lock_guard lock(devices_mutex);
        std::vector<hid_device_handle> next;
        for (const auto& path : listed) {
            // Paths that are already open are skipped, so each keyboard is opened once.
            const bool open = std::any_of(keyboards.begin(), keyboards.end(),
                                          [&](const hid_device_handle& k) { return k.path == path; });
            if (open)
                continue;
            if (auto k = seam.open_input_device(path)) {
                next.push_back(std::move(*k));
                spdlog::info("Keyboard connected: {}", helper::log_escaped(path));
            } else {
                spdlog::info("Failed to open keyboard: {}", helper::log_escaped(path));
            }
        }
        // Keyboards still listed are kept behind the newly opened ones; those no longer listed are
        // dropped.
        for (auto& k : keyboards) {
            if (std::find(listed.begin(), listed.end(), k.path) != listed.end())
                next.push_back(std::move(k));
            else
                spdlog::info("Keyboard lost: {}", helper::log_escaped(k.path));
        }
        keyboards = std::move(next);  // the lost ones close here
    } catch (const std::exception& e) {
        // A failed scan is only logged, and polling continues on the next interval.
        spdlog::error("keyboard scan failed: {}", e.what());
    }
    return helper::polling_thread::continue_polling;
}

void linux_input::update()
{
    seam.before_update();
    poll_system();
    poll_mouse();
}

void linux_input::poll_system()
{
    std::lock_guard lock(devices_mutex);
    // Hits are counted afresh for every update.
    key_hits.fill(0);
    input_event events[events_per_read];
    for (auto& keyboard : keyboards) {
        const size_t n = read_events(keyboard.fd.fd, events);
        for (size_t i = 0; i < n; ++i) {
            // Key codes at or beyond key_count are ignored.
            if (events[i].type == EV_KEY && events[i].code < key_count)
                handle_key_event(keyboard, events[i].code, events[i].value);
        }
    }
}

void linux_input::handle_key_event(hid_device_handle& keyboard, uint16_t code, int32_t value)
{
    // An evdev value of 1 is a press, 0 a release and 2 an autorepeat.
    if (value == 1) {
        key_down[code] = 1;
        return;
    }
    if (value != 0)
        return;  // autorepeat
    key_down[code] = 0;
    // Hits count on release, so a press and release inside one update give keyHit 1 and keyDown
    // false.
    ++key_hits[code];
    if (code != KEY_NUMLOCK)
        return;
    // NumLock toggles on each release, and the light is written to the device that sent it.
    numlock = !numlock;
    // The light of the keyboard that sent the release follows the state.
    input_event led{};
    led.type = EV_LED;
    led.code = LED_NUML;
    led.value = numlock ? 1 : 0;
    // A failed LED write is only logged; the toggled state stays.
    if (::write(keyboard.fd.fd, &led, sizeof led) != static_cast<ssize_t>(sizeof led))
        spdlog::debug("NumLock light not set on {}", keyboard.path);
}

void linux_input::poll_mouse()
{
    // Without a mouse device, the mouse state keeps its initial values.
    if (mouse_device.fd.fd < 0)
        return;
    // The wheel holds only this update's steps, summed.
    mouse.wheel = 0.0f;
    input_event events[events_per_read];
    const size_t n = read_events(mouse_device.fd.fd, events);
    for (size_t i = 0; i < n; ++i) {
        const input_event& e = events[i];
        if (e.type == EV_KEY) {
            // Buttons use 1 for released and 0 for pressed, the inverse of the evdev value.
            const int32_t state = e.value == 0 ? 1 : 0;
            if (e.code == BTN_LEFT)
                mouse.left = state;
            else if (e.code == BTN_RIGHT)
                mouse.right = state;
            else if (e.code == BTN_MIDDLE)
                mouse.middle = state;
        } else if (e.type == EV_REL) {
            if (e.code == REL_X)
                mouse.x = moved(mouse.x, e.value, width);
            else if (e.code == REL_Y)
                mouse.y = moved(mouse.y, e.value, height);
            else if (e.code == REL_WHEEL)
                mouse.wheel += static_cast<float>(e.value);
        }
    }
}

bool linux_input::keyDown(int key) { return key_down[static_cast<size_t>(clamp_key(key))] != 0; }

int linux_input::keyHit(int key) { return key_hits[static_cast<size_t>(clamp_key(key))]; }

// Returns the state as of the most recent update.
mouse_state linux_input::get_mouse_state() { return mouse; }

}  // namespace orvgx
