// The program's end during a keyboard scan, in a death test of its own: gtest's threadsafe
// style starts the test program again through /proc/self/exe.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "input_seam.h"

namespace {

// Holds each keyboard scan for a while, so an exit lands in the middle of one.
class slow_scan_seam : public orvgx::input_seam {
public:
    explicit slow_scan_seam(std::filesystem::path dir) : dir_(std::move(dir))
    {
        std::ofstream(dir_ / "usb-kbd-event-kbd");  // listed, never opened: its failure is logged
    }
    std::string keyboard_directory() const override
    {
        {
            std::lock_guard lock(mutex_);
            scanning_ = true;
        }
        changed_.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return dir_.string();
    }
    std::string mouse_path() const override { return (dir_ / "no-mouse").string(); }
    std::optional<orvgx::hid_device_handle> open_input_device(const std::string&) override { return std::nullopt; }
    void wait_for_scan() const
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return scanning_; });
    }

private:
    std::filesystem::path dir_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool scanning_ = false;
};

}  // namespace

class Display : public kvr_test::display_test {};

// The program may end while the keyboard scan is inside a pass: the scan finishes and
// logs before the logger is gone.
TEST_F(Display, ExitDuringAKeyboardScanIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static slow_scan_seam* const seam = new slow_scan_seam(dir.path());  // used until the exit
            orvgx::install_input_system(*seam);
            orvgx::create_graphics(1920, 1080, 60, false, true);
            seam->wait_for_scan();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
