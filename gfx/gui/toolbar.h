// A horizontal tool bar and its items: large buttons, a thin separator and a button with a drop-down list.
#pragma once

#include "gui/combobox.h"
#include "gui/control.h"
#include "gui/widgets.h"

#include <memory>
#include <string>

namespace orvgx {

// What makes a control an item of a tool bar: its place there.
class ToolItem {
public:
    virtual ~ToolItem() = default;
    int index() const { return index_; }
    void set_index(int i) { index_ = i; }

private:
    int index_ = 0;
};

// Lays its items out left to right, centred vertically, 8 pixels apart, and takes
// their width. The layout is made only when an item is added.
class Toolbar : public Control {
public:
    Toolbar(int x, int y, int w, int h, std::shared_ptr<Control> parent);

    // Makes the item (a control) the bar's last child and lays the bar out again.
    void add_tool_item(std::shared_ptr<ToolItem> item);
    void update_layout();
    void render_control(Graphics& g) override;

protected:
    int item_count = 0;
};

// 128 pixels high, 32 wider than its text, the text at the bottom.
class ToolButton : public ToolItem, public Button {
public:
    explicit ToolButton(const std::wstring& text);
};

class ToolSeperator : public ToolItem, public Button {
public:
    ToolSeperator();
    void render_control(Graphics& g) override;
};

// A tool button opening a drop-down. It keeps showing and returning the text it was
// made with; rows chosen in the drop-down change only the combobox's own text.
class ToolButtonList : public ToolItem, public Combobox {
public:
    explicit ToolButtonList(const std::wstring& text);

    // Unlike a combobox's, the height is not limited.
    void set_size(Vec2<int> size) override;
    std::wstring text() const override { return label; }
    void render_control(Graphics& g) override;

protected:
    std::wstring label;
};

}  // namespace orvgx
