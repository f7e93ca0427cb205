// Toolbar layout and the three tool items.
#include "gui/toolbar.h"

#include "font.h"
#include "graphics.h"
#include "gui/gui.h"

namespace orvgx {

namespace {

constexpr int tool_height = 128;

// A tool button's width for its text in the "toolButton" font.
int tool_width(const Style& style, const std::wstring& text)
{
    // measure gives 0 for a null font, so such a button is 32 pixels wide. A text measuring 60.7
    // gives 60 + 32 = 92.
    return static_cast<int>(measure(style.font, gui::get_graphics(), text).x) + 32;
}

}  // namespace

// ---- Toolbar ----

Toolbar::Toolbar(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, std::wstring(), std::move(parent))
{
    style_ = gui::get_style("toolBar");
    update_size();
}

void Toolbar::add_tool_item(std::shared_ptr<ToolItem> item)
{
    // ToolItem is not a Control, so an item that is not also a Control is dropped without taking
    // an index.
    const std::shared_ptr<Control> c = std::dynamic_pointer_cast<Control>(item);
    if (!c)
        return;
    c->set_parent(self.lock());
    // Indices count the items added so far, separators included.
    item->set_index(item_count++);
    update_layout();
}

void Toolbar::update_layout()
{
    // Insets subtract, so a left padding of -4 starts the first item at x = 4. Items 92 and 1 wide
    // sit at 4 and 104, and the bar becomes 104 + 1 + 8 + 4 = 117 wide, the last 8-pixel gap
    // included.
    int x = -style_->padding[0];
    const int m = size_.y / 2;
    for (const std::shared_ptr<Control>& c : controls()) {
        c->set_visible(true);
        // Each item is centred on half the bar's height, using the item's height before its
        // update_size.
        c->set_position(x, m - c->size().y / 2);
        c->update_size();
        x += c->size().x + 8;
    }
    x += style_->padding[2];
    set_size(Vec2<int>(x, size_.y));
}

void Toolbar::render_control(Graphics& g)
{
    render_bounds_ = outer_bounds(*this);
    style_->draw_frame(g, render_bounds_, 1.0f);
}

// ---- ToolButton ----

ToolButton::ToolButton(const std::wstring& text) : Button(0, 0, 72, 90, text, nullptr)
{
    style_ = gui::get_style("toolButton");
    size_ = Vec2<int>(tool_width(*style_, text), tool_height);
    update_size();
    text_align_ = ContentAlignment::bottom_center;
    update_size();
}

// ---- ToolSeperator ----

ToolSeperator::ToolSeperator() : Button(0, 0, 1, 64, std::wstring(), nullptr) {}

// A plain grey bar at the control's position with no style frame; the alpha is left as the
// previous drawing set it.
void ToolSeperator::render_control(Graphics& g)
{
    g.setColor(132.0f, 132.0f, 132.0f);
    g.drawRectangle(position_.x, position_.y, size_.x, size_.y);
}

// ---- ToolButtonList ----

ToolButtonList::ToolButtonList(const std::wstring& text) : Combobox(0, 0, 72, 90, nullptr)
{
    load_style("toolButton");
    size_ = Vec2<int>(tool_width(*style_, text), tool_height);
    update_size();
    text_align_ = ContentAlignment::bottom_center;
    // With auto-size off, the label's measured width does not resize the button after
    // construction.
    auto_size_ = false;
    update_size();
    text_ = text;
    label = text;
}

void ToolButtonList::set_size(Vec2<int> size)
{
    size_ = size;
    update_size();
}

void ToolButtonList::render_control(Graphics& g)
{
    const int x = position_.x;
    const int y = position_.y;
    const int w = size_.x;
    const int h = size_.y;
    const int cw = client_.width();
    // checked shows the "down" variant whatever the pointer state; get_state makes a missing
    // variant on demand.
    const std::shared_ptr<Style> s = style_->get_state(checked ? std::string("down") : state);
    const Vec2<float> t = measure(s->font, &g, label);
    g.setColor(255.0f, 255.0f, 255.0f);
    g.setAlpha(enabled() ? 1.0f : 0.5f);
    render_bounds_ = Rect{x, y, x + w, y + h};
    s->draw_frame(g, render_bounds_, 1.0f);

    if (image) {
        const int top = client_.y1 + client_.height() / 2 - static_cast<int>(t.y);
        g.setBlend(BlendMode{1});
        g.setColor(255.0f, 255.0f, 255.0f);
        g.setAlpha(1.0f);
        const Vec2<int> is = image->size();
        g.drawImage(image, static_cast<float>(x) + static_cast<float>(w) * 0.5f - static_cast<float>(is.x) * 0.5f,
                    static_cast<float>(y + client_.y1 + top) - static_cast<float>(is.y) * 0.5f);
    }
    if (show_text) {
        // The label sits 4 pixels above the client bottom. For example, y = 0, client_.y2 = 120
        // and a 16-pixel-high text give ty = 100.
        const int ty = static_cast<int>(static_cast<float>(y + client_.y2) - t.y) - 4;
        int tx = static_cast<int>(static_cast<float>(x + client_.x1 + cw / 2) - t.x * 0.5f);
        g.setColor(style_->textcolor);
        g.setAlpha(1.0f);
        if (static_cast<float>(cw) < t.x)
            tx -= static_cast<int>(t.x - static_cast<float>(cw));  // an over-long label keeps its end in view
        if (style_->font) {
            g.setFont(style_->font);
            g.drawString(label, tx, ty);
        }
        // The drop-down's mark under the label.
        const int ax = x + w / 2;
        const int by = y + h;
        for (int i = 0; i < 4; ++i)
            g.drawRectangle(ax - 3 + i, by - 10 + i, 7 - 2 * i, 1);
    }
    Control::render_control(g);
}

}  // namespace orvgx
