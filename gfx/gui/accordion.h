// A vertical stack of collapsible pages in an area that scrolls in 24-pixel steps.
#pragma once

#include "gui/listbox.h"
#include "gui/widgets.h"

#include <memory>
#include <string>
#include <vector>

namespace orvgx {

class AccordionPage;

class Accordion : public Control {
public:
    Accordion(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    // Both made on the first call; the content panel holds the pages.
    std::shared_ptr<VerticalScrollBar> scrollbar();
    std::shared_ptr<Control> content();
    std::vector<std::shared_ptr<AccordionPage>> pages() const { return page_list; }
    // A page named after its title, stacked below the others.
    std::shared_ptr<AccordionPage> add_page(const std::wstring& title);
    // Fits every page to its content, stacks them and sets the scroll range; callers
    // run it after filling or resizing pages.
    void update_internal();
    // The pages leave the content panel; its height and the bar's range stay until the next update_internal.
    void clear();

    void set_size(Vec2<int> size) override;
    void dispose() override;
    using Control::send_message;
    // The wheel scrolls for every control inside that did not take it itself.
    void send_message(Message& m) override;
    void render_control(Graphics& g) override;

    static inline int _AccordionCount = 0;

protected:
    std::vector<std::shared_ptr<AccordionPage>> page_list;
    std::shared_ptr<VerticalScrollBar> scroll_bar;
    std::shared_ptr<Control> content_panel;
};

class AccordionPage : public Control {
public:
    AccordionPage(int x, int y, int w, int h, const std::wstring& title, std::shared_ptr<Control> parent);

    // The header (its title and arrow toggle the page) and the content area.
    void initialize_component() override;
    void dispose() override;

    std::shared_ptr<Control> Content() const { return content_area; }
    bool is_expanded() const { return !collapsed; }
    // Opens or closes the page and re-stacks its accordion.
    void toggle();
    // Show or hide the content area only: neither the arrow nor the accordion's stack follows.
    void expand();
    void collapse();
    // Content area as high as its children reach plus 5, the page as header plus content.
    void update_internal();

    static inline int _AccordionPageCount = 0;

    int header_height = 32;  // also the arrow's size and a collapsed page's place in the stack

protected:
    void draw_arrow(Graphics& g) const;

    bool collapsed = false;
    std::shared_ptr<Control> content_area;
    std::shared_ptr<Panel> header_panel;
    std::shared_ptr<Label> title_label;
    std::shared_ptr<Control> arrow;
};

}  // namespace orvgx
