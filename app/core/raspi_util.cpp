// Raspberry Pi identity: the device tree's serial number and model text, cached after the first good read.
#include "core/raspi_util.h"

#include "core/version.h"
#include "helper.h"
#include "system_root.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <stdexcept>

namespace raspi_util {

namespace {

// Filled on first use by the main thread only.
std::uint64_t serial_cache = 0;
std::string model_cache;

}  // namespace

std::uint64_t get_full_serial_number()
{
    if (serial_cache != 0) {
        return serial_cache;
    }
    const std::string text = helper::load_text_file(helper::system_path("/sys/firmware/devicetree/base/serial-number"));
    if (text.empty()) {
        return 0;
    }
    // Parsing stops at the file's terminating NUL. A damaged file must not stop start-up:
    // it reads as no serial, like a missing one, and is read again next time.
    try {
        serial_cache = static_cast<std::uint64_t>(std::stoll(text, nullptr, 16));
    } catch (const std::exception& e) {
        spdlog::error("Failed to read the board serial number: {}", e.what());
        return 0;
    }
    return serial_cache;
}

std::string get_board_revision()
{
    if (!model_cache.empty()) {
        return model_cache;
    }
    std::string text = helper::load_text_file(helper::system_path("/proc/device-tree/model"));
    while (!text.empty() && !std::isprint(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    model_cache = text;
    return model_cache;
}

std::string get_full_prod_string()
{
    return fmt::format("KVR/Lyvant_{}_{}_{:x}", utils::get_program_version_string(), get_board_revision(),
                       get_full_serial_number());
}

void test_hooks::reset_caches()
{
    serial_cache = 0;
    model_cache.clear();
}

}  // namespace raspi_util
