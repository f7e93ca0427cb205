// A keyboard-driven editor of named list parameters: name/value rows, the value picked from a pop-up list.
#pragma once

#include "gui/table_layout_panel.h"
#include "gui/widgets.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvgx {

class PropertyGrid : public TableLayoutPanel {
public:
    struct param_container {
        virtual ~param_container() = default;
    };
    struct list_param_container : param_container {
        std::vector<std::wstring> options;  // in the order the pop-up shows them
        std::wstring value;
        std::function<void(const std::wstring&)> on_change;  // may be empty
    };
    struct param_tuple {
        std::shared_ptr<Label> name_label;
        std::shared_ptr<Label> value_label;
    };

    PropertyGrid(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    void initialize_component() override;
    using Control::send_message;
    // Up and Down (wrapping) and Enter when the grid itself is the target; then the base routing.
    void send_message(Message& m) override;

    // Two labels, children of the GUI root until the caller puts them into cells.
    param_tuple add_parameter(const std::wstring& name, std::wstring value);
    // A new name adds a row; an existing one takes the new options and value and keeps its
    // first callback (refreshing owners pass an empty one).
    void add_list_paramater(const std::wstring& name, std::wstring value, std::vector<std::wstring> options,
                            std::function<void(const std::wstring&)> on_change);
    // Opens the pop-up list of `p` over the value column; it takes the keys until it closes.
    void create_list_panel(list_param_container* p);
    void close_interface_panel();
    // The screen rectangle of the value column: where the pop-up opens.
    Rect itf_ctrl_location() const;

    int current_row = 0;  // where Up and Down move from; owners writing selected_row do not move it
    std::map<std::wstring, std::shared_ptr<param_container>> parameters;
    std::shared_ptr<Control> interface_panel;  // the open pop-up list, a child of the GUI root

private:
    // The pop-up's key handler; `list` is the pop-up that received the key.
    void list_key(const std::shared_ptr<Control>& list, int key);
    int first_column_width() const { return column_styles.empty() ? 0 : column_styles[0].width; }
};

}  // namespace orvgx
