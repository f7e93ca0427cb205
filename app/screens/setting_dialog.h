// The "Device Properties" window: every camera property as a row of a table, grouped into one
// accordion per category and one page per property item, walked with the keyboard; Enter on a row
// opens an editor (a slider, an On/Off or value list, a push button) that writes the camera at once.
// Simple mode shows the common items and elements only; advanced mode shows everything.
#pragma once

#include "gui/accordion.h"
#include "gui/listbox.h"
#include "gui/table_layout_panel.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "image.h"
#include "imagesource.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class settings_dialog : public orvgx::Window {
public:
    settings_dialog(std::shared_ptr<orv_imagesource::imagesource_base> source, std::shared_ptr<orvgx::Image> icon);

    // Before each showing: a fresh build from the source's properties, at level 0 with no editor open.
    void update(std::shared_ptr<orv_imagesource::imagesource_base> source);
    // The category list keeps the focus, also while hidden.
    void set_visible(bool on) override;
    using orvgx::Window::send_message;
    void send_message(orvgx::Message& m) override;
    // The full rebuild: list, buttons, one panel per category, its pages and rows.
    void initialize_component() override;
    void release();

    // Every property to its default (push buttons excepted, hidden ones included), then a rebuild.
    void reset_properties();

    // Row captions and page names.
    static std::wstring get_page_name(const orv_imagesource::property_item* item);
    static std::wstring get_element_name(const std::shared_ptr<orv_imagesource::property_element>& element,
                                         const std::wstring& default_name);

    int scroll_step = 24;
    int band_top = 120;
    int band_bottom = 360;
    bool advanced = false;
    std::shared_ptr<orv_imagesource::imagesource_base> source;
    std::shared_ptr<orvgx::ListBox> category_list;
    std::shared_ptr<orvgx::Button> reset_button;
    std::shared_ptr<orvgx::Button> mode_button;
    std::shared_ptr<orvgx::Image> icon;
    std::map<std::wstring, std::shared_ptr<orvgx::Accordion>> category_panels;
    std::shared_ptr<orvgx::Accordion> visible_panel;
    // Armed by an editor; refreshed when the dialog's timeout fires, if it still belongs to the
    // source's current model.
    orv_imagesource::property_interface* pending_refresh = nullptr;
    int level = 0;  // 0 list and buttons, 1 rows of a page, 2 an editor is open
    int page_index = 0;
    std::shared_ptr<orvgx::TableLayoutPanel> current_table;
    std::shared_ptr<orvgx::Control> interface_panel;  // the open editor, a child of the GUI root
    // Esc or Backspace at level 0; must be set before such a key arrives.
    std::function<void()> on_close;

    // Simple mode's item and element types.
    static const int property_item_whitelist[12];
    static const int property_element_whitelist[8];

private:
    using element_ptr = std::shared_ptr<orv_imagesource::property_element>;
    using item_ptr = std::shared_ptr<orv_imagesource::property_item>;
    using element_types = std::vector<orv_imagesource::property_element_type>;

    std::shared_ptr<orvgx::Accordion> get_category_panel(const std::wstring& category);
    std::shared_ptr<orvgx::TableLayoutPanel> get_page(const std::wstring& category, const std::wstring& page_name);
    void update_elements(const item_ptr& item, element_types skip, const std::wstring& category,
                         const std::wstring& default_name);
    void add_elements(const item_ptr& item, element_types skip, const std::wstring& category,
                      const std::wstring& default_name);
    void add_element(const element_ptr& element, const std::wstring& category, const std::wstring& default_name);
    void add_itf_control(const std::shared_ptr<orvgx::Control>& value_control, const std::wstring& caption,
                         const std::shared_ptr<orvgx::TableLayoutPanel>& table);
    std::shared_ptr<orvgx::Control> create_range_control(const std::shared_ptr<orv_imagesource::property_range>& itf);
    std::shared_ptr<orvgx::Control> create_abs_control(const std::shared_ptr<orv_imagesource::property_abs>& itf);
    std::shared_ptr<orvgx::Control> create_list_control(const std::shared_ptr<orv_imagesource::property_list>& itf);
    std::shared_ptr<orvgx::Control> create_switch_control(const std::shared_ptr<orv_imagesource::property_switch>& itf);
    std::shared_ptr<orvgx::Control> create_push_control(const std::shared_ptr<orv_imagesource::property_push>& itf);

    // Navigation.
    void category_selected();
    std::shared_ptr<orvgx::TableLayoutPanel> get_selected_property_table();
    std::shared_ptr<orvgx::Control> get_interface_control();
    void update_scroll_position(bool moving_down);
    void enter_rows();
    void leave_rows();
    void search_row(bool down);
    void open_editor();

    // The editors (setting_dialog_editors.cpp).
    void create_range_panel(orv_imagesource::property_range* itf);
    void create_abs_panel(orv_imagesource::property_abs* itf);
    void create_switch_panel(orv_imagesource::property_switch* itf);
    void create_list_panel(orv_imagesource::property_list* itf);
    void create_push_panel(const std::shared_ptr<orvgx::Control>& value_control, orv_imagesource::property_push* itf);
    // A slider editor's two handlers.
    template <class Slider, class Interface>
    void connect_slider(Slider& slider, Interface* itf);
    // A list editor's keys; `write` sends the chosen entry to the camera.
    void connect_list(orvgx::ListBox& list, orv_imagesource::property_interface* itf,
                      std::function<void(const orvgx::ListBox&)> write, bool refresh_later);
    // Tag, focus and the dialog's record of a new editor.
    void show_editor(const std::shared_ptr<orvgx::Control>& editor, orv_imagesource::property_interface* itf);
    orvgx::Rect editor_area() const;
    void close_interface_panel();
    // The value control of the selected row, when it is a label.
    std::shared_ptr<orvgx::Label> row_label();
    void arm_refresh(orv_imagesource::property_interface* itf);
    void run_pending_refresh();
    void update_property_item_group(orv_imagesource::property_item_type item_type,
                                    orv_imagesource::property_interface* changed);

    // The model the rows were built from: the rows' tags and the editors point into it, so it
    // lives until the next rebuild, whatever the source does with its own list meanwhile.
    std::vector<item_ptr> shown_model;
};
