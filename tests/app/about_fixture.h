// The About dialog's tests: the main view on the virtual card over a recording camera, a board under
// a test system root (serial number, model, config.txt), and the dialog the view made.
#pragma once

#include "core/raspi_util.h"
#include "gui/gui.h"
#include "screens/about_menu_dialog.h"
#include "screens_fixture.h"
#include "system_root.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app_test {

inline const std::string board_model = "Raspberry Pi 3 Model B Plus Rev 1.3";

class about_fixture : public screens_fixture {
protected:
    void SetUp() override
    {
        screens_fixture::SetUp();
        raspi_util::test_hooks::reset_caches();
        // The loopback interface always has its address; the fixture's wired one is chosen per test.
        raspi_util::test_hooks::set_wired_interface("lo");
        board(std::string("000000001234abcd\0", 17), board_model + std::string("\0\n", 2));
        config("disable_overscan=0\n");
    }
    void TearDown() override
    {
        screens_fixture::TearDown();
        raspi_util::test_hooks::set_wired_interface("eth0");
        raspi_util::test_hooks::reset_caches();
    }

    // nullopt removes the file.
    void board(const std::optional<std::string>& serial, const std::optional<std::string>& model)
    {
        put("sys/firmware/devicetree/base/serial-number", serial);
        put("proc/device-tree/model", model);
        raspi_util::test_hooks::reset_caches();
    }
    void config(const std::optional<std::string>& text) { put("boot/config.txt", text); }
    void put(const std::string& relative, const std::optional<std::string>& content)
    {
        const std::filesystem::path p = sysroot.path() / relative;
        std::filesystem::create_directories(p.parent_path());
        if (content) {
            kvr_test::write_file(p, *content);
        } else {
            std::filesystem::remove(p);
        }
    }

    // The view's About dialog, made with the other dialogs.
    std::shared_ptr<about_menu_dialog> about()
    {
        view->update_main_menu_dialog(false);
        return main_view_probe::about(*view);
    }

    // A key press as the toolkit delivers it: to the target's send_message, through its ancestors.
    static orvgx::Message key_press(const std::shared_ptr<orvgx::Control>& target, int key)
    {
        orvgx::Message m;
        m.type = orvgx::MessageType::key_press;
        m.key = key;
        m.control = target;
        target->send_message(m);
        return m;
    }
    // Enter on the entry of that text.
    static void choose(const std::shared_ptr<about_menu_dialog>& d, const std::wstring& entry)
    {
        const int row = d->list->find_item(entry);
        ASSERT_GE(row, 0) << helper::wstring_to_utf8(entry);
        d->list->set_selected_index(row);
        key_press(d->list, KEY_ENTER);
    }

    // Messages waiting for the toolkit's next update.
    static std::vector<orvgx::Message> queued()
    {
        auto& st = orvgx::gui::gui_state::get_state();
        std::lock_guard lock(st.queue_mutex);
        return st.message_queue;
    }

    kvr_test::temp_dir sysroot;
    helper::scoped_system_root use_sysroot{sysroot.path()};
};

}  // namespace app_test
