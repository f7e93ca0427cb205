// Accordion and AccordionPage: lazy scroll bar and content panel, stacking, the wheel, toggling and the arrow.
#include "gui/accordion.h"

#include "graphics.h"

#include <algorithm>

namespace orvgx {

namespace {
// Each step of the scroll-bar value moves the content panel up by this many pixels, and
// update_internal divides the overflow by it to get the bar's maximum.
constexpr int scroll_step = 24;  // pixels per scroll-bar step
}  // namespace

// ---- Accordion ----

Accordion::Accordion(int x, int y, int w, int h, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, std::wstring(), std::move(parent))
{
    load_style("accordion");
    // Each constructed accordion takes the next counter value, so the first is named "Accordion0"
    // and the next "Accordion1".
    name_ = L"Accordion" + std::to_wstring(_AccordionCount++);
    update_size();
}

std::shared_ptr<VerticalScrollBar> Accordion::scrollbar()
{
    // Made once; later calls return the same bar.
    if (scroll_bar)
        return scroll_bar;
    scroll_bar = create_new<VerticalScrollBar>(size_.x - 20, 1, 20, size_.y - 2, std::wstring(), self.lock());
    // The bar is created from the outer size, then refitted to the client rectangle: as high as
    // it, flush with its right edge.
    scroll_bar->set_size(Vec2<int>(20, clientrect().height()));
    scroll_bar->set_position(clientrect().width() - 20, 0);
    // The handler holds the accordion weakly, so the bar, a child of the accordion, does not keep
    // its owner alive.
    scroll_bar->value_changed += [owner = std::weak_ptr<Control>(self)](std::shared_ptr<Control> sender,
                                                                       const event_args&) {
        const auto a = std::static_pointer_cast<Accordion>(owner.lock());
        // The bar's first set_value runs before the content panel exists.
        if (!a || !a->content_panel)
            return;
        const int v = std::static_pointer_cast<VerticalScrollBar>(sender)->value();
        // The panel is moved, not the pages: a value of 3 puts it at y = -72.
        a->content_panel->set_position(0, -scroll_step * v);
    };
    scroll_bar->set_value(0);
    return scroll_bar;
}

std::shared_ptr<Control> Accordion::content()
{
    if (content_panel)
        return content_panel;
    // Calling scrollbar() first guarantees the bar exists, so the panel's width can leave room for
    // it.
    const int bar_width = scrollbar()->size().x;
    // The panel starts as high as the accordion; update_internal later sets its height to the
    // stacked pages' total.
    content_panel = create_new<Panel>(0, 0, size_.x - bar_width - 2, size_.y, std::wstring(), self.lock());
    return content_panel;
}

std::shared_ptr<AccordionPage> Accordion::add_page(const std::wstring& title)
{
    const int bar_width = scrollbar()->size().x;
    const std::shared_ptr<Control> panel = content();
    // The page first gets the full client height; the update_internal below shrinks it to header
    // plus content.
    auto p = create_new<AccordionPage>(0, 0, clientrect().width() - bar_width - 1, clientrect().height(), title, panel);
    // The title replaces the counter-based name the page constructor gave it.
    p->set_name(title);
    page_list.push_back(p);
    update_internal();
    return p;
}

void Accordion::update_internal()
{
    // Before the first page there is nothing to stack.
    if (!scroll_bar || !content_panel)
        return;
    int sum = 0;
    for (const auto& p : page_list) {
        // The page is refitted before its height is read, because that height depends on its
        // content.
        p->update_internal();
        p->set_position(0, sum);
        // A closed page takes only its header's height, whatever its own size.
        sum += p->is_expanded() ? p->size().y : p->header_height;
    }
    content_panel->set_size(Vec2<int>(content_panel->size().x, sum));
    // The bar stays visible either way; only whether it can be moved changes.
    if (size_.y < sum) {
        scroll_bar->set_enabled(true);
        // The maximum is overflow / 24 + 1 with integer division: pages totalling 132 pixels in a
        // 100-pixel accordion overflow by 32, giving (32 + 24) / 24 = 2, so the panel can move up
        // 48 pixels.
        scroll_bar->set_maximum((sum - size_.y + scroll_step) / scroll_step);
    } else {
        scroll_bar->set_enabled(false);
        scroll_bar->set_maximum(0);
    }
}

void Accordion::clear()
{
    for (const auto& p : page_list)
        p->set_parent(nullptr);
    page_list.clear();
}

void Accordion::set_size(Vec2<int> size)
{
    size_ = size;
    // The size is stored directly, then the bar is refitted; the content panel keeps its width.
    update_size();
    if (!scroll_bar)
        return;
    scroll_bar->set_size(Vec2<int>(20, clientrect().height()));
    scroll_bar->set_position(clientrect().width() - scroll_bar->size().x, 0);
}

void Accordion::dispose()
{
    scroll_bar.reset();
    content_panel.reset();
    page_list.clear();
    // The accordion's own references are dropped before the base class disposes the tree.
    Control::dispose();
}

void Accordion::send_message(Message& m)
{
    if (!m.handled && scroll_bar && scroll_bar->visible()) {
        if (m.type == MessageType::wheel_down) {
            // One wheel notch is one bar step, 24 pixels.
            scroll_bar->set_value(scroll_bar->value() + 1);
            m.handled = true;
        } else if (m.type == MessageType::wheel_up) {
            scroll_bar->set_value(scroll_bar->value() - 1);
            m.handled = true;
        }
    }
    // The message always continues to the base class, handled or not.
    Control::send_message(m);
}

void Accordion::render_control(Graphics& g)
{
    render_bounds_ = outer_bounds(*this);
    // The frame is drawn before the base class renders the children, so they paint over it.
    style_->draw_frame(g, render_bounds_, 1.0f);
    Control::render_control(g);
}

// ---- AccordionPage ----

AccordionPage::AccordionPage(int x, int y, int w, int h, const std::wstring& title, std::shared_ptr<Control> parent)
    : Control(x, y, w, h, title, std::move(parent))
{
    load_style("accordionPage");
    name_ = L"AccordionPage" + std::to_wstring(_AccordionPageCount++);
    update_size();
}

void AccordionPage::initialize_component()
{
    const int cw = clientrect().width();
    const int ch = clientrect().height();
    // The header height sets the header panel's height, where the content area starts, the arrow's
    // square and the title's left offset.
    const int hh = header_height;
    const std::shared_ptr<Control> me = self.lock();
    // Weak: the parts live in the page's tree and must not keep it alive.
    const auto toggler = [page = std::weak_ptr<Control>(me)](std::shared_ptr<Control>, const mouse_event_args&) {
        if (const auto p = std::static_pointer_cast<AccordionPage>(page.lock()))
            p->toggle();
    };

    header_panel = create_new<Panel>(0, 0, cw, hh, std::wstring(), me);
    header_panel->load_style("accordionHeader");
    // The same toggler goes on the header, the title and the arrow, so a click on any of them
    // opens or closes the page.
    header_panel->mouse_click += toggler;

    content_area = create_new<Control>(0, hh, cw, ch - hh, std::wstring(), me);
    content_area->paint += [page = std::weak_ptr<Control>(me)](std::shared_ptr<Control> sender,
                                                               const paint_event_args& e) {
        // Over the page's place in the content panel, not the content area's own rectangle.
        if (const auto p = page.lock())
            sender->style()->draw_frame(*e.graphics, outer_bounds(*p), 1.0f);
    };
    content_area->load_style("accordionContent");
    content_area->update_size();

    const Color header_skin = header_panel->style()->skinColor;
    // The title starts right of the arrow square and is 2 pixels narrower and shorter than the
    // rest of the header.
    title_label = create_new<Label>(hh, 0, cw - hh - 2, hh - 2, std::wstring(), header_panel);
    title_label->set_text(text());
    title_label->set_auto_size(false);
    title_label->set_text_align(ContentAlignment::middle_left);
    // The copy carries the header's skin colour, so the label blends into the header without
    // altering the style it loaded.
    auto title_style = title_label->style()->copy();
    title_style->skinColor = header_skin;
    title_label->set_style(title_style);
    title_label->mouse_click += toggler;

    arrow = create_new<Control>(0, 0, hh, hh, std::wstring(), header_panel);
    // At this point the label's style is already the copy with the header's skin colour.
    auto arrow_style = title_label->style()->copy();
    arrow_style->skinColor = header_skin;
    arrow->set_style(arrow_style);
    arrow->mouse_click += toggler;
    arrow->paint += [page = std::weak_ptr<Control>(me)](std::shared_ptr<Control>, const paint_event_args& e) {
        if (const auto p = std::static_pointer_cast<AccordionPage>(page.lock()))
            p->draw_arrow(*e.graphics);
    };
}

void AccordionPage::draw_arrow(Graphics& g) const
{
    g.setColor(128.0f, 128.0f, 128.0f);
    // With a 32-pixel arrow, m = 13 and l = 11; each pass moves one pixel right and down.
    int m = arrow->size().x / 2 - 3;
    int l = arrow->size().y / 2 - 5;
    // Down-pointing while open, right-pointing while closed: 9, 7, 5, 3, 1 pixels.
    for (int n = 9; n >= 1; n -= 2) {
        if (collapsed)
            g.drawRectangle(m, l, 1, n);
        else
            g.drawRectangle(m - 3, l + 3, n, 1);
        ++m;
        ++l;
    }
}

void AccordionPage::dispose()
{
    content_area.reset();
    header_panel.reset();
    title_label.reset();
    arrow.reset();
    // The page's references to its parts are dropped before the base class disposes the tree.
    Control::dispose();
}

void AccordionPage::toggle()
{
    if (!content_area)
        return;
    if (collapsed) {
        // Opening gives the content area the client height minus the header; closing sets its
        // height to 0 and hides it.
        content_area->set_size(Vec2<int>(clientrect().width(), clientrect().height() - header_height));
        content_area->set_visible(true);
    } else {
        content_area->set_size(Vec2<int>(content_area->size().x, 0));
        content_area->set_visible(false);
    }
    collapsed = !collapsed;
    // The page's parent is the accordion's content panel, so the accordion is two levels up. Its
    // update_internal then refits the content area to its children, replacing the height set here.
    if (const std::shared_ptr<Control> panel = parent())
        if (const auto a = std::dynamic_pointer_cast<Accordion>(panel->parent()))
            a->update_internal();
}

void AccordionPage::expand()
{
    // collapsed is left unchanged, so a later toggle acts on the old state: after collapse() on an
    // open page, toggle closes it again.
    if (!content_area)
        return;
    content_area->set_size(Vec2<int>(clientrect().width(), clientrect().height() - header_height));
    content_area->set_visible(true);
}

void AccordionPage::collapse()
{
    if (!content_area)
        return;
    content_area->set_size(Vec2<int>(content_area->size().x, 0));
    content_area->set_visible(false);
}

void AccordionPage::update_internal()
{
    if (!content_area || !header_panel)
        return;
    int e = 0;
    // e is the lowest bottom edge among the content's children: a child at y 10 that is 30 high
    // gives 40, and with no children e stays 0.
    for (const auto& c : content_area->controls())
        e = std::max(e, c->position().y + c->size().y);
    content_area->set_size(Vec2<int>(content_area->size().x, e + 5));
    // With that child the content is 45 pixels and the page is 32 + 45 = 77. The header panel's
    // actual height is used, not header_height.
    Control::set_size(Vec2<int>(size_.x, header_panel->size().y + content_area->size().y));
}

}  // namespace orvgx
