// The widget fixture's style sheets: the JSON reading and writing is compiled here once, not in every widget test.
#include "widget_fixture.h"

namespace kvr_test {

void widget_test::init_sheet(const nlohmann::json& patch)
{
    nlohmann::json sheet = nlohmann::json::parse(read_file(build_data_dir() / "windows10.json"));
    sheet.merge_patch(patch);
    init(sheet.dump());
}

void widget_test::init_fontless()
{
    nlohmann::json sheet = nlohmann::json::parse(read_file(build_data_dir() / "windows10.json"));
    for (auto& [name, style] : sheet["styles"].items())
        strip_fonts(style);
    init(sheet.dump());
}

void widget_test::strip_fonts(nlohmann::json& style)
{
    style.erase("font");
    if (style.contains("states"))
        for (auto& [name, s] : style["states"].items())
            strip_fonts(s);
}

}  // namespace kvr_test
