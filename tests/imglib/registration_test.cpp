// The built-in kernel modules: entries, lists, registration order, feature names, and the
// dynamic-library wrapper.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "kernels_c/dll_export_c.h"
#include "kernels_neon/dll_export_neon.h"
#include "pipeline/cpu_features.h"
#include "pipeline/dll_module.h"
#include "pipeline/function_loader.h"

namespace {

// Checks the built-in kernel modules: how CPU feature words are named, that each module's lookup
// answers only the exact name "get_func_list", what the C and NEON function lists hold, and how
// the dispatch table orders their getters. It also checks how load, load_mipos_img_dll and unload
// change the module count and the addresses fetch_func_list returns. Last, it checks how
// dll_module opens a shared library, looks up symbols, hands the library over on a move, and finds
// the directory of the module holding an address.
TEST(CpuFeaturesTest, NamesOfTheHighestSetLevel)
{
    struct row {
        uint32_t features;
        const char* name;
    };
    // The name follows the highest known bit: 3 is 1|2 and reads as the name for 2, and 12 is 4|8
    // and reads as the name for 8; 0 and 16 name nothing known.
    for (const row r : {row{3, "ARMv7 NEON"}, row{1, "ARM C"}, row{12, "ARMv8 NEON A64"}, row{4, "ARMv8 NEON A32"},
                        row{0, "Unspecified"}, row{16, "Unspecified"}, row{2, "ARMv7 NEON"}}) {
        EXPECT_STREQ(img_lib::cpu::to_string(img::cpu::cpu_features(r.features)), r.name) << r.features;
    }
    // 3 is the C word 1 together with the NEON word 2, the words the two lists carry below.
    EXPECT_EQ(img_lib::cpu::get_features(), 3u);
}

TEST(ModuleEntryTest, OnlyTheExactNameAnswers)
{
    EXPECT_EQ(img::dll_export::c::get_function_address("get_func_list"), reinterpret_cast<void*>(&c_get_func_list));
    EXPECT_EQ(img::dll_export::neon::get_function_address("get_func_list"),
              reinterpret_cast<void*>(&neon_get_func_list));
    // A trailing space, empty text, another letter case and a prefix all miss, because the match
    // is exact.
    for (const char* name : {"get_func_list ", "", "GET_FUNC_LIST", "get_func"}) {
        EXPECT_EQ(img::dll_export::c::get_function_address(name), nullptr) << '"' << name << '"';
        EXPECT_EQ(img::dll_export::neon::get_function_address(name), nullptr) << '"' << name << '"';
    }
}

TEST(ModuleEntryTest, ListsCarryTheirFeatureWordsAndNeonLacksThreeSlots)
{
    const kernel_func_list c = c_get_func_list();
    const kernel_func_list n = neon_get_func_list();
    EXPECT_EQ(c.cpu_features, 1u);
    EXPECT_EQ(n.cpu_features, 2u);
    // The NEON list leaves these three kinds to the portable module.
    EXPECT_EQ(n.k520_pixelfix, nullptr);
    EXPECT_EQ(n.pol_visualization, nullptr);
    EXPECT_EQ(n.pol_accumulate, nullptr);
    EXPECT_NE(n.image_transform, nullptr);
    EXPECT_NE(c.image_transform, nullptr);
    // Sizes are width*height times bytes per pixel: 2 for YUY2 and 3 for BGR3.
    const img::img_type yuy2{img::fourcc("YUY2"), 8, 8, 128};
    const img::img_type bgr3{img::fourcc("BGR3"), 8, 8, 192};
    // A getter that exists can still decline a pair of types its kernel does not serve.
    EXPECT_EQ(n.image_transform(bgr3, yuy2), nullptr);
}

// The NEON module publishes its nine getters. Without NEON every one declines, so every step
// asks NEON first and the portable module second; with it each accepts what its kernel serves.
TEST(ModuleEntryTest, NeonGettersExistAndDeclineWhatTheyDoNotServe)
{
    const kernel_func_list n = neon_get_func_list();
    const img::img_type ba81{img::fourcc("BA81"), 640, 480, 640 * 480};
    const img::img_type bgr3{img::fourcc("BGR3"), 640, 480, 640 * 480 * 3};
    const img::img_type y800{img::fourcc("Y800"), 640, 480, 640 * 480};
    const img::img_type rg16{img::fourcc("RG16"), 640, 480, 640 * 480 * 2};
    ASSERT_NE(n.by_matrix, nullptr);
    ASSERT_NE(n.by_edge, nullptr);
    ASSERT_NE(n.sharpness_denoise, nullptr);
    ASSERT_NE(n.tonemapping, nullptr);
    ASSERT_NE(n.smooth_2x2_y8, nullptr);
    ASSERT_NE(n.whitebalance, nullptr);
    ASSERT_NE(n.y_params, nullptr);
    ASSERT_NE(n.uv_params, nullptr);
#if defined(__ARM_NEON)
    EXPECT_NE(n.by_edge(bgr3, ba81), nullptr);
    EXPECT_NE(n.image_transform(bgr3, y800), nullptr);
    EXPECT_NE(n.by_matrix(bgr3, ba81), nullptr);
    EXPECT_NE(n.smooth_2x2_y8(y800), nullptr);
    EXPECT_NE(n.whitebalance(ba81), nullptr);
    EXPECT_NE(n.y_params(y800), nullptr);
    EXPECT_NE(n.sharpness_denoise(y800, y800), nullptr);
    EXPECT_NE(n.tonemapping(rg16), nullptr);
#else
    EXPECT_EQ(n.by_edge(bgr3, ba81), nullptr);
    EXPECT_EQ(n.image_transform(bgr3, y800), nullptr);
    EXPECT_EQ(n.by_matrix(bgr3, ba81), nullptr);
    EXPECT_EQ(n.smooth_2x2_y8(y800), nullptr);
    EXPECT_EQ(n.whitebalance(ba81), nullptr);
    EXPECT_EQ(n.y_params(y800), nullptr);
    EXPECT_EQ(n.sharpness_denoise(y800, y800), nullptr);
    EXPECT_EQ(n.tonemapping(rg16), nullptr);
#endif
    // These are declined in both builds.
    EXPECT_EQ(n.tonemapping(ba81), nullptr);
    EXPECT_EQ(n.uv_params(y800), nullptr);
}

TEST(ModuleListTest, DispatchTableOfTheBuiltInModules)
{
    // Registers the built-in modules and builds the dispatch table from their lists.
    img_pipe::modules::load(3, nullptr);
    img_pipe::ensure_dispatch_list();
    const kernel_func_list n = neon_get_func_list();
    const kernel_func_list c = c_get_func_list();
    // Slot 1 holds the by_edge getters: NEON's with word 2 first, then C's with word 1, then a
    // null getter that ends the slot.
    const auto& edge = img_pipe::get_dispatch_slot(1);
    EXPECT_EQ(edge[0].cpu_features, 2u);
    EXPECT_EQ(edge[0].getter, reinterpret_cast<void (*)()>(n.by_edge));
    EXPECT_EQ(edge[1].cpu_features, 1u);
    EXPECT_EQ(edge[1].getter, reinterpret_cast<void (*)()>(c.by_edge));
    EXPECT_EQ(edge[2].getter, nullptr);
    for (int slot : {4, 10, 11}) {  // no NEON kernels of these kinds
        const auto& s = img_pipe::get_dispatch_slot(slot);
        EXPECT_EQ(s[0].cpu_features, 1u) << slot;
        EXPECT_EQ(s[1].getter, nullptr) << slot;
    }
}

TEST(ModuleListTest, LoadTwiceRegistersTwoModulesNeonFirst)
{
    // A second load adds no modules, so the count stays 2.
    img_pipe::modules::load(3, nullptr);
    img_pipe::load_mipos_img_dll("ignored");
    EXPECT_EQ(img_pipe::modules::count(), 2);
    // One address per module for the named entry, in registration order with NEON first; the
    // entries after the registered modules stay null, and an unknown name gives nulls throughout.
    const auto lists = img_pipe::modules::fetch_func_list("get_func_list");
    EXPECT_EQ(lists[0], reinterpret_cast<void*>(&neon_get_func_list));
    EXPECT_EQ(lists[1], reinterpret_cast<void*>(&c_get_func_list));
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(lists[i], nullptr);
    }
    for (void* p : img_pipe::modules::fetch_func_list("something else")) {
        EXPECT_EQ(p, nullptr);
    }
    // Unloading empties the registry, and a later load registers both modules again.
    img_pipe::unload_mipos_img_dll();
    EXPECT_EQ(img_pipe::modules::count(), 0);
    img_pipe::modules::load(0, nullptr);
    EXPECT_EQ(img_pipe::modules::count(), 2);
}

TEST(DllModuleTest, OpenLookUpAndMove)
{
    // A path that cannot be opened gives a closed module whose lookups return null.
    img_pipe::dll_module missing("/nonexistent/libnothing.so");
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.get_func_address("cos"), nullptr);

    img_pipe::dll_module m = img_pipe::dll_module::open("", "libm.so.6");
    ASSERT_TRUE(m.is_open()) << dlerror();
    auto* cos_fn = reinterpret_cast<double (*)(double)>(m.get_func_address("cos"));
    ASSERT_NE(cos_fn, nullptr);
    // cos(0.0) is exactly 1.0, so an exact comparison holds.
    EXPECT_EQ(cos_fn(0.0), 1.0);

    // Moving hands the open library over and leaves the source closed, both for construction and
    // for assignment.
    img_pipe::dll_module moved(std::move(m));
    EXPECT_FALSE(m.is_open());
    EXPECT_TRUE(moved.is_open());
    img_pipe::dll_module assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.is_open());
    EXPECT_NE(assigned.get_func_address("sin"), nullptr);
}

TEST(DllModuleTest, DirectoryOfTheModuleHoldingAnAddress)
{
    // dladdr names the file that holds strlen; the directory returned must be that file's path up
    // to and including its last slash.
    void* sym = dlsym(RTLD_DEFAULT, "strlen");
    ASSERT_NE(sym, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(sym, &info), 0);
    const std::string file = info.dli_fname;
    const std::string dir = img_pipe::get_directory_of_dlmodule_by_symbol_address(sym);
    ASSERT_FALSE(dir.empty()) << file;
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(file.rfind(dir, 0), 0u) << file;
    EXPECT_EQ(file.find('/', dir.size()), std::string::npos);
    int on_stack = 0;
    // A stack address lies in no loaded module, so the result is empty.
    EXPECT_EQ(img_pipe::get_directory_of_dlmodule_by_symbol_address(&on_stack), "") << "no module holds the stack";
}

}  // namespace
