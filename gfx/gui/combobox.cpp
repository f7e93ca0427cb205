// Combobox: the drop-down's life between the combobox and the root, opening by click, closing by choice or focus.
#include "gui/combobox.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"

#include <algorithm>

namespace orvgx {

Combobox::Combobox(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Button(x, y, w, h, std::wstring(), std::move(parent))
{
    // The knob style gives the arrow and text colours per state, apart from the button's own frame
    // style.
    knob_style = gui::get_style("comboKnob");
    // Auto-size is turned off before update_size, so the width given here stays.
    auto_size_ = false;
    update_size();
    name_ = L"Combobox" + std::to_wstring(_ComboboxCount++);
}

void Combobox::initialize_component()
{
    // The drop-down starts as a hidden 200-pixel-high child at the combobox's place; the combobox
    // keeps only a weak reference.
    const std::shared_ptr<ListBox> l = create_new<ListBox>(position_.x, position_.y, size_.x, 200, self.lock());
    list = l;
    l->set_visible(false);

    // Weak both ways: the drop-down may outlive the combobox under the root.
    const std::weak_ptr<Combobox> weak = std::static_pointer_cast<Combobox>(self.lock());
    const std::weak_ptr<ListBox> weak_list = l;
    // The focus moving between the drop-down and its own scroll bar keeps it open;
    // set_focus marks the new holder before the old one hears of its loss.
    auto close = [weak](ListBox& drop) {
        drop.set_visible(false);
        // The flag is set only when the focus went to the combobox itself, so the click that took
        // it from the open list does not reopen the list in send_message.
        if (const std::shared_ptr<Combobox> c = weak.lock(); c && c->focus())
            c->closed_by_focus = true;
    };
    l->lost_focus += [weak_list, close](std::shared_ptr<Control>, const event_args&) {
        const std::shared_ptr<ListBox> drop = weak_list.lock();
        if (drop && drop->visible() && !(drop->scrollbar() && drop->scrollbar()->focus()))
            close(*drop);
    };
    l->selection_changed += [weak, weak_list](std::shared_ptr<Control>, const event_args&) {
        const std::shared_ptr<Combobox> c = weak.lock();
        const std::shared_ptr<ListBox> drop = weak_list.lock();
        if (!c || !drop)
            return;
        // A choice copies the item into the combobox, hides the list and then raises the
        // combobox's own selection_changed.
        c->set_text(drop->selected_item());
        drop->set_visible(false);
        c->selection_changed(c, event_args::empty());
    };
    if (const std::shared_ptr<VerticalScrollBar> bar = l->scrollbar())
        bar->lost_focus += [weak_list, close](std::shared_ptr<Control>, const event_args&) {
            const std::shared_ptr<ListBox> drop = weak_list.lock();
            // Losing the focus to the list itself keeps the drop-down open.
            if (drop && !drop->focus())
                close(*drop);
        };
}

void Combobox::set_size(Vec2<int> size)
{
    // The height is capped at 32: a request of 40 gives 32, and one of 20 stays.
    size_ = Vec2<int>(size.x, std::min(size.y, 32));
    update_size();
}

void Combobox::dispose()
{
    // The list is disposed here because once opened it lives under the root, outside the
    // combobox's tree.
    if (const std::shared_ptr<ListBox> l = list.lock())
        l->dispose();
    Control::dispose();
}

void Combobox::send_message(Message& m)
{
    const std::shared_ptr<ListBox> l = list.lock();
    if (l && m.control.get() == this && m.type == MessageType::mouse_click) {
        if (!closed_by_focus) {
            if (l->visible()) {
                l->set_visible(false);
            } else {
                l->set_parent(gui::get_root());
                const Vec2<int> o = absolute_position();
                // The list opens under the combobox: an absolute position of (100, 50) with a
                // client x1 of 2 and y2 of 30 places it at (98, 80).
                l->set_position(o.x - client_.x1, o.y + client_.y2);
                l->update_size();
                l->set_visible(true);
                // The focus lets the list's lost_focus handler close it when the user clicks
                // elsewhere.
                l->set_focus(true);
            }
        }
        // The flag lasts for one click only.
        closed_by_focus = false;
    }
    Button::send_message(m);
}

void Combobox::add_item(const std::wstring& text)
{
    const std::shared_ptr<ListBox> l = list.lock();
    if (!l)
        return;
    const int w = static_cast<int>(measure(l->style()->font, gui::get_graphics(), text).x);
    // The list only widens: an item wider than the list makes it the item's width plus 64.
    if (l->size().x < w)
        l->set_size(Vec2<int>(w + 64, l->size().y));
    l->add_item(text);
    // Beyond 199 pixels the list keeps its height and scrolls.
    const int h = (l->item_height() + 2) * l->item_count();
    if (h <= 199) {
        l->set_size(Vec2<int>(l->size().x, h));
        l->update_size();
        l->update_internal();
    }
}

int Combobox::selected_index() const
{
    const std::shared_ptr<ListBox> l = list.lock();
    return l ? l->selected_index() : 0;
}

std::wstring Combobox::selected_item() const
{
    const std::shared_ptr<ListBox> l = list.lock();
    return l ? l->selected_item() : std::wstring();
}

void Combobox::set_selected_index(int i)
{
    if (const std::shared_ptr<ListBox> l = list.lock())
        l->set_selected_index(i);
}

void Combobox::render_control(Graphics& g)
{
    render_bounds_ = outer_bounds(*this);
    style_->get_state(state)->draw_frame(g, render_bounds_, 1.0f);
    const std::shared_ptr<Style> knob = knob_style->get_state(state);
    g.setColor(knob->textcolor);
    g.setAlpha(1.0f);
    if (const std::shared_ptr<ImageFont>& font = style_->font) {
        const std::wstring shown = text();
        const Vec2<float> t = measure(font, &g, shown);
        g.setFont(font);
        // The text sits 5 pixels in and is centred vertically: at y 10, 32 high, with 18-pixel
        // text it is drawn at 10 + 16 - 9 = 17.
        g.drawString(shown, position_.x + 5,
                     static_cast<int>(static_cast<float>(position_.y) + static_cast<float>(size_.y) * 0.5f - t.y * 0.5f));
    }
    g.setColor(knob->skinColor);
    // The down arrow is drawn 12 pixels in from the right edge at mid-height, only while the list
    // exists.
    if (!list.expired())
        VerticalScrollBar::DrawArrowDown(g, position_.x + size_.x - 12, position_.y + size_.y / 2);
}

}  // namespace orvgx
