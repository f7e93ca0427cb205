// Snapshot writer: BMP files read back with stb_image, the queue bound, shutdown,
// file numbering and the failures that must lose only the one image.
#include "core/save_image_thread.h"
#include "storage_fixture.h"
#include "unwritable_directory.h"

#include <stb_image.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using orv_imagesource::image_descriptor;

namespace {

// desc.data points into bytes, so replacing bytes means setting desc.data again.
struct frame_buffer {
    std::vector<uint8_t> bytes;
    image_descriptor desc;
};

// A frame whose every line carries pitch - width * bpp bytes of padding (0xEE).
frame_buffer make_frame(uint32_t type, uint32_t width, uint32_t height, uint32_t bpp, uint32_t padding,
                        uint8_t seed = 0) {
    frame_buffer f;
    // One line's pixel bytes plus padding; for example, width 7, bpp 3 and padding 5 give a pitch
    // of 26.
    const uint32_t pitch = width * bpp + padding;
    // The whole buffer starts as 0xEE, so only pixel bytes are overwritten and the padding keeps
    // that value.
    f.bytes.assign(std::size_t{pitch} * height, 0xEE);
    // Byte x of line y becomes seed + 37y + 11x + 1, cut to 8 bits, so a shifted or swapped read
    // shows; for seed 0, y 1 and x 2 it is 60.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width * bpp; ++x)
            f.bytes[std::size_t{y} * pitch + x] = static_cast<uint8_t>(seed + y * 37 + x * 11 + 1);
    // Fields in order: type, width, height, pitch, data.
    f.desc = {type, width, height, pitch, f.bytes.data()};
    return f;
}

// The picture as stb_image returns it; channels is the count the file holds, while rgb always has
// 3 bytes per pixel.
struct decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> rgb;
};

decoded read_bmp(const fs::path& file) {
    decoded d;
    // The final 3 asks for RGB output whatever the file holds, so the copy below takes width *
    // height * 3 bytes.
    stbi_uc* px = stbi_load(file.c_str(), &d.width, &d.height, &d.channels, 3);
    if (px == nullptr) {
        // A failed read marks the test failed but still returns an empty result, so callers that
        // check rgb or sizes fail as well.
        ADD_FAILURE() << "stb_image cannot read " << file << ": " << stbi_failure_reason();
        return d;
    }
    d.rgb.assign(px, px + std::size_t(d.width) * d.height * 3);
    stbi_image_free(px);
    return d;
}

// Collects bare names, not paths, and directories count as entries.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().native());
    return names;
}

// The name of snapshot n; the tests find each file by the number the writer should have given it.
std::string numbered(int n) { return "kvr-lyvant-" + std::to_string(n) + ".bmp"; }

class SnapshotWriter : public kvr_test::storage_fixture {
protected:
    // Each test starts with the snapshot directory present and reported as mounted.
    void SetUp() override {
        fs::create_directories(drive);
        usb.set_mounted(drive, true);
    }
    // Both counts come from the log: info lines starting "Saved snapshot " and error lines
    // starting "failed to save image: ".
    std::size_t saved() const { return count_lines_starting(spdlog::level::info, "Saved snapshot "); }
    std::size_t failed() const { return count_lines_starting(spdlog::level::err, "failed to save image: "); }
    // Waits until n images were written or lost in all.
    void wait_for_images(std::size_t n) const {
        // Both outcomes are counted, because a lost image logs a failure instead of a save.
        wait_until([&] { return saved() + failed() >= n; });
    }

    fs::path drive = root / "media/kvr-lyvant-images";
};

TEST_F(SnapshotWriter, FilesReadBackEqualTheFramePixelForPixel) {
    struct row {
        const char* what;
        uint32_t type, bpp, width, height, padding;
    };
    // Each row gives type, bpp, width, height and padding; the odd widths and paddings make the
    // buffer pitch differ from a packed line.
    const row rows[] = {
        {"RGB24 single pixel", 1, 3, 1, 1, 0},
        {"RGB24 odd width, padded", 1, 3, 7, 5, 5},
        {"RGB24 wider, odd width, padded", 1, 3, 37, 3, 1},
        {"Y800 odd width, padded", 4, 1, 13, 4, 3},
        {"BGRx odd width, padded", 2, 4, 9, 6, 8},
        {"BGRx wider, odd width, padded", 2, 4, 33, 3, 4},
    };
    // One writer serves every row, so row n's file is number n - 1.
    save_image_thread writer;
    std::size_t n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto frame = make_frame(r.type, r.width, r.height, r.bpp, r.padding);
        // The one-pixel row replaces the pattern with known bytes; a pitch of 3 still fits them.
        if (r.width == 1) frame.bytes = {10, 20, 30};  // blue 10, green 20, red 30 in memory
        // Assigning a new vector may move its storage, so the pointer is taken again.
        frame.desc.data = frame.bytes.data();
        writer.save_image(frame.desc, drive);
        // The file is written on the worker thread, so it is read only after its outcome is
        // logged.
        wait_for_images(++n);
        const fs::path file = drive / numbered(static_cast<int>(n - 1));
        const decoded d = read_bmp(file);
        ASSERT_EQ(d.width, static_cast<int>(r.width));
        ASSERT_EQ(d.height, static_cast<int>(r.height));
        EXPECT_EQ(d.channels, 3);  // 24-bit files throughout
        for (uint32_t y = 0; y < r.height; ++y)
            for (uint32_t x = 0; x < r.width; ++x) {
                const uint8_t* s = frame.bytes.data() + std::size_t{y} * frame.desc.pitch + x * r.bpp;
                const uint8_t* got = d.rgb.data() + (std::size_t{y} * r.width + x) * 3;
                // One-byte pixels are expected grey, with the byte in all three channels; 3- and
                // 4-byte pixels are read as blue, green, red in memory, so {10, 20, 30} should
                // decode to red 30, green 20, blue 10.
                const uint8_t want[3] = {r.bpp == 1 ? s[0] : s[2], r.bpp == 1 ? s[0] : s[1], s[0]};
                ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                    << "pixel " << x << "," << y << ": got " << int(got[0]) << " " << int(got[1]) << " "
                    << int(got[2]) << ", want " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
            }
        if (r.width == 1) {
            // The file's one pixel, as BMP stores it: blue, green, red after the 54-byte header.
            const std::string bytes = kvr_test::read_file(file);
            // A 54-byte header plus the three bytes of the single pixel.
            ASSERT_GE(bytes.size(), 57u);
            EXPECT_EQ(bytes.substr(54, 3), std::string("\x0a\x14\x1e", 3));
        }
    }
    EXPECT_EQ(failed(), 0u);
    kvr_test::expect_remount_windows(stubs.calls());
}

TEST_F(SnapshotWriter, ElevenWaitWhileTheWorkerIsHeldAndTheTwelfthIsDropped) {
    save_image_thread writer;
    std::vector<frame_buffer> frames;
    // Seeds 0, 10, 20 and so on give each frame its own first byte, 1, 11, 21 and so on, which
    // later identifies it.
    for (int i = 0; i <= 12; ++i) frames.push_back(make_frame(4, 3, 2, 1, 0, static_cast<uint8_t>(i * 10)));
    usb.close_gate();
    writer.save_image(frames[0].desc, drive);
    // Waits until frame 0 is taken out, so all twelve later frames compete for the queue.
    usb.wait_until_held(1);  // the worker holds frame 0, the queue is empty
    for (int i = 1; i <= 12; ++i) writer.save_image(frames[i].desc, drive);
    usb.open_gate();
    // Twelve outcomes are expected: frame 0 plus eleven queued frames.
    wait_for_images(12);
    ASSERT_EQ(names_in(drive).size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const decoded d = read_bmp(drive / numbered(i));
        ASSERT_FALSE(d.rgb.empty());
        // File i must hold frame i, so the queue keeps order and the frame left out is frame 12.
        EXPECT_EQ(d.rgb[0], frames[i].bytes[0]) << "file " << i << " holds another frame";
    }
    EXPECT_EQ(failed(), 0u);
}

TEST_F(SnapshotWriter, DestructionWithTenWaitingFinishesOnlyTheImageInHand) {
    auto writer = std::make_unique<save_image_thread>();
    auto frame = make_frame(1, 4, 4, 3, 0);
    usb.close_gate();
    writer->save_image(frame.desc, drive);
    usb.wait_until_held(1);
    for (int i = 0; i < 10; ++i) writer->save_image(frame.desc, drive);
    // The destructor waits for the image in hand while the gate is still closed, so it runs on a
    // second thread.
    std::thread destroyer([&] { writer.reset(); });
    // The drop warning appears while the worker is still held, so the test waits for it before
    // opening the gate.
    wait_until([&] {
        return count_lines(spdlog::level::warn, "Snapshot writer stopping: 10 queued images dropped") == 1;
    });
    usb.open_gate();
    destroyer.join();
    // Only the image in hand reaches the drive; the ten queued ones leave no file.
    EXPECT_EQ(names_in(drive), (std::set<std::string>{numbered(0)}));
    EXPECT_EQ(saved(), 1u);
}

TEST_F(SnapshotWriter, NumbersSkipTakenNamesAndOnlyGrow) {
    struct row {
        const char* what;
        std::vector<int> files;  // present before the run
        std::vector<int> dirs;
        std::vector<int> expected;  // numbers of two snapshots in a row
        bool remove_zero_between = false;
    };
    // Each row lists the taken numbers and the two numbers the new snapshots must get.
    const row rows[] = {
        {"files 0 to 4 present", {0, 1, 2, 3, 4}, {}, {5, 6}},
        {"a directory named like file 0", {}, {0}, {1, 2}},
        {"a gap is used, then the count goes on", {1}, {}, {0, 2}},
        {"a freed lower number is not reused", {0}, {}, {1, 2}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh directory and a new writer for each row, so no state carries over between rows.
        fs::remove_all(drive);
        fs::create_directories(drive);
        for (int n : r.files) kvr_test::write_file(drive / numbered(n), "x");
        for (int n : r.dirs) fs::create_directory(drive / numbered(n));
        save_image_thread writer;
        const auto frame = make_frame(4, 2, 2, 1, 0);
        const std::size_t before = saved();
        writer.save_image(frame.desc, drive);
        wait_until([&] { return saved() == before + 1; });
        // Freeing number 0 between the two saves checks that the second number is still higher
        // than the first.
        if (r.remove_zero_between) fs::remove(drive / numbered(0));
        writer.save_image(frame.desc, drive);
        wait_until([&] { return saved() == before + 2; });
        for (int n : r.expected) EXPECT_FALSE(read_bmp(drive / numbered(n)).rgb.empty()) << numbered(n);
        // Pre-existing entries plus two new files, less the removed file 0.
        EXPECT_EQ(names_in(drive).size(), r.files.size() + r.dirs.size() + 2 - (r.remove_zero_between ? 1 : 0));
    }
}

// Files may grow to limit bytes; a longer write fails with EFBIG instead of a signal.
class file_size_limit {
public:
    // Keeps the old limits, then ignores SIGXFSZ so that a write past the limit fails instead of
    // ending the process.
    explicit file_size_limit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = previous_;
        // Only the soft limit changes; the hard limit stays as it was.
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit previous_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(SnapshotWriter, FailuresLoseOnlyTheirImageAndLeaveRootReadOnly) {
    enum class fault { unwritable, full, drive_gone };
    struct row {
        const char* what;
        fault kind;
    };
    const row rows[] = {
        {"unwritable directory", fault::unwritable},
        {"full drive", fault::full},
        {"drive gone before the write", fault::drive_gone},
    };
    save_image_thread writer;
    // 64 * 64 * 3 is 12288 bytes, above the 4096-byte limit of the full-drive row, so that write
    // must fail.
    const auto frame = make_frame(1, 64, 64, 3, 0);  // 12 KiB of pixels
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared so that the remount check sees only this row's calls.
        stubs.clear();
        const auto before = names_in(drive);
        const std::size_t failed_before = failed(), saved_before = saved();
        {
            // Each fault lives only inside this block; leaving it restores writability and the
            // size limit before the follow-up save.
            std::optional<kvr_test::unwritable_directory> locked;
            std::optional<file_size_limit> limit;
            switch (r.kind) {
                case fault::unwritable:
                    locked.emplace(drive);
                    if (!locked->ok()) {
                        ADD_FAILURE() << "cannot make a directory unwritable here";
                        // Skips the row if the directory cannot be locked.
                        continue;
                    }
                    break;
                case fault::full: limit.emplace(4096); break;
                case fault::drive_gone: usb.set_mounted(drive, false); break;
            }
            writer.save_image(frame.desc, drive);
            wait_until([&] { return failed() + saved() > failed_before + saved_before; });
            // The drive is back before the follow-up save.
            usb.set_mounted(drive, true);
        }
        EXPECT_EQ(failed(), failed_before + 1);
        const auto lines = log.lines();
        // The error must be the last line written and must end with a newline.
        EXPECT_EQ(lines.back().first, spdlog::level::err);
        EXPECT_EQ(lines.back().second.back(), '\n');
        EXPECT_EQ(names_in(drive), before) << "a partial or misplaced file was left";
        const auto calls = stubs.calls();
        // Checked only when calls were recorded, since a fault may leave none.
        if (!calls.empty()) kvr_test::expect_remount_windows(calls);  // "/" ends read-only

        // One lost image must not stop the worker: the next save has to succeed.
        writer.save_image(frame.desc, drive);
        wait_until([&] { return saved() == saved_before + 1; });
        EXPECT_EQ(names_in(drive).size(), before.size() + 1) << "the next image was not written";
    }
}

TEST_F(SnapshotWriter, ADrivePulledAfterTheMountCheckNeverGetsTheFileOntoTheCard) {
    // A drive that really mounts over the mount directory: the stand-in's gate holds
    // the worker after it found the drive mounted, before it names and creates the file.
    const fs::path stick = root / "stick";
    fs::create_directories(stick);
    // The stick already holds file 0, so a write that lands on it takes number 1.
    kvr_test::write_file(stick / numbered(0), "an older snapshot");
    kvr_sim::sim_usb with_drive(stick);
    app::scoped_mount_ops use{with_drive};
    const fs::path mount_dir = root / "media/kvr-lyvant-stick";
    fs::create_directories(mount_dir);
    ASSERT_EQ(with_drive.mount("/dev/sda1", mount_dir.native(), "vfat", 0, "uid=1000,gid=1000"), 0);

    save_image_thread writer;
    const auto frame = make_frame(4, 8, 4, 1, 0);
    with_drive.close_gate();
    writer.save_image(frame.desc, mount_dir);
    with_drive.wait_until_held(1);
    // Pulled while the worker is held after its mount check and before it picks the file name.
    with_drive.pull(mount_dir);
    with_drive.open_gate();
    wait_for_images(1);

    EXPECT_EQ(saved(), 0u);
    // The pulled drive's directory is gone: the first number looks free, and its create fails.
    EXPECT_EQ(count_lines(spdlog::level::err, "failed to save image: " + (mount_dir / numbered(0)).native() +
                                                  ": No such file or directory\n"),
              1u);
    // The mount point remains a real directory, not a link.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(mount_dir)));
    EXPECT_TRUE(names_in(mount_dir).empty()) << "the snapshot landed on the card";
    // The stick is untouched: it still holds only its older file.
    EXPECT_EQ(names_in(stick), (std::set<std::string>{numbered(0)}));
    kvr_test::expect_remount_windows(stubs.calls());  // "/" ends read-only

    // Back in, the drive takes the next snapshot.
    ASSERT_EQ(with_drive.mount("/dev/sda1", mount_dir.native(), "vfat", 0, "uid=1000,gid=1000"), 0);
    writer.save_image(frame.desc, mount_dir);
    // The stick now takes number 1, because its file 0 is taken.
    wait_for_images(2);
    EXPECT_EQ(names_in(stick), (std::set<std::string>{numbered(0), numbered(1)}));
}

TEST_F(SnapshotWriter, UnusableFramesAreRefusedWithAMessage) {
    save_image_thread writer;
    auto frame = make_frame(1, 4, 2, 3, 0);
    struct row {
        const char* what;
        image_descriptor desc;
    };
    // Descriptor order is type, width, height, pitch, data; a pitch of 11 is one byte short of 4 *
    // 3.
    const row rows[] = {
        {"Bayer type", {5, 4, 2, 4, frame.bytes.data()}},
        {"pitch shorter than a line", {1, 4, 2, 11, frame.bytes.data()}},
        {"no data", {1, 4, 2, 12, nullptr}},
        {"empty", {4, 0, 2, 0, frame.bytes.data()}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::size_t before = failed();
        writer.save_image(r.desc, drive);
        // Checked right after the call with no wait, so each refusal is logged before save_image
        // returns.
        EXPECT_EQ(failed(), before + 1);
    }
    EXPECT_TRUE(names_in(drive).empty());
}

// Producer and worker at once, for the thread sanitizer: frames keep coming while files are written.
TEST_F(SnapshotWriter, ProducerAndWorkerRunTogether) {
    // BGRx frame with 4 padding bytes, a pitch of 68.
    const auto frame = make_frame(2, 16, 8, 4, 4);
    {
        save_image_thread writer;
        std::thread producer([&] {
            for (int i = 0; i < 40; ++i) {
                writer.save_image(frame.desc, drive);
                (void)writer.is_busy();
            }
        });
        producer.join();
        // At least one file exists before the writer is destroyed; queued images may be dropped
        // then, so no total is checked.
        wait_until([&] { return saved() > 0; });
    }
    const auto names = names_in(drive);
    EXPECT_FALSE(names.empty());
    // Every file that was written must be whole, with the frame's width of 16.
    for (const auto& n : names) EXPECT_EQ(read_bmp(drive / n).width, 16) << n;
    EXPECT_EQ(failed(), 0u);
}

}  // namespace
