// Value types of the toolkit (colour, rectangles, positions, the 2-D transform) and the transform stack.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

namespace orvgx {

// A colour; read as one 32-bit word it is 0xAABBGGRR.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

// From the top-left corner to the bottom-right corner, x2 and y2 excluded.
struct Rect {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }

    // The overlap; {0, 0, 0, 0} when there is none. A zero-width or zero-height
    // overlap (rectangles that only touch) is kept as it is.
    static Rect intersect(Rect a, Rect b)
    {
        const Rect r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
        if (r.x2 < r.x1 || r.y2 < r.y1)
            return Rect{};
        return r;
    }
};

template <typename T>
struct Vec2 {
    T x{};
    T y{};
    Vec2() = default;
    Vec2(T x_, T y_) : x(x_), y(y_) {}
};

// A rectangle by origin and size; the clip rectangle as the drawing functions take it.
struct Viewport {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct Transform2d {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
    bool non_identity = false;
};

class Transformable {
public:
    void push_transform() { transform_stack.push_back(current_transform); }

    void translate(float x, float y)
    {
        Transform2d& t = current_transform;
        // One rounding for the product and the sum, on every target alike.
        t.tx += std::fmaf(t.a, x, t.c * y);
        t.ty += std::fmaf(t.b, x, t.d * y);
        t.non_identity = !(t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f && t.tx == 0.0f && t.ty == 0.0f);
    }

    // Every pop follows a push; an unbalanced pop keeps the transform rather than crash.
    void pop_transform()
    {
        if (transform_stack.empty())
            return;
        current_transform = transform_stack.back();
        transform_stack.pop_back();
    }

    Transform2d current_transform;
    std::deque<Transform2d> transform_stack;
};

}  // namespace orvgx
