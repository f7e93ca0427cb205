// Small shared utilities: millisecond clock, UTF-8 conversion, split, frame counter.
#include "helper.h"
#include "test_hooks.h"

#include <atomic>
#include <chrono>
#include <codecvt>
#include <locale>

namespace helper {

namespace {
// Null means the system clock; atomic so a test may swap the source while another thread reads the
// time.
std::atomic<test_hooks::clock_function> clock_override{nullptr};

// The standard converter is deprecated but still the library's own UTF-8 codec.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using utf8_converter = std::wstring_convert<std::codecvt_utf8<wchar_t, 0x10FFFF>, wchar_t>;
#pragma GCC diagnostic pop
}  // namespace

// Every later millisecs call uses fn; passing nullptr goes back to the system clock.
void test_hooks::set_millisecs_source(clock_function fn) { clock_override.store(fn); }

std::int64_t millisecs() {
    if (auto fn = clock_override.load(std::memory_order_relaxed)) return fn();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::int64_t>(ns.count() / 1000000);
}

std::wstring utf8_to_wstring(const std::string& text) {
    // A fresh converter per call, so calls share no conversion state.
    utf8_converter conv;
    return conv.from_bytes(text);
}

std::string wstring_to_utf8(const std::wstring& text) {
    utf8_converter conv;
    return conv.to_bytes(text);
}

// "a,,b" on ',' gives {"a", "", "b"} and "a," gives {"a", ""}: the last piece is whatever follows
// the final separator.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t found = text.find(separator, pos);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(pos));
            return pieces;
        }
        pieces.push_back(text.substr(pos, found - pos));
        pos = found + 1;
    }
}

bool frame_counter::add_frame() {
    ++frames;
    const auto now = static_cast<std::uint64_t>(millisecs());
    // Unsigned: with last_ms still 0 the first call counts the whole epoch as elapsed and closes a
    // window at once; a clock stepped back wraps the same way.
    const std::uint64_t elapsed = now - last_ms;
    if (elapsed < 1000) return false;
    // 61 frames over 1017 ms gives 61 / 1017 * 1000, about 59.98 fps.
    fps = static_cast<float>(frames) / static_cast<float>(elapsed) * 1000.0f;
    frames = 0;
    last_ms = static_cast<std::uint64_t>(millisecs());
    return true;
}

}  // namespace helper
