// Styles: copies, state variants and the styled frame.
#include "gui/style.h"

#include "graphics.h"

#include <string>

namespace orvgx {

std::shared_ptr<Style> Style::copy() const
{
    auto c = std::make_shared<Style>();
    c->name = name + "_";
    c->padding = padding;
    c->border = border;
    c->margin = margin;
    c->borderColor = borderColor;
    c->backgroundColor = backgroundColor;
    c->skinColor = skinColor;
    c->textcolor = textcolor;
    c->font = font;
    for (const auto& [state, style] : states)
        c->states[state] = style->copy();
    return c;
}

std::shared_ptr<Style> Style::get_state(const std::string& state)
{
    if (auto it = states.find(state); it != states.end())
        return it->second;
    auto made = copy();
    states[state] = made;
    return made;
}

namespace {

// c.a x alpha / 255, in float as the renderer takes it.
float part_alpha(Color c, float alpha) { return static_cast<float>(c.a) * (alpha * 0.0039215689f); }

// The ring between `r` and `r` with the insets `v` applied, as four strips that do not overlap.
void draw_ring(Graphics& g, Rect r, const Insets& v, Color c, float alpha)
{
    const int w = r.width();
    const int h = r.height();
    g.setColor(c);
    g.setAlpha(part_alpha(c, alpha));
    g.drawRectangle(r.x1, r.y1, -v[0], h - v[3]);
    g.drawRectangle(r.x1 - v[0], r.y1, w + v[0], -v[1]);
    g.drawRectangle(r.x2 - v[2], r.y1 - v[1], v[2], h + v[1]);
    g.drawRectangle(r.x1, r.y2 - v[3], w - v[2], v[3]);
}

}  // namespace

void Style::draw_frame(Graphics& g, Rect rect, float alpha) const
{
    Rect r = apply_insets(rect, margin);
    // A border even on both sides is not drawn, only applied.
    if ((border[0] != border[2] || border[1] != border[3]) && borderColor.a != 0)
        draw_ring(g, r, border, borderColor, alpha);
    r = apply_insets(r, border);
    if (backgroundColor.a != 0)
        draw_ring(g, r, padding, backgroundColor, alpha);
    r = apply_insets(r, padding);
    if (skinColor.a != 0) {
        g.setColor(skinColor);
        g.setAlpha(part_alpha(skinColor, alpha));
        g.drawRectangle(r.x1, r.y1, r.width(), r.height());
    }
}

}  // namespace orvgx
