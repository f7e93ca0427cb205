// A vertical scroll bar (arrows, track, thumb) and the list of text rows that scrolls with one.
#pragma once

#include "gui/control.h"

#include <memory>
#include <string>
#include <vector>

namespace orvgx {

class VerticalScrollBar : public Control {
public:
    VerticalScrollBar(int x, int y, int w, int h, const std::wstring& text, std::shared_ptr<Control> parent);

    using Control::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    int maximum() const { return maximum_; }
    int value() const { return value_; }
    // A request equal to the value does nothing; any other is clamped and raises
    // value_changed, also when the clamp leaves the value where it was.
    void set_value(int v);
    void set_maximum(int m);
    // The value for the mouse's height over the track; `origin` is absolute_position().
    int value_from_mouse(Vec2<int> origin) const;
    // Every part to `normal`, then `part` (1 up, 2 down, 4 thumb) to `special`.
    void SetStates(int part, const std::string& normal, const std::string& special);

    static void DrawArrowUp(Graphics& g, int x, int y);
    static void DrawArrowDown(Graphics& g, int x, int y);

    static inline int _VerticalScrollBarCount = 0;

    eventhandler<event_args> value_changed;

protected:
    // 1 up arrow, 2 down arrow, 4 track, for a mouse at screen height `y`.
    int part_at(int y) const;

    Rect thumb_rect;
    std::shared_ptr<Style> fader_style;
    std::shared_ptr<Style> button_style;
    std::shared_ptr<Style> arrow_style;
    int minimum = 0;
    int maximum_ = 10;
    int value_ = 5;
    int arrow_height = 18;
    int thumb_height = 30;
    bool arrow_pressed = false;
    bool dragging = false;
    std::string up_state = "active";
    std::string down_state = "active";
    std::string thumb_state = "active";
};

class ListBox : public Control {
public:
    struct list_item {
        std::wstring text;
    };

    ListBox(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    void initialize_component() override;
    void set_size(Vec2<int> size) override;
    void dispose() override;
    using Control::send_message;
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    void add_item(const std::wstring& text);
    // Only before an existing row; appending is add_item's.
    void insert_item(int index, const std::wstring& text);
    void remove_item(int index);
    // Keeps the bar's range until the next row change.
    void clear();
    int item_count() const { return static_cast<int>(items.size()); }
    int find_item(const std::wstring& text) const;
    std::wstring get_item(int index) const;  // "" outside the rows

    int selected_index() const { return selected_index_; }
    std::wstring selected_item() const { return get_item(selected_index_); }
    // Clamps into the rows (0 for none) and raises selection_changed unless the
    // request equals the index; never scrolls.
    void set_selected_index(int i);

    int item_height() const { return item_height_; }
    void set_item_height(int h) { item_height_ = h; }
    std::shared_ptr<VerticalScrollBar> scrollbar() const { return scrollbar_; }
    // Scrolls to the end, so that the last row shows.
    void scroll_to_caret();
    void update_internal();

    static inline int _ListBoxCount = 0;

    bool show_selection = true;
    eventhandler<event_args> selection_changed;

protected:
    // The row under a mouse at screen height `y`, within the rows (0 for none).
    int row_at(int y) const;

    std::vector<list_item> items;
    std::shared_ptr<VerticalScrollBar> scrollbar_;
    std::shared_ptr<Style> item_style;
    std::shared_ptr<Style> selected_style;
    std::shared_ptr<Style> hover_style;
    std::shared_ptr<Style> active_style;
    Vec2<float> text_size;
    int item_height_ = 0;
    int selected_index_ = -1;
    int hover_index_ = -1;
};

}  // namespace orvgx
