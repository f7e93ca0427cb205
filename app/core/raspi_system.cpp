// Raspberry Pi system functions: the wired address, overscan through raspi-config, the DHCP client
// service, stopping the application's service and the mailbox's serial.
#include "core/raspi_util.h"

#include "helper.h"
#include "linux_helper.h"
#include "system_root.h"

#include <INIReader.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace raspi_util {

namespace {

// Constant command lines: nothing from outside ever reaches the shell, and sudoers can list
// exactly these.
constexpr const char* overscan_on_command = "sudo raspi-config nonint do_overscan 1";
constexpr const char* overscan_off_command = "sudo raspi-config nonint do_overscan 0";
constexpr const char* reboot_command = "sudo reboot";
constexpr const char* dhcp_disable_command = "sudo systemctl disable dhcpcd.service";
constexpr const char* dhcp_enable_command = "sudo systemctl enable dhcpcd.service";
constexpr const char* dhcp_start_command = "sudo systemctl start dhcpcd.service";
constexpr const char* service_stop_command = "sudo systemctl stop kvr-lyvant.service";

// Main thread only, like every caller.
std::string wired_interface = "eth0";

bool succeeded(const char* command)
{
    const linux::exec_result r = linux::exec_system(command);
    return r.success && r.code == 0;
}

}  // namespace

std::string ipv4_of(const std::string& interface_name)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::string result;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr || interface_name != a->ifa_name || a->ifa_addr == nullptr ||
            a->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[16];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            result = text;
        }
        break;
    }
    ::freeifaddrs(list);
    return result;
}

std::string get_ipaddress() { return ipv4_of(wired_interface); }

void test_hooks::set_wired_interface(std::string name) { wired_interface = std::move(name); }

bool is_overscan_enabled()
{
    // Read through the helper, so that a FIFO or a device in its place is neither waited on nor read.
    const std::optional<std::string> text = helper::read_regular_file(helper::system_path("/boot/config.txt"));
    if (!text) {
        spdlog::error("Failed to open /boot/config.txt");
        return false;
    }
    const INIReader config(text->data(), text->size());
    // Only the part before the first section header counts; base 0 reads 0x1 as 1.
    const std::string value = config.Get("", "disable_overscan", "");
    const char* start = value.c_str();
    char* end = nullptr;
    const long number = std::strtol(start, &end, 0);
    return !(end != start && number == 1);
}

void set_overscan_setting(bool enable)
{
    bool ok = false;
    {
        const helper::filesys_rw_raii root;
        const helper::bootsys_rw_raii boot;
        spdlog::info("Changing overscan setting to {}", enable);
        ok = succeeded(enable ? overscan_on_command : overscan_off_command);
    }
    if (ok) {
        linux::exec_system(reboot_command);
    }
}

void disable_dhcp_service()
{
    const helper::filesys_rw_raii root;
    spdlog::info("Disabling dhcpcd service returned success?={}", succeeded(dhcp_disable_command));
}

void enable_dhcp_service()
{
    const helper::filesys_rw_raii root;
    spdlog::info("Enabling dhcpcd service returned success?={}", succeeded(dhcp_enable_command));
    spdlog::info("Starting dhcpcd service returned success?={}", succeeded(dhcp_start_command));
}

void stop_service_and_exit_process()
{
    const helper::filesys_rw_raii root;
    spdlog::info("Disabling kvr-lyvant");
    spdlog::info("Disabling kvr-lyvant service returned success?={}", succeeded(service_stop_command));
    throw helper::exit_process_exception("Killing process", 15);
}

int get_device_id()
{
    const int fd = ::open(helper::system_path("/dev/vcio").c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror("open /dev/vcio");
        std::exit(1);
    }
    // Property message: total size, request, then one tag (get board serial) with its value buffer.
    std::uint32_t message[32] = {};
    message[0] = 40;
    message[1] = 0;
    message[2] = 0x00010004;
    message[3] = 16;
    constexpr unsigned long mailbox_property = 0xC0046400;
    if (::ioctl(fd, mailbox_property, message) < 0) {
        ::close(fd);
        std::perror("ioctl");
        std::exit(1);
    }
    ::close(fd);
    return static_cast<int>(message[5]);
}

}  // namespace raspi_util
