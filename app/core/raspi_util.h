// The board's identity: serial number, model text and the product string that joins them with the version.
#pragma once

#include <cstdint>
#include <string>

namespace raspi_util {

// The device-tree serial number; 0 while it cannot be read (and then read again on the next call).
std::uint64_t get_full_serial_number();
// The device-tree model text without its trailing NUL and line end; "" while it cannot be read.
std::string get_board_revision();
// "KVR/Lyvant_<version>_<model>_<serial in lower-case hex>".
std::string get_full_prod_string();

namespace test_hooks {
// Forgets both cached values, so the next calls read the files again.
void reset_caches();
}  // namespace test_hooks

}  // namespace raspi_util
