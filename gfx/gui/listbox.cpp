// VerticalScrollBar and ListBox: values and hit zones, rows, selection, wheel and drawing.
#include "gui/listbox.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"
#include "gui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvgx {

namespace {

// Adds margin, border and padding on side `i` of a style. The list sizes its rows from side 3 and
// side 1.
int inset_sum(const Style& s, int i) { return s.margin[i] + s.border[i] + s.padding[i]; }

}  // namespace

// ---- VerticalScrollBar ----

VerticalScrollBar::VerticalScrollBar(int x, int y, int w, int h, const std::wstring& text,
                                     std::shared_ptr<Control> parent)
    : Control(x, y, w, h, text, std::move(parent))
{
    style_ = gui::get_style("verticalScrollBar");
    fader_style = style_->get_state("fader");
    button_style = style_->get_state("button");
    arrow_style = style_->get_state("arrow");
    update_size();
    // A class-wide counter gives each bar its own name: the first is VerticalScrollBar0, the next
    // VerticalScrollBar1.
    name_ = L"VerticalScrollBar" + std::to_wstring(_VerticalScrollBarCount++);
}

void VerticalScrollBar::set_value(int v)
{
    if (v == value_)
        return;
    // std::clamp needs minimum <= maximum_. set_maximum keeps this by lowering `minimum` when it
    // must.
    value_ = std::clamp(v, minimum, maximum_);
    value_changed(self.lock(), event_args::empty());
}

void VerticalScrollBar::set_maximum(int m)
{
    maximum_ = m;
    // A maximum below the minimum pulls the minimum down with it, so the range is never empty.
    if (m < minimum)
        minimum = m;
    // This raises value_changed only if the value lies outside the new range. For example, value 8
    // and set_maximum(5) becomes set_value(5); value 3 stays and raises nothing.
    set_value(std::clamp(value_, minimum, maximum_));
}

int VerticalScrollBar::value_from_mouse(Vec2<int> origin) const
{
    // The track is the client height less a fixed 38. Only a track of exactly zero returns 0
    // instead of dividing.
    const int track = client_.height() - 38;
    if (track == 0)
        return 0;
    const mouse_state m = get_mouse_state();
    // For example, a track of 100, range 0..10 and the mouse 50 pixels below origin.y + 17 gives
    // floor(0.5 * 11) = 5. The result is not clamped here; set_value clamps it.
    return static_cast<int>(std::floor(static_cast<float>(m.y - origin.y - 17) /
                                       static_cast<float>(track) * static_cast<float>(maximum_ - minimum + 1)));
}

void VerticalScrollBar::SetStates(int part, const std::string& normal, const std::string& special)
{
    // Any part other than 1, 2 or 4 (mouse_leave passes 0) leaves all three parts at `normal`.
    up_state = down_state = thumb_state = normal;
    if (part == 1)
        up_state = special;
    else if (part == 2)
        down_state = special;
    else if (part == 4)
        thumb_state = special;
}

int VerticalScrollBar::part_at(int y) const
{
    const int oy = absolute_position().y;
    // Both tests include their bound. With oy 100 and client height 200, y up to 116 is the up
    // arrow, y from 283 is the down arrow, and anything between is the track.
    if (y <= oy + 16)
        return 1;
    if (y >= oy + client_.height() - 17)
        return 2;
    return 4;
}

void VerticalScrollBar::send_message(Message& m)
{
    // Only unhandled messages aimed at this bar change it. Every message still reaches the base
    // routing below.
    if (m.control.get() == this && !m.handled) {
        const int part = part_at(m.mouse.y);
        // The message's mouse state reports a held left button as 0.
        const bool left_held = m.mouse.left == 0;
        switch (m.type) {
        case MessageType::mouse_enter: SetStates(part, "active", "hover"); break;
        case MessageType::mouse_leave:
            // Leaving with the button held keeps the pressed look while a drag wanders off the
            // bar.
            if (!left_held)
                SetStates(0, "active", "active");
            break;
        case MessageType::mouse_down:
            // An outstanding arrow press blocks further steps until mouse_up clears it, so each
            // press moves one step.
            if (arrow_pressed)
                break;
            SetStates(part, "active", "down");
            if (part == 1) {
                // set_value clamps, so pressing up at the minimum still raises value_changed: the
                // request -1 differs from 0.
                set_value(value_ - 1);
                arrow_pressed = true;
            } else if (part == 2) {
                set_value(value_ + 1);
                arrow_pressed = true;
            } else {
                set_value(value_from_mouse(absolute_position()));  // a press on the track jumps there
            }
            break;
        case MessageType::mouse_up:
            SetStates(part, "active", "hover");
            arrow_pressed = dragging = false;
            break;
        case MessageType::mouse_move:
            // Moving without the button only updates hover, unless an arrow press is outstanding.
            // Moving with it held drags the value, but not after an arrow press.
            if (!left_held) {
                if (!arrow_pressed)
                    SetStates(part, "active", "hover");
            } else if (!arrow_pressed) {
                if (!dragging)
                    SetStates(part, "active", "down");
                set_value(value_from_mouse(absolute_position()));
                dragging = true;
            }
            break;
        default: break;
        }
    }
    Control::send_message(m);
}

void VerticalScrollBar::render_control(Graphics& g)
{
    const int left = position_.x + client_.x1;
    const int right = position_.x + client_.x2;
    const int top = position_.y + client_.y1;
    const int bottom = position_.y + client_.y2;
    const int ch = client_.height();
    style_->draw_frame(g, outer_bounds(*this), 1.0f);

    int t = 0;
    // Equal ends would divide by zero, so the thumb then stays at the top.
    if (maximum_ != minimum)
        t = static_cast<int>(static_cast<float>(value_ - minimum) / static_cast<float>(maximum_ - minimum) *
                             static_cast<float>(ch - 2 * arrow_height - thumb_height));
    const int y1 = top + arrow_height + t;
    // The thumb's rectangle is kept after drawing.
    thumb_rect = Rect{left, y1, right, y1 + thumb_height};
    fader_style->get_state(thumb_state)->draw_frame(g, thumb_rect, 1.0f);

    const int cx = left + client_.width() / 2;
    button_style->get_state(up_state)->draw_frame(g, Rect{left, top, right, top + arrow_height}, 1.0f);
    g.setColor(arrow_style->get_state(up_state)->skinColor);
    // Each arrow takes the arrow style's colour for the same state as its button.
    DrawArrowUp(g, cx, top + 10);
    button_style->get_state(down_state)->draw_frame(g, Rect{left, bottom - arrow_height, right, bottom}, 1.0f);
    g.setColor(arrow_style->get_state(down_state)->skinColor);
    DrawArrowDown(g, cx, bottom - 8);
}

void VerticalScrollBar::DrawArrowUp(Graphics& g, int x, int y)
{
    // Nine one-wide, three-high columns. The centre column starts at y - 6 and the outer ones at y
    // - 2, so the point is at the top.
    for (int i = x - 4; i <= x + 4; ++i)
        g.drawRectangle(i, y - 6 + std::abs(i - x), 1, 3);
}

void VerticalScrollBar::DrawArrowDown(Graphics& g, int x, int y)
{
    // The mirror of DrawArrowUp: the centre column starts at y + 1 and the outer ones at y - 3, so
    // the point is at the bottom.
    for (int i = x - 4; i <= x + 4; ++i)
        g.drawRectangle(i, y + 1 - std::abs(i - x), 1, 3);
}

// ---- ListBox ----

ListBox::ListBox(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, std::wstring(), std::move(parent))
{
    load_style("listBox");
    item_style = gui::get_style("listItem");
    selected_style = item_style->get_state("selected");
    hover_style = item_style->get_state("hover");
    active_style = item_style->get_state("active");
    name_ = L"ListBox" + std::to_wstring(_ListBoxCount++);
    // Without a font (or a renderer to measure on) a row is as high as the insets make it.
    Graphics* g = gui::get_graphics();
    // The sample mixes tall and descending letters, so its height covers any row text.
    text_size = g ? measure(item_style->font, g, L"WjqI") : Vec2<float>(0.0f, 0.0f);
    // For example, text 14 high, side-3 insets 6 and side-1 insets 4 give 17 + 6 - 4 = 19 pixels
    // per row.
    item_height_ = static_cast<int>(text_size.y + 3.0f) + inset_sum(*item_style, 3) - inset_sum(*item_style, 1);
    auto_size_ = false;
    update_size();
}

void ListBox::initialize_component()
{
    // The bar is a child of this list, created through self.lock().
    scrollbar_ = create_new<VerticalScrollBar>(0, 0, 20, 50, std::wstring(), self.lock());
    scrollbar_->set_visible(false);
    scrollbar_->set_size(Vec2<int>(20, client_.height()));
    // The bar is 20 wide, as high as the client area, and flush with its right edge.
    scrollbar_->set_position(client_.width() - scrollbar_->size().x, 0);
    scrollbar_->update_size();
    // This resets the bar's initial value of 5 (range 0..10) to the first row.
    scrollbar_->set_value(0);
    update_internal();
}

void ListBox::set_size(Vec2<int> size)
{
    size_ = size;
    update_size();
    if (!scrollbar_)
        return;
    scrollbar_->set_size(Vec2<int>(20, client_.height()));
    scrollbar_->set_position(client_.width() - scrollbar_->size().x, 0);
}

void ListBox::dispose()
{
    scrollbar_.reset();
    Control::dispose();
}

void ListBox::update_internal()
{
    if (!scrollbar_)
        return;
    const int n = static_cast<int>(items.size());
    const int h = item_height_;
    const int ch = client_.height();
    // The 64-bit product cannot overflow with many rows.
    if (h <= 0 || static_cast<long long>(n) * h < ch) {
        // All rows fit (rows without height always do).
        scrollbar_->set_visible(false);
        scrollbar_->set_maximum(0);
    } else {
        // The maximum is the first visible row when scrolled fully down. For example, 10 rows of
        // 20 in a client 150 high give 10 - 7 = 3.
        scrollbar_->set_maximum(std::max(n - ch / h, 0));
        scrollbar_->set_visible(scrollbar_->maximum() > 0);
    }
    // When auto_size_ is set, every call grows the height by 3; the constructor clears it.
    if (auto_size_)
        set_size(Vec2<int>(size_.x, size_.y + 3));
}

void ListBox::add_item(const std::wstring& text)
{
    items.push_back(list_item{text});
    update_internal();
    redraw();
}

void ListBox::insert_item(int index, const std::wstring& text)
{
    // An index equal to the count is rejected as well, so this never appends.
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    items.insert(items.begin() + index, list_item{text});
    update_internal();
    redraw();
}

void ListBox::remove_item(int index)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    items.erase(items.begin() + index);
    update_internal();
    redraw();
}

void ListBox::clear()
{
    // selected_index_ and hover_index_ keep their old values, even beyond the now empty rows.
    items.clear();
    redraw();
}

int ListBox::find_item(const std::wstring& text) const
{
    // Returns the first equal row, or -1 when no row matches.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == text)
            return static_cast<int>(i);
    return -1;
}

std::wstring ListBox::get_item(int index) const
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return {};
    return items[static_cast<size_t>(index)].text;
}

void ListBox::set_selected_index(int i)
{
    // The unclamped request is compared. So with the selection at 0, asking for -1 clamps back to
    // 0 and still raises selection_changed.
    if (i == selected_index_)
        return;
    // Upper bound first, then 0, so an empty list selects 0. Three rows and a request of 7 give 2.
    selected_index_ = std::max(std::min(i, static_cast<int>(items.size()) - 1), 0);
    selection_changed(self.lock(), event_args::empty());
}

void ListBox::scroll_to_caret()
{
    if (scrollbar_ && scrollbar_->maximum() > 0)
        scrollbar_->set_value(scrollbar_->maximum());
    redraw();
}

int ListBox::row_at(int y) const
{
    const int n = static_cast<int>(items.size());
    if (n == 0 || item_height_ <= 0)
        return 0;
    // The scroll offset counts only while the bar shows, as in drawing.
    const int offset = scrollbar_ && scrollbar_->visible() ? scrollbar_->value() : 0;
    // For example, top 100, rows 20 high, mouse at 165 and offset 3 give row 3 + 3 = 6, then
    // clamped to the last row. A mouse above the top counts as y 0.
    const int r = std::max(y - absolute_position().y, 0) / item_height_ + offset;
    return std::clamp(r, 0, n - 1);
}

void ListBox::send_message(Message& m)
{
    if (m.control.get() == this) {
        switch (m.type) {
        case MessageType::key_press:
            // Keys go through set_selected_index, which clamps and does not scroll the list to the
            // new row.
            if (m.key == KEY_UP)
                set_selected_index(selected_index_ - 1);
            else if (m.key == KEY_DOWN)
                set_selected_index(selected_index_ + 1);
            break;
        case MessageType::mouse_leave: hover_index_ = -1; break;
        case MessageType::mouse_down:
            if (m.mouse.left == 0) {
                // The row is always clamped, so a click below the last row selects the last row.
                const int r = row_at(m.mouse.y);
                if (r != selected_index_) {
                    // A click sets the index directly and raises selection_changed only on a real
                    // change, unlike the keys.
                    selected_index_ = r;
                    selection_changed(self.lock(), event_args::empty());
                }
            }
            break;
        case MessageType::mouse_move: hover_index_ = row_at(m.mouse.y); break;
        case MessageType::wheel_up:
            if (scrollbar_)
                scrollbar_->set_value(scrollbar_->value() - 1);
            // The wheel is marked handled even without a bar. The bar's clamp stops scrolling at 0
            // and its maximum.
            m.handled = true;
            break;
        case MessageType::wheel_down:
            if (scrollbar_)
                scrollbar_->set_value(scrollbar_->value() + 1);
            m.handled = true;
            break;
        default: break;
        }
    }
    Control::send_message(m);
}

void ListBox::render_control(Graphics& g)
{
    g.setAlpha(1.0f);
    render_bounds_ = outer_bounds(*this);
    style_->draw_frame(g, render_bounds_, 1.0f);

    // The caller's scissor is saved here and restored after the rows.
    const Rect saved = g.scissor();
    const Transform2d tr = g.transform();
    // The scissor is in screen space, so it adds the transform's translation, inset 1 from the
    // frame.
    g.setScissor(static_cast<int>(position_.x + tr.tx + 1), static_cast<int>(position_.y + tr.ty + 1), size_.x - 2,
                 size_.y - 3);

    const bool bar = scrollbar_ && scrollbar_->visible();
    const int s = bar ? scrollbar_->value() : 0;
    // While the bar shows, rows stop short of it by its width plus one pixel.
    const int b = bar ? scrollbar_->size().x + 1 : 0;
    const int h = item_height_;
    const int left = position_.x + client_.x1;
    const int right = position_.x + client_.x2;
    const int top = position_.y + client_.y1;
    const int bottom = position_.y + client_.y2;
    // The text is centred vertically within the row's insets. For example, h 19, side-3 insets 6
    // and text 14 give (13 - 14) / 2 - 1 = -1.5.
    const float text_dy = (static_cast<float>(h - inset_sum(*item_style, 3)) - text_size.y) * 0.5f - 1.0f;
    const int n = static_cast<int>(items.size());
    for (int i = 0; i < n; ++i) {
        const int y1 = top + (i - s) * h;
        const int y2 = y1 + h;
        if (y2 < top)
            continue;
        // Rows below the client area end the loop, since later rows lie lower. With no row height
        // every row sits at the same place, so the loop goes on.
        if (y1 > bottom) {
            if (h > 0)
                break;  // the rest lie further down
            continue;
        }
        const Style* row = active_style.get();
        // The selection look takes precedence over hover, unless show_selection is off.
        if (show_selection && i == selected_index_)
            row = selected_style.get();
        else if (i == hover_index_)
            row = hover_style.get();
        row->draw_frame(g, Rect{left, y1, right - b, y2}, 1.0f);
        // Every row's text uses the selected style's text colour.
        g.setColor(selected_style->textcolor);
        // A row style without a font still gets its frame, but no text.
        if (!row->font)
            continue;
        g.setFont(row->font);
        g.drawString(items[static_cast<size_t>(i)].text, Vec2<float>(static_cast<float>(left), static_cast<float>(y1) + text_dy));
    }
    g.setScissor(saved.x1, saved.y1, saved.width(), saved.height());
}

}  // namespace orvgx
