// The device properties window over a hand-made camera model: pages, rows and captions in simple and
// advanced mode, the keyboard walk over list, buttons, pages and rows, the five editors with what
// they write and show, the refresh of an item's other rows, and Reset.
#include "screens/setting_dialog.h"

#include "screens/abs_slider.h"
#include "settings_fixture.h"

#include <cmath>
#include <limits>

using namespace orvgx;
using namespace settings_test;
using wstrings = std::vector<std::wstring>;

namespace {

// A camera much like the simulated one: two whitelisted categories, an exposure item whose manual
// values an automatic switch locks, and items that only advanced mode shows.
struct camera_model {
    std::shared_ptr<fake_range> brightness = std::make_shared<fake_range>(0, 255, 128, 100);
    std::shared_ptr<fake_switch> exposure_auto = std::make_shared<fake_switch>(true, true);
    std::shared_ptr<fake_range> exposure_us = std::make_shared<fake_range>(20, 4000000, 10000, 5000);
    std::shared_ptr<fake_abs> exposure_s = std::make_shared<fake_abs>(0.00002f, 4.0f, 0.01f, 0.005f, 0);
    std::shared_ptr<fake_range> exposure_reference = std::make_shared<fake_range>(0, 255, 128, 100);
    std::shared_ptr<fake_range> exposure_lower = std::make_shared<fake_range>(20, 4000000, 20, 40);
    std::shared_ptr<fake_range> gamma = std::make_shared<fake_range>(10, 500, 100, 100);
    std::shared_ptr<fake_switch> trigger_mode = std::make_shared<fake_switch>(false, true);
    std::shared_ptr<fake_switch> trigger_switch = std::make_shared<fake_switch>(false, false);
    std::shared_ptr<fake_push> trigger_push = std::make_shared<fake_push>();
    std::shared_ptr<fake_list> polarity = std::make_shared<fake_list>(std::vector<std::string>{"Low",
                                                                                               "Au\xc3\x9f"
                                                                                               "en",
                                                                                               "Low"},
                                                                      "Low",
                                                                      "Au\xc3\x9f"
                                                                      "en");
    std::shared_ptr<fake_range> lonely = std::make_shared<fake_range>(-5, 5, -3, 0);

    camera_model()
    {
        exposure_us->auto_lock = exposure_auto;
        exposure_s->auto_lock = exposure_auto;
        exposure_lower->auto_lock = exposure_auto;
    }

    std::vector<std::shared_ptr<property_item>> build() const
    {
        model_builder b;
        b.item("Brightness", "Image", property_item_type::brightness)
            .element("Brightness", property_element_type::value, {brightness});
        // Out of order: the automatic switch and the value come first, the rest as the camera lists them.
        b.item("Exposure", "Exposure", property_item_type::exposure)
            .element("Exposure Auto Reference", property_element_type::exposure_auto_reference, {exposure_reference})
            .element("Exposure Time (us)", property_element_type::value, {exposure_us, exposure_s})
            .element("Exposure Auto", property_element_type::auto_mode, {exposure_auto})
            .element("Exposure Auto Lower Limit", property_element_type::exposure_auto_lower_limit, {exposure_lower});
        b.item("Gamma", "Image", property_item_type::gamma).element("Gamma", property_element_type::value, {gamma});
        b.item("Trigger", "Special", property_item_type::trigger_mode)
            .element("Trigger Mode", property_element_type::trigger_mode, {trigger_mode})
            .element("Software Trigger", property_element_type::software_trigger, {trigger_switch, trigger_push})
            .element("Trigger Polarity", property_element_type::trigger_polarity, {polarity})
            .element("Trigger Nothing", property_element_type::trigger_delay, {});
        b.item("Gr\xc3\xb6\xc3\x9f"
               "e",
               "Special", property_item_type::unknown)
            .element("Whatever", property_element_type::value, {lonely});
        return b.items;
    }
};

}  // namespace

class settings_dialog_test : public dialog_test {
protected:
    void SetUp() override
    {
        dialog_test::SetUp();
        source->make_model = [this] { return cam.build(); };
        dialog = Control::create_new<settings_dialog>(nullptr, nullptr);
        dialog->on_close = [this] { ++closes; };
        dialog->set_visible(true);
    }
    // What the main view does before each showing.
    void show() { dialog->update(source); }

    // Page, caption and value text of every row of a category, in order.
    std::vector<std::array<std::wstring, 3>> rows(const std::wstring& category)
    {
        std::vector<std::array<std::wstring, 3>> out;
        for (const auto& page : dialog->category_panels.at(category)->pages()) {
            const auto table = std::dynamic_pointer_cast<TableLayoutPanel>(page->Content()->controls().at(0));
            for (int r = 0; r < table->row_count(); ++r) {
                out.push_back({page->name(), table->cell(r, 0)->text(), table->cell(r, 1)->text()});
            }
        }
        return out;
    }
    wstrings categories()
    {
        wstrings out;
        for (int i = 0; i < dialog->category_list->item_count(); ++i) {
            out.push_back(dialog->category_list->get_item(i));
        }
        return out;
    }
    std::shared_ptr<TableLayoutPanel> table(const std::wstring& category, int page)
    {
        const auto p = dialog->category_panels.at(category)->pages().at(static_cast<size_t>(page));
        return std::dynamic_pointer_cast<TableLayoutPanel>(p->Content()->controls().at(0));
    }
    std::shared_ptr<Control> value_cell(const std::wstring& category, int page, int row)
    {
        return table(category, page)->cell(row, 1);
    }
    // The row's label of the interface, anywhere in the dialog.
    std::wstring row_text(const property_interface& itf)
    {
        for (const auto& [name, panel] : dialog->category_panels) {
            for (size_t p = 0; p < panel->pages().size(); ++p) {
                const auto t = table(name, static_cast<int>(p));
                for (int r = 0; r < t->row_count(); ++r) {
                    if (t->cell(r, 1)->tag() == &itf) {
                        return t->cell(r, 1)->text();
                    }
                }
            }
        }
        return L"<no row>";
    }
    // Selects the category and walks to the row of that caption on its pages.
    void open_row(const std::wstring& category, const std::wstring& caption)
    {
        dialog->category_list->set_selected_index(dialog->category_list->find_item(category));
        press(KEY_ENTER);
        ASSERT_EQ(dialog->level, 1);
        for (int i = 0;
             i < 20 && dialog->current_table->cell(dialog->current_table->selected_row, 0)->text() != caption; ++i) {
            press(KEY_DOWN);
        }
        ASSERT_EQ(dialog->current_table->cell(dialog->current_table->selected_row, 0)->text(), caption);
    }
    std::pair<std::wstring, int> selected_row()
    {
        const auto t = dialog->current_table;
        return {t ? t->name() : L"", t ? t->selected_row : -2};
    }

    camera_model cam;
    std::shared_ptr<fake_source> source = std::make_shared<fake_source>();
    std::shared_ptr<settings_dialog> dialog;
    int closes = 0;
};

TEST_F(settings_dialog_test, SimpleModeShowsTheWhitelistedItemsAndElementsAsPagesAndRows)
{
    show();
    EXPECT_EQ(dialog->text(), L"Settings - Fake Cam");
    EXPECT_EQ((std::array{dialog->size().x, dialog->size().y}), (std::array{800, 600}));
    EXPECT_EQ(source->builds, 1);  // an empty model is built first
    // Categories in the order first met; the trigger and the unknown item are not simple.
    EXPECT_EQ(categories(), (wstrings{L"Image", L"Exposure"}));
    EXPECT_EQ(dialog->mode_button->text(), L"Advanced Mode");
    using row = std::array<std::wstring, 3>;
    // One-element items on "Miscellaneous" under the item's name; range in "%d".
    EXPECT_EQ(rows(L"Image"),
              (std::vector<row>{{L"Miscellaneous", L"Brightness", L"128"}, {L"Miscellaneous", L"Gamma", L"100"}}));
    // The automatic switch, the value (through its abs interface, in seconds), then the rest; the
    // lower limit is not a simple element, but the page is the item's since it has four.
    EXPECT_EQ(rows(L"Exposure"), (std::vector<row>{{L"Exposure", L"Exposure Auto", L"ON"},
                                                   {L"Exposure", L"Exposure Value (s)", L"0.010000"},
                                                   {L"Exposure", L"Exposure Auto Reference", L"128"}}));
    // The first category is shown, its rows carry the interface, and an unavailable one is disabled
    // with its caption.
    EXPECT_TRUE(dialog->category_panels.at(L"Image")->visible());
    EXPECT_FALSE(dialog->category_panels.at(L"Exposure")->visible());
    const auto t = table(L"Exposure", 0);
    EXPECT_EQ(t->cell(1, 1)->tag(), static_cast<property_interface*>(cam.exposure_s.get()));
    EXPECT_EQ(t->cell(1, 0)->tag(), t->cell(1, 1)->tag());
    EXPECT_FALSE(t->cell(1, 1)->enabled() || t->cell(1, 0)->enabled());
    EXPECT_TRUE(t->cell(0, 1)->enabled() && t->cell(0, 0)->enabled());
    EXPECT_EQ(t->name(), L"Exposure");
    EXPECT_EQ((std::array{t->column_count(), t->size().x}), (std::array{2, 570}));
    EXPECT_EQ(focus(), dialog->category_list);
}

TEST_F(settings_dialog_test, AdvancedModeShowsEveryItemAndElementAndPushIsAlwaysAButton)
{
    show();
    dialog->mode_button->set_focus(true);
    press(KEY_ENTER);  // click
    EXPECT_TRUE(dialog->advanced);
    EXPECT_EQ(dialog->mode_button->text(), L"Simple Mode");
    EXPECT_EQ(categories(), (wstrings{L"Image", L"Exposure", L"Special"}));
    EXPECT_EQ(focus(), dialog->category_list);
    EXPECT_EQ(dialog->category_list->selected_index(), 0);
    EXPECT_TRUE(dialog->category_list->show_selection);
    using row = std::array<std::wstring, 3>;
    EXPECT_EQ(rows(L"Exposure").back(), (row{L"Exposure", L"Exposure Auto Lower Limit", L"20"}));
    // A switch beside a push shows as a push button; a list shows its UTF-8 value decoded; an element
    // with no editable interface has no row; a one-element item's caption is its decoded name, while
    // its page name would be widened byte by byte.
    EXPECT_EQ(rows(L"Special"), (std::vector<row>{{L"Trigger", L"Trigger Mode", L"OFF"},
                                                  {L"Trigger", L"Software Trigger", L"Push"},
                                                  {L"Trigger", L"Trigger Polarity", L"Low"},
                                                  {L"Miscellaneous", L"Gr\u00f6\u00dfe", L"-3"}}));
    EXPECT_NE(std::dynamic_pointer_cast<Button>(value_cell(L"Special", 0, 1)), nullptr);
    // The button pushes its own interface.
    value_cell(L"Special", 0, 1)->set_focus(true);
    press(KEY_ENTER);
    EXPECT_EQ(cam.trigger_push->pushes, 1);

    // Back to simple mode: all rebuilt, the first category selected.
    dialog->mode_button->set_focus(true);
    press(KEY_ENTER);
    EXPECT_EQ(categories(), (wstrings{L"Image", L"Exposure"}));
    EXPECT_EQ(dialog->category_list->selected_index(), 0);
}

TEST_F(settings_dialog_test, PageNamesAndCaptionsFollowTheItemsElementCount)
{
    model_builder b;
    b.item("Caf\xc3\xa9", "X", property_item_type::gain).element("only", property_element_type::value, {});
    b.item("Caf\xc3\xa9", "X", property_item_type::gain)
        .element("Gain (us)", property_element_type::value, {})
        .element("Gain Auto", property_element_type::auto_mode, {});
    const auto& single = b.items[0];
    const auto& pair = b.items[1];
    EXPECT_EQ(settings_dialog::get_page_name(single.get()), L"Miscellaneous");
    EXPECT_EQ(settings_dialog::get_page_name(pair.get()), L"Caf\u00c3\u00a9");  // byte by byte
    EXPECT_EQ(settings_dialog::get_element_name(single->elements[0], L"default"), L"default");
    EXPECT_EQ(settings_dialog::get_element_name(pair->elements[0], L"default"), L"Caf\u00c3\u00a9 Value (s)");
    EXPECT_EQ(settings_dialog::get_element_name(pair->elements[1], L"default"), L"Gain Auto");
    EXPECT_EQ((std::vector<int>(std::begin(settings_dialog::property_item_whitelist),
                                std::end(settings_dialog::property_item_whitelist))),
              (std::vector<int>{23, 25, 27, 26, 29, 30, 31, 22, 20, 21, 40, 28}));
    EXPECT_EQ((std::vector<int>(std::begin(settings_dialog::property_element_whitelist),
                                std::end(settings_dialog::property_element_whitelist))),
              (std::vector<int>{2, 0, 104, 103, 102, 9, 47, 1}));
}

TEST_F(settings_dialog_test, ThePairOfTypes45And44ComesFirstAndNoPlacedTypeRepeats)
{
    source->make_model = [] {
        auto r = [] { return std::make_shared<fake_range>(0, 10, 1, 1); };
        model_builder b;
        b.item("Tone", "T", property_item_type::tone_mapping)
            .element("Red", property_element_type::whitebalance_red, {r()})
            .element("Second Value", property_element_type::value, {r()})
            .element("Forty-four", element_type(44), {r()})
            .element("Main Value", property_element_type::value, {r()})
            .element("Forty-five", element_type(45), {r()})
            .element("Type One", element_type(1), {r()});
        return b.items;
    };
    dialog->advanced = true;
    show();
    wstrings captions;
    for (const auto& r : rows(L"T")) {
        captions.push_back(r[1]);
    }
    EXPECT_EQ(captions, (wstrings{L"Type One", L"Tone Value", L"Forty-five", L"Forty-four", L"Red"}));
}

TEST_F(settings_dialog_test, FocusCirclesListResetModeAlsoWithOneCategory)
{
    show();
    // Down past the last category: Reset, with the highlight off; then the mode button; then the list.
    press(KEY_DOWN);
    EXPECT_EQ(dialog->category_list->selected_index(), 1);
    EXPECT_TRUE(dialog->category_panels.at(L"Exposure")->visible());
    press(KEY_DOWN);
    EXPECT_EQ(focus(), dialog->reset_button);
    EXPECT_FALSE(dialog->category_list->show_selection);
    EXPECT_TRUE(dialog->category_panels.at(L"Exposure")->visible());  // the old panel stays
    press(KEY_DOWN);
    EXPECT_EQ(focus(), dialog->mode_button);
    press(KEY_DOWN);
    EXPECT_EQ(focus(), dialog->category_list);
    EXPECT_TRUE(dialog->category_list->show_selection);
    EXPECT_EQ(dialog->category_list->selected_index(), 0);
    // And the other way.
    press(KEY_UP);
    EXPECT_EQ(focus(), dialog->mode_button);
    press(KEY_UP);
    EXPECT_EQ(focus(), dialog->reset_button);
    press(KEY_UP);
    EXPECT_EQ(focus(), dialog->category_list);
    EXPECT_EQ(dialog->category_list->selected_index(), 1);

    // One category: Up and Down on it both lead to Reset.
    source->make_model = [this] {
        model_builder b;
        b.item("Gamma", "Image", property_item_type::gamma).element("Gamma", property_element_type::value, {cam.gamma});
        return b.items;
    };
    source->drop_model();
    show();
    for (int key : {KEY_UP, KEY_DOWN}) {
        dialog->category_list->set_focus(true);
        press(key);
        EXPECT_EQ(focus(), dialog->reset_button) << key;
        EXPECT_TRUE(dialog->category_panels.at(L"Image")->visible());
    }
}

TEST_F(settings_dialog_test, RowsAreWalkedOverPagesSkippingUnavailableOnes)
{
    dialog->advanced = true;
    show();
    dialog->category_list->set_selected_index(2);  // Special: Trigger (3 rows), Miscellaneous (1)
    press(KEY_RIGHT);
    EXPECT_EQ(dialog->level, 1);
    EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Trigger", 0}));
    EXPECT_EQ(focus(), dialog->current_table);
    cam.polarity->reachable = false;
    press({KEY_DOWN, KEY_DOWN});  // over the unavailable polarity onto the next page
    EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Miscellaneous", 0}));
    EXPECT_EQ(table(L"Special", 0)->selected_row, -1);
    EXPECT_EQ(focus(), dialog->current_table);
    press(KEY_DOWN);  // around the panel
    EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Trigger", 0}));
    press(KEY_UP);  // and back
    EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Miscellaneous", 0}));
    press(KEY_UP);
    EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Trigger", 1}));

    // Nothing available: the search ends on the row it started from, in both directions.
    for (auto* s :
         std::initializer_list<fake_state*>{cam.trigger_mode.get(), cam.trigger_push.get(), cam.lonely.get()}) {
        s->reachable = false;
    }
    for (int key : {KEY_DOWN, KEY_UP}) {
        press(key);
        EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Trigger", 1})) << key;
    }

    press(KEY_ESC);
    EXPECT_EQ(dialog->level, 0);
    EXPECT_EQ(dialog->current_table, nullptr);
    EXPECT_EQ(table(L"Special", 0)->selected_row, -1);
    EXPECT_EQ(focus(), dialog->category_list);
    EXPECT_EQ(closes, 0);
    press(KEY_BACKSPACE);
    EXPECT_EQ(closes, 1);
}

TEST_F(settings_dialog_test, TheSelectedRowIsHeldInsideTheBand)
{
    source->make_model = [] {
        model_builder b;
        b.item("Many", "Long", property_item_type::unknown);
        for (int i = 0; i < 16; ++i) {
            b.element("Row " + std::to_string(i), element_type(300 + i), {std::make_shared<fake_range>(0, 9, i, 0)});
        }
        return b.items;
    };
    dialog->advanced = true;
    show();
    press(KEY_ENTER);
    const auto bar = dialog->visible_panel->scrollbar();
    ASSERT_GT(bar->maximum(), 5);
    std::vector<int> down;
    for (int i = 1; i < 16; ++i) {
        press(KEY_DOWN);
        down.push_back(bar->value());
    }
    // Row r sits at 48 r; past 360 below the bar's top, the bar moves so that it sits at 360.
    std::vector<int> expected;
    for (int r = 1; r < 16; ++r) {
        expected.push_back(std::min(bar->maximum(), std::max(0, (48 * r - 360) / 24)));
    }
    EXPECT_EQ(down, expected);
    // Up: the bar stays until the row comes above 120, then holds it there.
    std::vector<int> up;
    for (int r = 14; r >= 0; --r) {
        press(KEY_UP);
        up.push_back(bar->value());
    }
    int value = expected.back();
    expected.clear();
    for (int r = 14; r >= 0; --r) {
        if (48 * r - value * 24 < 120) {
            value = std::max(0, (48 * r - 120) / 24);
        }
        expected.push_back(value);
    }
    EXPECT_EQ(up, expected);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(settings_dialog_test, MissingPagesTablesAndRowsAreNeverTouched)
{
    // No properties at all: an empty list, Enter and Right do nothing.
    source->make_model = nullptr;
    show();
    EXPECT_TRUE(categories().empty());
    press({KEY_ENTER, KEY_RIGHT});
    EXPECT_EQ(dialog->level, 0);

    // A page without rows: Enter reaches level 1 with no row, Up and Down find none, Enter opens nothing.
    source->make_model = [] {
        model_builder b;
        b.item("Empty", "E", property_item_type::gain)
            .element("Gain", property_element_type::value, {})
            .element("Gain Auto", property_element_type::auto_mode, {});
        return b.items;
    };
    show();
    EXPECT_EQ(categories(), wstrings{L"E"});
    dialog->category_list->set_focus(true);
    press(KEY_ENTER);
    EXPECT_EQ(dialog->level, 1);
    EXPECT_EQ(selected_row(), (std::pair<std::wstring, int>{L"Empty", -1}));
    press({KEY_DOWN, KEY_UP, KEY_ENTER});
    EXPECT_EQ(dialog->level, 1);
    EXPECT_EQ(dialog->interface_panel, nullptr);

    // No source: an empty dialog.
    dialog->update(nullptr);
    EXPECT_TRUE(dialog->controls().empty());
}

TEST_F(settings_dialog_test, ARebuildAtLevel1Or2StartsAgainAtLevel0)
{
    show();
    open_row(L"Image", L"Gamma");
    show();  // hidden at level 1 and shown again
    EXPECT_EQ((std::array{dialog->level, dialog->page_index}), (std::array{0, 0}));
    EXPECT_EQ(dialog->current_table, nullptr);
    EXPECT_EQ(focus(), dialog->category_list);

    open_row(L"Image", L"Gamma");
    press(KEY_ENTER);
    ASSERT_EQ(dialog->level, 2);
    const std::weak_ptr<Control> editor = dialog->interface_panel;
    show();  // with the slider open
    EXPECT_EQ(dialog->level, 0);
    EXPECT_EQ(dialog->interface_panel, nullptr);
    EXPECT_EQ(editor.lock(), nullptr);  // disposed: off the GUI root
    press(KEY_DOWN);                    // reaches the list, not a slider
    EXPECT_TRUE(cam.gamma->writes.empty());
    press(KEY_ENTER);
    EXPECT_EQ(dialog->level, 1);
}

TEST_F(settings_dialog_test, RangeSliderStepsByA25thOfItsRangeAndByAtLeastOne)
{
    // (value, stepsize) per case: Gamma 10..500 by 19; a range narrower than 25 by 1, not by 0;
    // microseconds by 10000 whatever the range.
    const struct {
        const char* element;
        int minimum, maximum, value;
        int stepsize;
    } cases[] = {
        {"Gamma", 10, 500, 100, 19},
        {"Narrow", 0, 10, 5, 1},
        {"Exposure Time (us)", 0, 100, 50, 10000},
    };
    for (const auto& c : cases) {
        const auto itf = std::make_shared<fake_range>(c.minimum, c.maximum, c.value, c.minimum);
        source->make_model = [&c, itf] {
            model_builder b;
            b.item("Gain", "G", property_item_type::gain).element(c.element, property_element_type::value, {itf});
            return b.items;
        };
        source->drop_model();
        show();
        press({KEY_ENTER, KEY_ENTER});
        const auto slider = std::dynamic_pointer_cast<range_itf_slider>(dialog->interface_panel);
        ASSERT_NE(slider, nullptr) << c.element;
        EXPECT_EQ(focus(), slider);
        EXPECT_EQ(slider->stepsize, c.stepsize) << c.element;
        EXPECT_EQ((std::array{slider->minimum, slider->maximum, slider->value}),
                  (std::array{c.minimum, c.maximum, c.value}));
        EXPECT_TRUE(itf->writes.empty()) << c.element;  // the set-up is heard by nobody
        press(KEY_UP);
        const int up = std::min(c.maximum, c.value + c.stepsize);
        EXPECT_EQ(itf->writes, std::vector<int>{up}) << c.element;
        EXPECT_EQ(dialog->level, 2);
        // Leaving shows the camera's read-back value in the row.
        itf->value = up - 1;
        press(KEY_ESC);
        EXPECT_EQ(dialog->level, 1);
        EXPECT_EQ(dialog->interface_panel, nullptr);
        EXPECT_EQ(focus(), dialog->current_table);
        EXPECT_EQ(dialog->current_table->cell(0, 1)->text(), std::to_wstring(up - 1)) << c.element;
    }
}

TEST_F(settings_dialog_test, AbsSliderWritesEveryStepAndShowsTheReadBackOnLeaving)
{
    cam.exposure_auto->value = false;
    show();
    open_row(L"Exposure", L"Exposure Value (s)");
    press(KEY_ENTER);
    const auto slider = std::dynamic_pointer_cast<abs_itf_slider>(dialog->interface_panel);
    ASSERT_NE(slider, nullptr);
    // In the editor area, logarithmic like the camera's wrapper.
    const Vec2<int> at = dialog->absolute_position();
    const Vec2<int> place = dialog->interface_panel->position();
    EXPECT_EQ((std::array{place.x, place.y, slider->size().x, slider->size().y}),
              (std::array{at.x + 503, at.y + 1, 294, 546}));
    EXPECT_EQ(slider->linear, 0);
    EXPECT_EQ(slider->position, 51);
    press({KEY_UP, KEY_UP, KEY_UP});
    ASSERT_EQ(cam.exposure_s->writes.size(), 3u);
    EXPECT_EQ(slider->position, 54);
    EXPECT_NEAR(cam.exposure_s->writes[2], slider->value_from_slider(54), 1e-7f);
    EXPECT_GT(cam.exposure_s->writes[0], 0.01f);
    cam.exposure_s->value = 0.0125f;
    press(KEY_BACKSPACE);
    EXPECT_EQ(row_text(*cam.exposure_s), L"0.012500");
    EXPECT_EQ(dialog->level, 1);
}

TEST_F(settings_dialog_test, SwitchOffWritesFalseAndRefreshesTheItemsRowsAtOnceAndAfter30Frames)
{
    cam.exposure_reference->value = 7;  // the row shows 7 until refreshed
    show();
    cam.exposure_reference->value = 128;
    open_row(L"Exposure", L"Exposure Auto");
    press(KEY_ENTER);
    const auto list = std::dynamic_pointer_cast<ListBox>(dialog->interface_panel);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get_item(0) + list->get_item(1), L"OnOff");
    EXPECT_EQ(list->selected_index(), 0);
    EXPECT_EQ(argb(list->style()->borderColor), argb(gui::get_color("selected")));
    cam.exposure_s->value = 0.02f;
    press({KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(cam.exposure_auto->writes, std::vector<bool>{false});
    EXPECT_EQ(row_text(*cam.exposure_auto), L"Off");
    EXPECT_EQ(dialog->level, 1);
    // At once: the value row is enabled and shows its value again; the reference too.
    const auto t = table(L"Exposure", 0);
    EXPECT_TRUE(t->cell(1, 0)->enabled() && t->cell(1, 1)->enabled());
    EXPECT_EQ(row_text(*cam.exposure_s), L"0.020000");
    EXPECT_EQ(row_text(*cam.exposure_reference), L"128");

    // After 30 frame periods (at 30 fps: 1000 ms), once more.
    cam.exposure_s->value = 0.03f;
    wait_ms(999);
    EXPECT_EQ(row_text(*cam.exposure_s), L"0.020000");
    wait_ms(1);
    EXPECT_EQ(row_text(*cam.exposure_s), L"0.030000");
    EXPECT_EQ(dialog->pending_refresh, nullptr);
    cam.exposure_s->value = 0.04f;
    wait_ms(5000);
    EXPECT_EQ(row_text(*cam.exposure_s), L"0.030000");  // once
}

TEST_F(settings_dialog_test, ValueListSelectsTheLastEqualEntryAndRefreshesOnlyAtOnce)
{
    cam.polarity->values = {"Low", "High", "Low"};
    dialog->advanced = true;
    show();
    open_row(L"Special", L"Trigger Polarity");
    press(KEY_ENTER);
    auto list = std::dynamic_pointer_cast<ListBox>(dialog->interface_panel);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selected_index(), 2);
    press({KEY_UP, KEY_ENTER});
    EXPECT_EQ(cam.polarity->writes, std::vector<std::string>{"High"});
    EXPECT_EQ(row_text(*cam.polarity), L"High");
    EXPECT_EQ(dialog->pending_refresh, nullptr);  // no refresh armed

    // A value outside the list: nothing selected, and Enter writes "" (the camera refuses it).
    cam.polarity->value = "Gone";
    cam.polarity->values = {"A\xc3\xa9", "B"};
    press(KEY_ENTER);
    list = std::dynamic_pointer_cast<ListBox>(dialog->interface_panel);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get_item(0), L"A\u00e9");
    EXPECT_EQ(list->selected_index(), -1);
    press(KEY_ENTER);
    EXPECT_EQ(cam.polarity->writes.back(), "");
    EXPECT_EQ(dialog->level, 1);
    // Esc leaves without a write.
    press({KEY_ENTER, KEY_DOWN, KEY_ESC});
    EXPECT_EQ(cam.polarity->writes.size(), 2u);
    EXPECT_EQ(dialog->level, 1);
}

TEST_F(settings_dialog_test, PushEditorPushesAndRefreshesOnlyAfterTheDelay)
{
    source->rate = 15.0f;  // 2000 ms
    dialog->advanced = true;
    show();
    open_row(L"Special", L"Software Trigger");
    const auto row_button = value_cell(L"Special", 0, 1);
    press(KEY_ENTER);
    const auto button = std::dynamic_pointer_cast<Button>(dialog->interface_panel);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), L"Push");
    // Exactly over the row's button: its outer corner on the screen and its size.
    const Vec2<int> table_at = row_button->parent()->absolute_position();
    const Vec2<int> corner(table_at.x + row_button->position().x, table_at.y + row_button->position().y);
    EXPECT_EQ((std::array{button->position().x, button->position().y, button->size().x, button->size().y}),
              (std::array{corner.x, corner.y, row_button->size().x, row_button->size().y}));
    EXPECT_EQ(argb(button->style()->get_state("active")->borderColor), argb(gui::get_color("selected")));
    const int mode_reads = cam.trigger_mode->reads;
    const int push_reads = cam.trigger_push->reads;
    press(KEY_ENTER);
    EXPECT_EQ(cam.trigger_push->pushes, 1);
    EXPECT_EQ(dialog->level, 1);
    EXPECT_EQ(cam.trigger_mode->reads, mode_reads);  // nothing at once
    wait_ms(1999);
    EXPECT_EQ(cam.trigger_mode->reads, mode_reads);
    wait_ms(1);
    EXPECT_GT(cam.trigger_mode->reads, mode_reads);
    EXPECT_EQ(cam.trigger_push->reads, push_reads);  // its own row is not refreshed
    // Esc on the push editor closes it without a push.
    press({KEY_ENTER, KEY_ESC});
    EXPECT_EQ(cam.trigger_push->pushes, 1);
    EXPECT_EQ(dialog->level, 1);
}

TEST_F(settings_dialog_test, TheRefreshDelayIsOneSecondForARateWithoutAPeriod)
{
    for (const float rate : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        source->rate = rate;
        show();
        open_row(L"Exposure", L"Exposure Auto");
        press({KEY_ENTER, KEY_ENTER});
        ASSERT_NE(dialog->pending_refresh, nullptr) << rate;
        wait_ms(999);
        EXPECT_NE(dialog->pending_refresh, nullptr) << rate;
        wait_ms(1);
        EXPECT_EQ(dialog->pending_refresh, nullptr) << rate;
    }
}

TEST_F(settings_dialog_test, APendingRefreshNeverReachesAModelTheSourceHasDropped)
{
    show();
    open_row(L"Exposure", L"Exposure Auto");
    press({KEY_ENTER, KEY_DOWN, KEY_ENTER});
    ASSERT_EQ(dialog->pending_refresh, static_cast<property_interface*>(cam.exposure_auto.get()));
    // A format change empties the source's model and the next look-up builds a new one; the dialog's
    // rows still show the old one until the next showing.
    source->set_videoformat("Y800 (640x480)");
    camera_model fresh;
    source->make_model = [&fresh] { return fresh.build(); };
    source->init_properties();
    const int old_reads = cam.exposure_s->reads;
    wait_ms(1000);
    EXPECT_EQ(dialog->pending_refresh, nullptr);
    EXPECT_EQ(cam.exposure_s->reads, old_reads);
    EXPECT_EQ(fresh.exposure_s->reads, 0);

    // A rebuild drops a pending refresh too.
    show();
    open_row(L"Exposure", L"Exposure Auto");
    press({KEY_ENTER, KEY_ENTER});
    ASSERT_NE(dialog->pending_refresh, nullptr);
    show();
    EXPECT_EQ(dialog->pending_refresh, nullptr);
}

TEST_F(settings_dialog_test, ResetRestoresEveryDefaultHiddenOnesIncluded)
{
    show();
    // Reset with the model still empty builds it first.
    source->drop_model();
    dialog->reset_button->set_focus(true);
    press(KEY_ENTER);
    EXPECT_EQ(source->builds, 2);
    EXPECT_EQ(cam.brightness->writes, std::vector<int>{100});
    EXPECT_EQ(cam.exposure_auto->writes, std::vector<bool>{true});
    EXPECT_EQ(cam.exposure_us->writes, std::vector<int>{5000});
    EXPECT_EQ(cam.exposure_s->writes, std::vector<float>{0.005f});
    // Not shown in simple mode, reset all the same; push buttons have no default.
    EXPECT_EQ(cam.exposure_lower->writes, std::vector<int>{40});
    EXPECT_EQ(cam.trigger_mode->writes, std::vector<bool>{true});
    EXPECT_EQ(cam.polarity->writes, std::vector<std::string>{"Au\xc3\x9f"
                                                             "en"});
    EXPECT_EQ(cam.lonely->writes, std::vector<int>{0});
    EXPECT_EQ(cam.trigger_push->pushes, 0);
    // Rebuilt from the new values, the list in front.
    EXPECT_EQ(rows(L"Image").front()[2], L"100");
    EXPECT_EQ(focus(), dialog->category_list);
    EXPECT_TRUE(dialog->category_list->show_selection);
}
