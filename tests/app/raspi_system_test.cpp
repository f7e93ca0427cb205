// The Raspberry Pi system functions over a test system root and the recording stubs: the overscan
// state in config.txt, changing it through raspi-config, the DHCP client service, stopping the
// application's service, and the interface address.
#include "core/raspi_util.h"

#include "helper.h"
#include "log_capture.h"
#include "remount_recorder.h"
#include "system_root.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using calls_t = std::vector<kvr_test::argv>;
// These are the expected argv of the overscan change: "1" for set_overscan_setting(true) and "0"
// for false.
const kvr_test::argv overscan_1 = {"sudo", "raspi-config", "nonint", "do_overscan", "1"};
const kvr_test::argv overscan_0 = {"sudo", "raspi-config", "nonint", "do_overscan", "0"};
const kvr_test::argv reboot = {"sudo", "reboot"};

class RaspiSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root / "boot");
        // The settings directory is dir itself, which is writable, so guards in the plain tests
        // make no remount calls.
        helper::setup_directory_paths(dir / "data", dir.path());
        stubs.clear();
    }

    // Start-up found the settings directory unwritable: every guard remounts.
    void remounting_on()
    {
        // A plain file stands where the settings directory goes. Setup then finds that directory
        // unwritable and every guard remounts.
        kvr_test::write_file(dir / "settings", "");
        helper::setup_directory_paths(dir / "data", dir / "settings");
        // Clearing the stubs drops whatever setup itself ran, so the tests count only the calls
        // under test.
        stubs.clear();
    }
    void config(const std::optional<std::string>& text)
    {
        // nullopt removes config.txt, so the missing-file path can be tested.
        if (text) {
            kvr_test::write_file(root / "boot/config.txt", *text);
        } else {
            std::filesystem::remove(root / "boot/config.txt");
        }
    }

    kvr_test::temp_dir dir;
    kvr_test::temp_dir root;
    // For the fixture's lifetime, system paths such as /boot/config.txt are read under root. Logs
    // still name the system path.
    helper::scoped_system_root scoped{root.path()};
    kvr_test::remount_recorder stubs;
    kvr_test::log_capture log;
};

TEST_F(RaspiSystem, overscan_state_from_config_txt)
{
    struct row {
        const char* what;
        std::optional<std::string> text;
        bool enabled;
    };
    // Overscan counts as disabled only when disable_overscan parses to 1 before any section
    // header. The value is read with base 0, so 0x1 also counts. Any other value, an empty value
    // or a missing key leaves it enabled, and a line without '=' is skipped without an error.
    const std::vector<row> rows = {
        {"disable_overscan=1 before any section", "disable_overscan=1\n[all]\n", false},
        {"only under [all]", "[all]\ndisable_overscan=1\n", true},
        {"hexadecimal through base 0", "disable_overscan=0x1\n", false},
        {"non-numeric", "disable_overscan=yes\n", true},
        {"empty value", "disable_overscan=\n", true},
        {"zero", "# comment\ndisable_overscan=0\n", true},
        {"another number", "disable_overscan=2\n", true},
        {"no key", "hdmi_group=1\n", true},
        {"a broken line elsewhere", "garbage line\ndisable_overscan=1\n", false},
    };
    for (const row& r : rows) {
        config(r.text);
        EXPECT_EQ(raspi_util::is_overscan_enabled(), r.enabled) << r.what;
    }
    EXPECT_FALSE(log.contains("[error]")) << log.text();

    // A missing config.txt reports disabled and logs exactly one error.
    config(std::nullopt);
    EXPECT_FALSE(raspi_util::is_overscan_enabled());
    EXPECT_EQ(log.count("[error] Failed to open /boot/config.txt"), 1u) << log.text();
}

TEST_F(RaspiSystem, overscan_change_runs_raspi_config_and_reboots_only_after_success)
{
    raspi_util::set_overscan_setting(true);
    EXPECT_EQ(stubs.calls(), (calls_t{overscan_1, reboot}));
    EXPECT_TRUE(log.contains("[info] Changing overscan setting to true"));

    stubs.clear();
    raspi_util::set_overscan_setting(false);
    EXPECT_EQ(stubs.calls(), (calls_t{overscan_0, reboot}));
    EXPECT_TRUE(log.contains("[info] Changing overscan setting to false"));

    stubs.clear();
    // A nonzero status for sudo makes raspi-config fail, so the reboot must not follow.
    stubs.set_status("sudo", 1);
    raspi_util::set_overscan_setting(true);
    EXPECT_EQ(stubs.calls(), (calls_t{overscan_1})) << "a failed raspi-config must not reboot";
}

TEST_F(RaspiSystem, overscan_change_leaves_root_and_boot_read_only_when_remounting)
{
    remounting_on();
    raspi_util::set_overscan_setting(true);
    using kvr_test::remount_call;
    // While remounting, / and /boot are made writable, raspi-config runs, then /boot and / return
    // to read-only around a sync, and the reboot comes last.
    EXPECT_EQ(stubs.calls(), (calls_t{remount_call("rw", "/"), remount_call("rw", "/boot"), overscan_1,
                                      remount_call("ro", "/boot"), kvr_test::sync_call, remount_call("ro", "/"),
                                      reboot}));
}

TEST_F(RaspiSystem, stub_raspi_config_writes_config_txt_only_when_asked_and_only_under_a_test_root)
{
    config("# kept\ndisable_overscan=0\n[all]\narm_freq=1000\n");
    {
        // Without the opt-in the stub only records.
        raspi_util::set_overscan_setting(true);
        // Without KVR_STUB_RASPI_CONFIG the stub only records, so config.txt still holds
        // disable_overscan=0 and overscan stays enabled.
        EXPECT_TRUE(raspi_util::is_overscan_enabled());
    }
    kvr_test::scoped_env effect("KVR_STUB_RASPI_CONFIG", "1");
    {
        kvr_test::scoped_env sysroot("KVR_SYSROOT", root.path().string());
        raspi_util::set_overscan_setting(true);
        EXPECT_FALSE(raspi_util::is_overscan_enabled());
        // The stub rewrites only the value of the key's line and keeps the comment and the [all]
        // section.
        EXPECT_EQ(kvr_test::read_file(root / "boot/config.txt"), "# kept\ndisable_overscan=1\n[all]\narm_freq=1000\n");
        raspi_util::set_overscan_setting(false);
        EXPECT_TRUE(raspi_util::is_overscan_enabled());
    }
    // An unset KVR_SYSROOT or one equal to "/" is refused. The stub then fails, so there is no
    // reboot and config.txt stays as it was.
    for (const std::optional<std::string>& refused : {std::optional<std::string>{}, std::optional<std::string>{"/"}}) {
        kvr_test::scoped_env sysroot("KVR_SYSROOT", refused);
        stubs.clear();
        raspi_util::set_overscan_setting(true);
        EXPECT_EQ(stubs.calls(), (calls_t{overscan_1})) << "refused, so no reboot";
        EXPECT_TRUE(raspi_util::is_overscan_enabled());
    }
}

TEST_F(RaspiSystem, dhcp_service_commands_and_their_logs)
{
    struct row {
        int status;
        const char* flag;
    };
    // Status 0 is logged as success?=true and 3 as false. Enabling runs both enable and start.
    for (const row r : {row{0, "true"}, row{3, "false"}}) {
        stubs.clear();
        log.clear();
        stubs.set_status("sudo", r.status);
        raspi_util::disable_dhcp_service();
        raspi_util::enable_dhcp_service();
        EXPECT_EQ(stubs.calls(), (calls_t{{"sudo", "systemctl", "disable", "dhcpcd.service"},
                                          {"sudo", "systemctl", "enable", "dhcpcd.service"},
                                          {"sudo", "systemctl", "start", "dhcpcd.service"}}));
        const std::string f = r.flag;
        EXPECT_TRUE(log.contains("[info] Disabling dhcpcd service returned success?=" + f)) << log.text();
        EXPECT_TRUE(log.contains("[info] Enabling dhcpcd service returned success?=" + f)) << log.text();
        EXPECT_TRUE(log.contains("[info] Starting dhcpcd service returned success?=" + f)) << log.text();
    }
}

TEST_F(RaspiSystem, stopping_the_service_always_ends_with_code_15)
{
    // The exit code is 15 whether the stop command succeeds or fails.
    for (const int status : {0, 1}) {
        stubs.clear();
        log.clear();
        stubs.set_status("sudo", status);
        int code = -1;
        try {
            raspi_util::stop_service_and_exit_process();
        } catch (const helper::exit_process_exception& e) {
            code = e.exit_code;
            EXPECT_STREQ(e.what(), "Killing process");
        }
        EXPECT_EQ(code, 15);
        EXPECT_EQ(stubs.calls(), (calls_t{{"sudo", "systemctl", "stop", "kvr-lyvant.service"}}));
        EXPECT_TRUE(log.contains("[info] Disabling kvr-lyvant\n")) << log.text();
        EXPECT_TRUE(log.contains(std::string("[info] Disabling kvr-lyvant service returned success?=") +
                                 (status == 0 ? "true" : "false")))
            << log.text();
    }
}

TEST(RaspiAddress, loopback_and_missing_interfaces)
{
    EXPECT_EQ(raspi_util::ipv4_of("lo"), "127.0.0.1");
    EXPECT_EQ(raspi_util::ipv4_of("kvr-none0"), "");
    EXPECT_EQ(raspi_util::ipv4_of(""), "");
    // get_ipaddress reports the address of eth0.
    EXPECT_EQ(raspi_util::get_ipaddress(), raspi_util::ipv4_of("eth0"));
}

}  // namespace
