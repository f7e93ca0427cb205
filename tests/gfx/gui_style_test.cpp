// The style sheet: colours, fonts, styles and their states as read from windows10.json, look-ups, and the styled frame.
#include "gui_fixture.h"

#include "font.h"
#include "json_text.h"

using namespace orvgx;
using kvr_test::gui_test;

namespace {

// The colour the toolkit falls back to whenever a colour text, colour name or style cannot be
// read; the tests below expect it in those cases.
constexpr Color white{255, 255, 255, 255};

// The colour as the overlay stores an opaque pixel of it.
uint32_t word(Color c) { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Half-open test: x1 and y1 are inside, x2 and y2 are not, so {13, 13, 107, 57} covers columns 13
// to 106 and rows 13 to 56.
bool inside(Rect r, int x, int y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

// The expected line height comes from kvr_test's reference reader at the same pixel size, not from
// the toolkit's own loader, so the font tests compare two independent measurements.
int line_height_of(const std::filesystem::path& font, unsigned pixels)
{
    return kvr_test::ft_reference(font, pixels).line_height();
}

}  // namespace

// Accepted are six hex digits, or eight with alpha last, in either case, or a name from the
// sheet's colours; a leading '#', four digits, non-hex digits and a differently cased name all
// give white. For example "aBcDeF" reads as 0xAB, 0xCD, 0xEF, which is 171, 205, 239.
TEST_F(gui_test, ReadColorTakesHexPairsOrAKnownNameElseWhite)
{
    // The sheet defines accent as 102030, so "accent" must read as 16, 32, 48 with alpha 255.
    init(R"({"colors": {"accent": "102030"}})");
    const struct {
        const char* text;
        Color want;
    } cases[] = {
        {"00FF00", {0, 255, 0, 255}},   {"00ff00ff", {0, 255, 0, 255}}, {"FF8000", {255, 128, 0, 255}},
        {"aBcDeF", {171, 205, 239, 255}}, {"accent", {16, 32, 48, 255}},  {"#00FF00", white},
        {"00FF", white},                {"", white},                    {"GGHHII", white},
        {"00FF00ZZ", white},            {"Accent", white},
    };
    // Comparing packed words checks alpha too, and the quoted text in the message keeps the
    // empty-string case visible.
    for (const auto& c : cases)
        EXPECT_EQ(word(state().read_color(c.text)), word(c.want)) << '"' << c.text << '"';
}

// The colour table is read in sorted key order, so a name can refer only to a colour already read.
// "b" may name "a", but "a" naming "b" falls back to white because "b" is not yet known. With byte
// order, "Zed" sorts before "alpha".
TEST_F(gui_test, ColoursNameOnlyColoursWhoseNamesSortBeforeTheirOwn)
{
    const struct {
        const char* sheet;
        const char* name;
        Color want;
    } cases[] = {
        {R"({"colors": {"a": "FF0000", "b": "a"}})", "b", {255, 0, 0, 255}},
        {R"({"colors": {"b": "a", "a": "FF0000"}})", "b", {255, 0, 0, 255}},  // file order does not count
        {R"({"colors": {"a": "b", "b": "FF0000"}})", "a", white},
        {R"({"colors": {"a": "b", "b": "FF0000"}})", "b", {255, 0, 0, 255}},
        {R"({"colors": {"alpha": "Zed", "Zed": "00FF00"}})", "alpha", {0, 255, 0, 255}},  // byte order: 'Z' < 'a'
    };
    for (const auto& c : cases) {
        // Colours survive a new initialise, so without the reset one case's table would leak into
        // the next.
        reset_gui();
        init(c.sheet);
        EXPECT_EQ(word(gui::get_color(c.name)), word(c.want)) << c.sheet << " " << c.name;
    }
}

// The hover state is copied from the base while the base still has only its skin colour read. It
// therefore inherits 102030 but keeps the default white text instead of the base's black.
TEST_F(gui_test, StatesAreCopiedBeforeTheTextColourIsRead)
{
    init(R"({"styles": {"s": {"textcolor": "000000", "skinColor": "102030", "states": {"hover": {}}}}})");
    auto s = gui::get_style("s");
    EXPECT_EQ(word(s->textcolor), word(Color{0, 0, 0, 255}));
    auto hover = s->states.at("hover");
    EXPECT_EQ(word(hover->textcolor), word(white));
    EXPECT_EQ(word(hover->skinColor), word(Color{16, 32, 48, 255}));
    EXPECT_EQ(hover->name, "s_");
}

// The client rectangle is the 100 x 50 control shrunk by the summed margin, border and padding.
// Index 0 and 1 are added to x1 and y1 negated, and index 2 and 3 are added to x2 and y2. Missing
// entries count as 0, extra ones are ignored, and nothing is clamped. For example 1 + 2 + 3 = 6 on
// each side gives {6, 6, 94, 44}, and padding 60 gives x2 = 100 - 60 = 40, below x1 = 60.
TEST_F(gui_test, InsetsGiveTheClientArea)
{
    const struct {
        const char* style;
        Rect client;  // of a 100 x 50 control
    } cases[] = {
        {R"({"padding": [-4, -4, 4, 4]})", {4, 4, 96, 46}},
        {R"({"padding": [-4, -4]})", {4, 4, 100, 50}},  // missing values stay 0
        {R"({"padding": []})", {0, 0, 100, 50}},
        {R"({"padding": [-1, -2, 3, 4, 5]})", {1, 2, 97, 46}},
        {R"({"margin": [-1, -1, 1, 1], "border": [-2, -2, 2, 2], "padding": [-3, -3, 3, 3]})", {6, 6, 94, 44}},
        {R"({"padding": [-60, -30, 60, 30]})", {60, 30, 40, 20}},  // larger than the control: x2 < x1
    };
    for (const auto& c : cases) {
        reset_gui();
        // Each case's insets become the body of a style named "p" in an otherwise empty sheet.
        init(std::string(R"({"styles": {"p": )") + c.style + "}}");
        auto control = make(0, 0, 100, 50);
        control->load_style("p");
        const Rect r = control->clientrect();
        EXPECT_EQ((std::array{r.x1, r.y1, r.x2, r.y2}), (std::array{c.client.x1, c.client.y1, c.client.x2, c.client.y2}))
            << c.style;
    }
}

// Each failed look-up logs again and hands out a new default object. Writing to the first result
// must therefore leave the second with white skin, zero insets, no name and no font.
TEST_F(gui_test, UnknownNamesLogOnEveryCallAndGiveFreshDefaults)
{
    init();
    auto a = gui::get_style("nope");
    auto b = gui::get_style("nope");
    ASSERT_NE(a, b);
    a->skinColor = Color{1, 2, 3, 255};
    a->padding[0] = -7;
    EXPECT_EQ(word(b->skinColor), word(white));
    EXPECT_EQ(b->padding[0], 0);
    EXPECT_TRUE(b->name.empty());
    EXPECT_EQ(b->font, nullptr);
    EXPECT_EQ(word(gui::get_color("nope")), word(white));
    EXPECT_EQ(gui::get_font("nope"), nullptr);
    EXPECT_EQ(log.count("Unknown style: nope"), 2u);
    EXPECT_EQ(log.count("Unknown color: nope"), 1u);
    EXPECT_EQ(log.count("Unknown font: nope"), 1u);
}

// A state the sheet lacks is made on first request as a copy of the base named with a trailing
// underscore. It is then kept, so the second request returns the same pointer. It carries copies
// of the base's own states but no link back to the base.
TEST_F(gui_test, GetStateMakesOneCopyNamedWithUnderscore)
{
    init(R"({"styles": {"button": {"skinColor": "101010", "states": {"down": {"skinColor": "202020"}}}}})");
    auto s = gui::get_style("button");
    EXPECT_EQ(word(s->get_state("down")->skinColor), word(Color{32, 32, 32, 255}));

    auto hover = s->get_state("hover");
    EXPECT_EQ(hover->name, "button_");
    EXPECT_EQ(word(hover->skinColor), word(Color{16, 16, 16, 255}));
    EXPECT_EQ(s->get_state("hover"), hover);
    ASSERT_EQ(hover->states.count("down"), 1u);  // the states it had are copied too
    EXPECT_EQ(word(hover->states.at("down")->skinColor), word(Color{32, 32, 32, 255}));

    // The copy was taken when the state was created, so changing the base afterwards must leave
    // the state at 101010.
    s->skinColor = Color{9, 9, 9, 255};  // later changes of the base do not reach the state
    EXPECT_EQ(word(hover->skinColor), word(Color{16, 16, 16, 255}));
}

// Insets and states are duplicated by copy while the font pointer is shared. Edits to the copy,
// including a new "focus" state made through get_state, must therefore not appear in the original.
TEST_F(gui_test, CopySharesOnlyTheFonts)
{
    init(R"({"styles": {"b": {"font": "arial.ttf", "padding": [-1, -1, 1, 1],
                              "states": {"down": {"skinColor": "202020"}}}}})");
    auto s = gui::get_style("b");
    auto c = s->copy();
    EXPECT_EQ(c->name, "b_");
    EXPECT_EQ(c->font, s->font);
    ASSERT_NE(c->get_state("down"), s->get_state("down"));
    c->get_state("down")->skinColor = Color{1, 1, 1, 255};
    c->padding[0] = -9;
    c->get_state("focus");
    EXPECT_EQ(word(s->get_state("down")->skinColor), word(Color{32, 32, 32, 255}));
    EXPECT_EQ(s->padding[0], -1);
    EXPECT_EQ(s->states.count("focus"), 0u);
}

// The frame is layered from the outside in. The border ring is in borderColor, and the padding
// ring in backgroundColor starts after the border. The skin fills what is inside the padding. With
// the rectangle {10, 10, 110, 60}, border -1 leaves {11, 11, 109, 59}, and padding -2 leaves {13,
// 13, 107, 57}.
TEST_F(gui_test, DrawFrameOfTheExample)
{
    Style s;
    s.border = {-1, -1, 1, 1};
    s.borderColor = Color{0, 0, 0, 255};
    s.padding = {-2, -2, 2, 2};
    s.backgroundColor = Color{200, 40, 0, 255};
    s.skinColor = Color{0, 60, 220, 255};
    gfx->setScissor(0, 0, 800, 800);
    s.draw_frame(*gfx, Rect{10, 10, 110, 60}, 1.0f);

    int wrong = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 130; ++x) {
            // Anything outside the frame must stay as the fixture cleared it: zero, transparent.
            uint32_t want = 0;  // cleared, transparent
            if (inside({13, 13, 107, 57}, x, y))
                want = word(s.skinColor);
            else if (inside({11, 11, 109, 59}, x, y))
                want = word(s.backgroundColor);
            else if (inside({10, 10, 110, 60}, x, y))
                want = word(s.borderColor);
            // Every mismatch is counted, but only the first few are printed so that a shifted
            // frame does not flood the output.
            if (pixel(x, y) != want && ++wrong < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixel(x, y) << " want " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A border is drawn only when its insets move the edge inward and its colour has alpha. Zero
// insets change nothing, and positive insets push the padding ring outward to {8, 8, 108, 58} with
// no border pixels. A skin with alpha 0 leaves the inside transparent, which shows that the
// background fills only the padding ring, not the area under the skin.
TEST_F(gui_test, DrawFrameSkipsEvenBordersAndInvisibleParts)
{
    const struct {
        Insets border;
        Color border_colour;
        Color skin;
        Rect ring;   // the padding ring's outer edge (the rectangle after the border)
        bool border_drawn;
    } cases[] = {
        {{-1, -1, 1, 1}, {0, 0, 0, 255}, {0, 60, 220, 255}, {11, 11, 109, 59}, true},
        {{0, 0, 0, 0}, {0, 0, 0, 255}, {0, 60, 220, 255}, {10, 10, 110, 60}, false},
        {{2, 2, 2, 2}, {0, 0, 0, 255}, {0, 60, 220, 255}, {8, 8, 108, 58}, false},  // moved, not drawn
        {{-1, -1, 1, 1}, {0, 0, 0, 0}, {0, 60, 220, 255}, {11, 11, 109, 59}, false},  // alpha 0
        {{-1, -1, 1, 1}, {0, 0, 0, 255}, {0, 60, 220, 0}, {11, 11, 109, 59}, true},   // no inner fill
    };
    for (const auto& c : cases) {
        gfx->clear(0, 0, 0, 0);
        Style s;
        s.border = c.border;
        s.borderColor = c.border_colour;
        s.padding = {-2, -2, 2, 2};
        s.backgroundColor = Color{200, 40, 0, 255};
        s.skinColor = c.skin;
        s.draw_frame(*gfx, Rect{10, 10, 110, 60}, 1.0f);
        // The padding of 2 on every side turns the ring's outer edge into the skin's rectangle.
        const Rect inner{c.ring.x1 + 2, c.ring.y1 + 2, c.ring.x2 - 2, c.ring.y2 - 2};
        int wrong = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 130; ++x) {
                uint32_t want = 0;
                if (inside(inner, x, y))
                    want = c.skin.a ? word(c.skin) : 0;
                else if (inside(c.ring, x, y))
                    want = word(s.backgroundColor);
                else if (c.border_drawn && inside({10, 10, 110, 60}, x, y))
                    want = word(c.border_colour);
                wrong += pixel(x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "border " << c.border[0] << "," << c.border[1] << "," << c.border[2] << ","
                            << c.border[3] << " border alpha " << int(c.border_colour.a) << " skin alpha "
                            << int(c.skin.a);
    }
}

// A style's font is either a name from the sheet's fonts table or a file loaded at size 12. A file
// is loaded once and then shared. A file that cannot be loaded gives the style the default font,
// arial.ttf at 18, while get_font still reports null for that file name.
TEST_F(gui_test, FontsByNameOrFileWithTheDefaultForAFileThatFails)
{
    init(R"({"fonts": {"big_24": {"file": "OpenSans-Regular.ttf", "size": 24}},
             "styles": {"a": {"font": "arial.ttf"}, "b": {"font": "arial.ttf"}, "c": {"font": "big_24"},
                        "d": {"font": "missing.ttf"}}})");
    auto a = gui::get_style("a");
    ASSERT_NE(a->font, nullptr);
    EXPECT_EQ(gui::get_style("b")->font, a->font);  // loaded once, shared
    EXPECT_EQ(gui::get_font("arial.ttf"), a->font);
    EXPECT_EQ(a->font->line_height, line_height_of(data_file("arial.ttf"), 12));
    auto big = gui::get_font("big_24");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(gui::get_style("c")->font, big);
    EXPECT_EQ(big->line_height, line_height_of(data_file("OpenSans-Regular.ttf"), 24));
    EXPECT_EQ(gui::get_style("d")->font, state().default_font);
    EXPECT_EQ(state().default_font->line_height, line_height_of(data_file("arial.ttf"), 18));
    EXPECT_EQ(gui::get_font("missing.ttf"), nullptr);

    // A file that failed is tried again by the next style naming it.
    Style later;
    // The failure is not remembered. Once later.ttf exists, the same read loads it and registers
    // it under its file name.
    state().read_style(nlohmann::json::parse(R"({"font": "later.ttf"})"), later);
    EXPECT_EQ(later.font, state().default_font);
    std::filesystem::copy_file(data_file("OpenSans-Regular.ttf"), data_file("later.ttf"));
    state().read_style(nlohmann::json::parse(R"({"font": "later.ttf"})"), later);
    ASSERT_NE(later.font, state().default_font);
    EXPECT_EQ(gui::get_font("later.ttf"), later.font);
    EXPECT_EQ(later.font->line_height, line_height_of(data_file("OpenSans-Regular.ttf"), 12));
}

// Each malformed sheet makes initialize throw. The root, made before the sheet is read, stays in
// place, and deinitialize leaves it alone because the initialisation never completed. The three
// nested cases are 65, 83 and 100,003 levels deep, all beyond the reader's limit.
TEST_F(gui_test, SheetErrorsReachTheCallerAndLeaveTheToolkitUninitialised)
{
    const std::string cases[] = {
        "",
        "{",
        "[1, 2]",
        R"("text")",
        R"({"fonts": {"f": 5}})",
        R"({"fonts": {"f": {"file": "arial.ttf"}}})",
        R"({"fonts": {"f": {"file": 7, "size": 12}}})",
        R"({"fonts": {"f": {"file": "nofont.ttf", "size": 12}}})",
        R"({"colors": {"c": 5}})",
        R"({"styles": [1]})",
        R"({"styles": {"s": [1]}})",
        R"({"styles": {"s": {"padding": "wide"}}})",
        R"({"styles": {"s": {"padding": [1, "x"]}}})",
        R"({"styles": {"s": {"skinColor": 5}}})",
        R"({"styles": {"s": {"states": [{}]}}})",
        R"({"styles": {"s": {"font": 12}}})",
        // Nested one level beyond the reader's limit (2 + 2 * 31 + 1 = 65), and 100,003 deep.
        kvr_test::nested(R"({"styles": {"s": )", R"({"states": {"x": )", 31, "{}", "}}", "}}"),
        kvr_test::nested(R"({"styles": {"s": )", R"({"states": {"x": )", 40, "{}", "}}", "}}"),
        kvr_test::nested(R"({"styles": {"s": )", R"({"states": {"x": )", 50000, "{}", "}}", "}}"),
    };
    for (const auto& sheet : cases) {
        reset_gui();
        // initialize reads the sheet from this file in the data directory, so each case replaces
        // it.
        kvr_test::write_file(data_file("windows10.json"), sheet);
        EXPECT_ANY_THROW(gui::initialize(*gfx)) << sheet.substr(0, 80);
        auto root = gui::get_root();
        ASSERT_NE(root, nullptr) << sheet.substr(0, 80);  // the steps before the sheet stay
        gui::deinitialize();                               // and stay: it was never complete
        EXPECT_EQ(gui::get_root(), root) << sheet.substr(0, 80);
    }
}

// A directory under the sheet's name can be opened but yields no content. This is logged instead
// of thrown, and initialisation goes on with no styles.
TEST_F(gui_test, AnUnreadableSheetIsLoggedAndLeavesTheTablesEmpty)
{
    std::filesystem::create_directories(data_file("windows10.json"));  // opens, but has no size
    gui::initialize(*gfx);
    EXPECT_EQ(log.count("Failed to load 'windows10.json' file"), 1u);
    EXPECT_NE(gui::get_root(), nullptr);
    EXPECT_TRUE(state().styles.empty());
    auto root = gui::get_root();
    gui::deinitialize();
    EXPECT_EQ(gui::get_root(), root);

    // Initialising again replaces the root that the stopped attempt left.
    std::filesystem::remove(data_file("windows10.json"));
    // A later successful init detaches the children of the root left behind and builds a new root
    // without a parent.
    init(R"({"styles": {"s": {}}})");
    EXPECT_NE(gui::get_root(), root);
    EXPECT_EQ(gui::get_root()->parent(), nullptr);
    EXPECT_TRUE(root->controls().empty());
    EXPECT_EQ(state().styles.count("s"), 1u);
}

// update reports no work before initialisation. The root is a 2048 x 2048 control at the origin
// titled "Root". Initialising again first deinitialises: the old root loses its children, the
// styles are replaced and the colours are kept. A second deinitialize does nothing.
TEST_F(gui_test, InitializeBuildsTheRootAndAgainDeinitializesFirst)
{
    EXPECT_FALSE(gui::update());  // before initialize: nothing to do
    init(R"({"colors": {"c": "010203"}, "styles": {"s": {}}})");
    auto root = gui::get_root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->text(), L"Root");
    EXPECT_EQ((std::array{root->position().x, root->position().y, root->size().x, root->size().y}),
              (std::array{0, 0, 2048, 2048}));
    EXPECT_EQ(gui::get_graphics(), gfx.get());
    EXPECT_TRUE(state().redraw_needed);
    EXPECT_EQ(state().cursor_image, nullptr);  // no "cursor.png" here
    // With no cursor image in the data directory, the failed load is logged once and the cursor
    // stays null.
    EXPECT_EQ(log.count("Failed to load image:"), 1u);

    auto child = make(10, 10, 20, 20);
    ASSERT_EQ(child->parent(), root);
    init(R"({"styles": {"t": {}}})");
    EXPECT_NE(gui::get_root(), root);
    EXPECT_EQ(gui::get_root()->parent(), nullptr);
    EXPECT_TRUE(root->controls().empty());
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(state().styles.count("s"), 0u);
    EXPECT_EQ(word(gui::get_color("c")), word(Color{1, 2, 3, 255}));  // colours stay

    gui::deinitialize();
    EXPECT_EQ(gui::get_root(), nullptr);
    EXPECT_TRUE(state().styles.empty());
    EXPECT_TRUE(state().fonts.empty());
    EXPECT_EQ(state().default_font, nullptr);
    gui::deinitialize();  // a second time: nothing
}

// All style, state, colour and font names listed here must be defined by the shipped sheet, and
// every style and every state must end up with a font.
TEST_F(gui_test, TheBuildsStyleSheetDefinesEveryNameAskedFor)
{
    std::filesystem::copy_file(kvr_test::build_data_dir() / "windows10.json", data_file("windows10.json"));
    use_data_file("cursor.png");
    gui::initialize(*gfx);
    EXPECT_NE(state().cursor_image, nullptr);

    const char* styles[] = {"window", "close_button", "panel", "label", "button", "accordion", "accordionPage",
                            "accordionHeader", "accordionContent", "spinner", "spinnerButton", "verticalScrollBar",
                            "fader", "arrow", "listBox", "listItem", "comboKnob", "toolButton", "toolBar", "slider",
                            "sliderrange", "tableLayoutPanel", "tableElement"};
    for (const char* name : styles)
        EXPECT_EQ(state().styles.count(name), 1u) << name;
    const std::pair<const char*, std::vector<const char*>> sheet_states[] = {
        {"verticalScrollBar", {"fader", "button", "arrow"}},
        {"listItem", {"selected", "hover", "active"}},
        {"button", {"active", "hover", "down", "focus"}},
    };
    for (const auto& [style, names] : sheet_states)
        for (const char* st : names)
            EXPECT_EQ(state().styles.at(style)->states.count(st), 1u) << style << " " << st;
    for (const char* colour : {"selected", "header", "background", "border"})
        EXPECT_EQ(state().colors.count(colour), 1u) << colour;
    ASSERT_NE(gui::get_font("big_24"), nullptr);
    EXPECT_EQ(gui::get_font("big_24")->line_height, line_height_of(data_file("OpenSans-Regular.ttf"), 24));

    // Every style and every state of it can draw text.
    std::function<void(const Style&, const std::string&)> has_font = [&](const Style& s, const std::string& path) {
        EXPECT_NE(s.font, nullptr) << path;
        for (const auto& [name, st] : s.states)
            has_font(*st, path + "/" + name);
    };
    for (const auto& [name, s] : state().styles)
        has_font(*s, name);
    // Any "Unknown" log line would mean a name looked up during initialisation was missing from
    // the sheet.
    EXPECT_EQ(log.count("Unknown"), 0u);
}
