// Placement of frames on the primary plane: fit, zoom, scroll.
#include "plane_coordinates.h"

#include <gtest/gtest.h>

#include <limits>

using orvgx::compute_plane_coordinates;
using orvgx::plane_coordinates;
using orvgx::view_placement;

namespace {

// One placement case. The view's initialisers are the display width and height, the zoom, and the
// scroll in x and y. It also holds the buffer size and the expected source and destination
// rectangles.
struct placement_case {
    const char* name;
    view_placement view;
    int bw, bh;
    plane_coordinates want;
};

// Compares field by field, so a failure names the coordinate that went wrong rather than the whole
// struct.
void expect_same(const plane_coordinates& got, const plane_coordinates& want)
{
    EXPECT_EQ(got.src_x, want.src_x);
    EXPECT_EQ(got.src_y, want.src_y);
    EXPECT_EQ(got.src_w, want.src_w);
    EXPECT_EQ(got.src_h, want.src_h);
    EXPECT_EQ(got.dst_x, want.dst_x);
    EXPECT_EQ(got.dst_y, want.dst_y);
    EXPECT_EQ(got.dst_w, want.dst_w);
    EXPECT_EQ(got.dst_h, want.dst_h);
}

}  // namespace

TEST(PlaneCoordinates, FitZoomAndScrollCases)
{
    // First case worked through: a 1280x960 frame on 1920x1080 at zoom 1 is bound by height, scale
    // 1080/960 = 1.125, giving 1440x1080 centred at x (1920-1440)/2 = 240. At zoom 2 the 640x360
    // crop starts centred at (1280-640)/2 = 320 and (960-360)/2 = 300. Scrolling adds to that
    // start: +16 gives 336, +320 reaches the right limit 1280-640 = 640, and -400 or -1000 clamp
    // at 0.
    const placement_case cases[] = {
        {"4:3 fitted, pillar-boxed", {1920, 1080, 1.0f, 0, 0}, 1280, 960, {0, 0, 1280, 960, 240, 0, 1440, 1080}},
        {"same size fills", {1920, 1080, 1.0f, 0, 0}, 1920, 1080, {0, 0, 1920, 1080, 0, 0, 1920, 1080}},
        {"wide frame letter-boxed", {1920, 1080, 1.0f, 0, 0}, 2000, 500, {0, 0, 2000, 500, 0, 300, 1920, 480}},
        {"zoom below 1 shows the whole frame", {1920, 1080, 0.5f, 99, 99}, 1280, 960, {0, 0, 1280, 960, 240, 0, 1440, 1080}},
        {"zoom 2 crops the display's shape", {1920, 1080, 2.0f, 0, 0}, 1280, 960, {320, 300, 640, 360, 0, 0, 1920, 1080}},
        {"zoom 2 scrolled right 16", {1920, 1080, 2.0f, 16, 0}, 1280, 960, {336, 300, 640, 360, 0, 0, 1920, 1080}},
        {"scroll clamped at the right edge", {1920, 1080, 2.0f, 320, 0}, 1280, 960, {640, 300, 640, 360, 0, 0, 1920, 1080}},
        {"scroll clamped at the left edge", {1920, 1080, 2.0f, -400, -1000}, 1280, 960, {0, 0, 640, 360, 0, 0, 1920, 1080}},
        {"portrait display crops by height", {1080, 1920, 2.0f, 0, 0}, 1280, 960, {505, 240, 270, 480, 0, 0, 1080, 1920}},
        {"square display", {1000, 1000, 4.0f, 0, 0}, 800, 600, {300, 225, 200, 150, 0, 125, 1000, 750}},
        // A display-shaped crop that would leave the frame is cut to it, centred, and fitted.
        {"16:9 frame on a 5:4 display, first zoom step", {1280, 1024, 1.41f, 0, 0}, 1920, 1080, {280, 0, 1361, 1080, 0, 4, 1280, 1015}},
        {"the cut side does not scroll", {1280, 1024, 1.41f, 0, 300}, 1920, 1080, {280, 0, 1361, 1080, 0, 4, 1280, 1015}},
        {"the other side still scrolls", {1280, 1024, 1.41f, -16, 0}, 1920, 1080, {264, 0, 1361, 1080, 0, 4, 1280, 1015}},
        {"very wide frame zoomed a little", {1920, 1080, 1.1f, 0, 0}, 2000, 500, {91, 0, 1818, 500, 0, 276, 1920, 528}},
        {"tall frame on a portrait display", {1080, 1920, 1.41f, 0, 0}, 480, 1280, {0, 187, 480, 907, 32, 0, 1016, 1920}},
        {"5:4 crop that fits a 16:9 frame is unchanged", {1280, 1024, 2.0f, 0, 0}, 1920, 1080, {480, 156, 960, 768, 0, 0, 1280, 1024}},
    };
    // Each case is traced by its name, so a failing row is identifiable without its index.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same(compute_plane_coordinates(c.view, c.bw, c.bh), c.want);
    }
}

TEST(PlaneCoordinates, ScrollStepsAddUpPastTheEdge)
{
    // Twenty steps of 16 reach x 640; further steps change nothing visible but
    // count, so as many steps back are needed before the picture moves again.
    view_placement v{1920, 1080, 2.0f, 0, 0};
    // Twenty steps of 16 add 320 to the centred start of 320, which is exactly the right edge at
    // 640.
    for (int i = 0; i < 20; ++i)
        v.scroll_x += 16;
    EXPECT_EQ(compute_plane_coordinates(v, 1280, 960).src_x, 640);
    // scroll_x is now 400, but src_x stays clamped at 640; the extra scroll is kept in the view.
    for (int i = 0; i < 5; ++i)
        v.scroll_x += 16;
    EXPECT_EQ(compute_plane_coordinates(v, 1280, 960).src_x, 640);
    // Back to 320: still at the edge, so nothing visible moves.
    for (int i = 0; i < 5; ++i)
        v.scroll_x -= 16;
    EXPECT_EQ(compute_plane_coordinates(v, 1280, 960).src_x, 640);
    // The first step below 320 leaves the edge: 320 + 304 = 624.
    v.scroll_x -= 16;
    EXPECT_EQ(compute_plane_coordinates(v, 1280, 960).src_x, 624);
}

// A zero-sized buffer, a zoom so large the crop falls below a pixel, an infinite zoom and a zero
// display each must yield a zero destination size.
TEST(PlaneCoordinates, EmptySourceOrDisplayPlacesNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        view_placement view;
        int bw, bh;
    } cases[] = {
        {"empty buffer", {1920, 1080, 1.0f, 0, 0}, 0, 0},
        {"zero-height buffer", {1920, 1080, 1.0f, 0, 0}, 640, 0},
        {"zoom past the buffer", {1920, 1080, 5000.0f, 0, 0}, 1280, 960},
        {"infinite zoom", {1920, 1080, inf, 0, 0}, 1280, 960},
        {"no display mode", {0, 0, 1.0f, 0, 0}, 1280, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = compute_plane_coordinates(c.view, c.bw, c.bh);
        EXPECT_EQ(got.dst_w, 0.0f);
        EXPECT_EQ(got.dst_h, 0.0f);
    }
}

TEST(PlaneCoordinates, HugeScrollStaysDefined)
{
    // A scroll of ±1e30 must still land on the clamped edges: right at 640 and top at 0.
    view_placement v{1920, 1080, 2.0f, 1e30f, -1e30f};
    const auto got = compute_plane_coordinates(v, 1280, 960);
    EXPECT_EQ(got.src_x, 640);
    EXPECT_EQ(got.src_y, 0);
}
