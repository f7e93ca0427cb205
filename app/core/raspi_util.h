// The Raspberry Pi's system side: the board's identity, its wired address, the HDMI overscan setting,
// the DHCP client service and stopping the application's own service.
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

// The IPv4 address of "eth0" in dotted form; "" without one.
std::string get_ipaddress();
// The first IPv4 address of the named interface; "" without one.
std::string ipv4_of(const std::string& interface_name);

// False only when "/boot/config.txt" sets disable_overscan to 1 before any section header;
// also false (with an error line) when the file cannot be opened.
bool is_overscan_enabled();
// Hands the flag to raspi-config (1 for true) with "/" and "/boot" writable, then reboots
// when raspi-config succeeded.
void set_overscan_setting(bool enable);

// The DHCP client service; the command results are only logged.
void disable_dhcp_service();
void enable_dhcp_service();

// Stops the application's service, then throws helper::exit_process_exception (15), whether
// or not the service stopped.
[[noreturn]] void stop_service_and_exit_process();

// The low 32 bits of the serial through the VideoCore mailbox; ends the process when the
// mailbox cannot be reached. Nothing in the system calls it.
int get_device_id();

namespace test_hooks {
// Forgets both cached values, so the next calls read the files again.
void reset_caches();
// The interface get_ipaddress reads ("eth0" unless changed): the tests choose one with or without an address.
void set_wired_interface(std::string name);
}  // namespace test_hooks

}  // namespace raspi_util
