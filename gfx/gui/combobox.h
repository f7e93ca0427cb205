// A button that shows the chosen row of a drop-down list, which a mouse click opens below it.
#pragma once

#include "gui/listbox.h"
#include "gui/widgets.h"

#include <memory>
#include <string>

namespace orvgx {

// The drop-down belongs to its parent control: the combobox until it first opens, the
// GUI root from then on (drawn above everything). The combobox only watches it, so
// every operation here does nothing once it is gone.
class Combobox : public Button {
public:
    Combobox(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    void initialize_component() override;
    // The height is held to at most 32; the drop-down keeps its size.
    void set_size(Vec2<int> size) override;
    void dispose() override;
    using Button::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    std::shared_ptr<ListBox> listbox() const { return list.lock(); }
    // Widens the drop-down to a row that does not fit and grows it with the rows up to 199 pixels.
    void add_item(const std::wstring& text);
    int selected_index() const;   // 0 without a drop-down
    std::wstring selected_item() const;
    // Through the drop-down: sets the text, closes it and raises selection_changed.
    void set_selected_index(int i);

    static inline int _ComboboxCount = 0;

    eventhandler<event_args> selection_changed;

protected:
    std::weak_ptr<ListBox> list;
    std::shared_ptr<Style> knob_style;
    // The drop-down just closed because the press gave the combobox the focus:
    // the click that follows must not reopen it.
    bool closed_by_focus = false;
};

}  // namespace orvgx
