// Settings and system files that are not plain files: a FIFO, a directory, a link to a device, a
// link to a file elsewhere and a file over the size bound, each in place of every file the
// application reads or probes. Each call returns, logs what it refuses by name, and changes nothing
// outside the settings directory.
#include "core/main_model.h"
#include "core/raspi_util.h"
#include "display_settings.h"
#include "screens/crosshair_dialog.h"

#include "dialog_fixture.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

enum class kind { fifo, directory, link_to_device, link_outside, oversized };

const char* name_of(kind k)
{
    switch (k) {
    case kind::fifo: return "a FIFO";
    case kind::directory: return "a directory";
    case kind::link_to_device: return "a link to /dev/zero";
    case kind::link_outside: return "a link to a file outside";
    case kind::oversized: return "a file over the size bound";
    }
    return "?";
}

// Runs `call` on a thread of its own, so that a call blocked for good fails the test rather than
// hanging it. The bound only decides how long a call that never returns is waited for.
void returns(const std::function<void()>& call, const fs::path& entry, const std::string& what)
{
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << what << ": the call did not return";
        // A call blocked in open() on the FIFO goes on once a partner has come and gone.
        const int fd = ::open(entry.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        if (done.wait_for(20s) != std::future_status::ready) {
            std::fprintf(stderr, "%s: the call never returned\n", what.c_str());
            std::abort();
        }
    }
    runner.join();
    try {
        done.get();
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": the call threw: " << e.what();
    }
}

// What stands at a path, told without following a link.
std::string describe(const fs::path& p)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    switch (st.type()) {
    case fs::file_type::fifo: return "fifo";
    case fs::file_type::directory:
        return "directory of " + std::to_string(std::distance(fs::directory_iterator(p), {}));
    case fs::file_type::symlink: return "link to " + fs::read_symlink(p).string();
    case fs::file_type::regular: return "file of " + std::to_string(fs::file_size(p));
    default: return "other";
    }
}

class OutsideFiles : public app_test::dialog_fixture {
protected:
    void SetUp() override
    {
        dialog_fixture::SetUp();
        open_display();
        raspi_util::test_hooks::reset_caches();
        kvr_test::write_file(outside, "");
    }
    void TearDown() override
    {
        raspi_util::test_hooks::reset_caches();
        dialog_fixture::TearDown();
    }

    void make(kind k, const fs::path& p)
    {
        fs::create_directories(p.parent_path());
        switch (k) {
        case kind::fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); break;
        case kind::directory: fs::create_directory(p); break;
        case kind::link_to_device: fs::create_symlink("/dev/zero", p); break;
        case kind::link_outside: fs::create_symlink(outside, p); break;
        case kind::oversized:
            // Sparse: no 16 MiB written.
            std::ofstream(p).close();
            fs::resize_file(p, helper::max_text_file_size + 1);
            break;
        }
    }

    fs::path settings = dir / "settings";
    fs::path outside = dir / "outside.txt";
};

// Each place's reader and what it makes of a missing file and of `outside_text` reached by a link.
struct place {
    const char* name;
    fs::path entry;
    std::string outside_text;
    std::function<std::string()> call;
    std::string refused;       // a missing file, or for the probe an unwritable directory
    std::string through_link;  // the file outside, read as any regular file
    std::string oversized;
    bool load_text_file;  // the reader logs "Failed to load file '{}'"
};

TEST_F(OutsideFiles, every_reader_and_the_write_probe_take_only_regular_files_of_bounded_size)
{
    auto crosshair = orvgx::Control::create_new<crosshair_menu_dialog>(gfx.get(), gfx->loadImage(L"icon.png"));
    const fs::path sys = root.path();
    const std::vector<place> places = {
        {"device state", settings / "E2E Cam.json", R"({"x": 1})", [] { return app::read_From_file("E2E Cam"); }, "",
         R"({"x": 1})", "", true},
        {"crosshair settings", settings / "crosshair_settings.txt", R"({"settings": {"visible": true}})",
         [&] {
             crosshair->visible = false;
             crosshair->load_crosshair_settings();
             return crosshair->visible ? "visible"s : "hidden"s;
         },
         "hidden", "visible", "hidden", true},
        {"display info", settings / "display-info-MON1.txt", "1280,720,60",
         [] {
             return orvgx::format_display_mode(orvgx::startup_display_mode({1920, 1080, 60}, "MON1"));
         },
         "1920,1080,60", "1280,720,60", "1920,1080,60", true},
        {"config.txt", sys / "boot/config.txt", "disable_overscan=0\n",
         [] { return raspi_util::is_overscan_enabled() ? "enabled"s : "disabled"s; }, "disabled", "enabled", "disabled",
         false},
        {"serial number", sys / "sys/firmware/devicetree/base/serial-number", "00001234\0"s,
         [] {
             raspi_util::test_hooks::reset_caches();
             return fmt::format("{:x}", raspi_util::get_full_serial_number());
         },
         "0", "1234", "0", true},
        {"model", sys / "proc/device-tree/model", "Pi\0"s,
         [] {
             raspi_util::test_hooks::reset_caches();
             return raspi_util::get_board_revision();
         },
         "", "Pi", "", true},
        // The probe is made and emptied only as a regular file of its own; anything else leaves the
        // directory needing a remount for every save.
        {"write-test", settings / "write-test", "keep these bytes",
         [&] {
             helper::setup_directory_paths(dir / "data", settings);
             stubs.clear();
             {
                 helper::filesys_rw_raii guard;
             }
             return stubs.calls().empty() ? "writable"s : "remounts"s;
         },
         "remounts", "remounts", "writable", false},
    };

    for (const place& p : places) {
        for (const kind k : {kind::fifo, kind::directory, kind::link_to_device, kind::link_outside, kind::oversized}) {
            const std::string what = std::string(p.name) + " as " + name_of(k);
            kvr_test::write_file(outside, p.outside_text);
            make(k, p.entry);
            const std::string before = describe(p.entry);
            log.clear();

            std::string result;
            returns([&] { result = p.call(); }, p.entry, what);

            const std::string expected = k == kind::link_outside ? p.through_link
                                         : k == kind::oversized  ? p.oversized
                                                                 : p.refused;
            // A result of megabytes is shown by its size only.
            EXPECT_TRUE(result == expected)
                << what << ": " << (result.size() > 100 ? std::to_string(result.size()) + " bytes" : result)
                << " instead of " << expected;
            EXPECT_EQ(kvr_test::read_file(outside), p.outside_text) << what;
            if (!(k == kind::oversized && expected == "writable")) {
                EXPECT_EQ(describe(p.entry), before) << what;
            }
            const bool taken = k == kind::link_outside || expected == "writable";
            if (!taken) {
                const std::string shown = what + "\n" + log.text();
                EXPECT_TRUE(log.contains(p.entry.string())) << shown;
                EXPECT_FALSE(log.contains("Loading file '" + p.entry.string() + "' succeeded")) << shown;
                if (p.load_text_file) {
                    EXPECT_TRUE(log.contains("[info] Failed to load file '" + p.entry.string() + "'")) << shown;
                }
            }

            fs::remove_all(p.entry);
        }
    }
    // The probe as start-up makes it: a plain empty file.
    helper::setup_directory_paths(dir / "data", settings);
    EXPECT_EQ(describe(settings / "write-test"), "file of 0");
}

}  // namespace
