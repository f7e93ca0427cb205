// The module list and the dispatch table: NEON getters are asked first, portable second.
#include "pipeline/function_loader.h"

#include <mutex>
#include <vector>

#include "kernels_c/dll_export_c.h"
#include "kernels_neon/dll_export_neon.h"
#include "pipeline/cpu_features.h"
#include "pipeline/dll_module.h"

namespace img_pipe {
namespace {

using dll_list_entry = uint64_t;

// One mutex guards entries; each modules:: function locks it before touching the list.
struct img_pipe_module_list {
    struct module_entry {
        dll_module module;  // empty for a module linked into the program
        dll_list_entry number;
        module_entry_func entry;
    };
    std::mutex mutex;
    std::vector<module_entry> entries;
};

// Process-wide; entries stay registered until unload clears them.
img_pipe_module_list loaded_modules;

std::once_flag dispatch_once;
// Filled once under dispatch_once and read without the mutex afterwards; unload leaves it as it
// is.
std::array<dispatch_slot, kernel_slot_count> loaded_dispatch_list{};

// Numbers stored with each entry; nothing in this file reads them back.
constexpr dll_list_entry neon_module_number = 8;
constexpr dll_list_entry c_module_number = 1;

// Any function pointer becomes a plain void(*)(), so one table can hold getters of different
// types; find_kernel casts each back to its slot's type.
template <typename F> void (*erase(F f))()
{
    return reinterpret_cast<void (*)()>(f);
}

// The getters of a list in slot order.
std::array<void (*)(), kernel_slot_count> slot_getters(const kernel_func_list& l)
{
    // Must follow the slot enum in filter_dispatch.cpp.
    return {erase(l.by_matrix),     erase(l.by_edge),        erase(l.sharpness_denoise),
            erase(l.tonemapping),   erase(l.k520_pixelfix),  erase(l.image_transform),
            erase(l.smooth_2x2_y8), erase(l.whitebalance),   erase(l.y_params),
            erase(l.uv_params),     erase(l.pol_visualization), erase(l.pol_accumulate)};
}

void fetch_actual_func_list()
{
    // Modules answer in registration order, NEON before portable, so within each slot NEON's
    // getter comes first and find_kernel prefers it.
    const auto fns = modules::fetch_func_list("get_func_list");
    for (void* fn : fns) {
        // fetch_func_list packs non-null answers from index 0, so the first null ends the list.
        if (fn == nullptr) {
            break;
        }
        // The list's feature word is stored with each getter, so find_kernel can skip modules the
        // platform lacks.
        const kernel_func_list list = reinterpret_cast<get_func_list_func>(fn)();
        const auto getters = slot_getters(list);
        for (int s = 0; s < kernel_slot_count; ++s) {
            // A null getter is stored too, so the next module's getter lands in the same
            // entry and replaces it.
            for (dispatch_entry& e : loaded_dispatch_list[s]) {
                if (e.getter == nullptr) {
                    e = {list.cpu_features, getters[s]};
                    break;
                }
            }
        }
    }
}

}  // namespace

namespace modules {

void load(uint32_t cpu_features, const char* path)
{
    (void)cpu_features;
    (void)path;
    // Registers at most once: any non-empty list, including one from register_module_for_test,
    // makes this return early.
    std::lock_guard lock(loaded_modules.mutex);
    if (!loaded_modules.entries.empty()) {
        return;
    }
    loaded_modules.entries.push_back({dll_module{}, neon_module_number, img::dll_export::neon::get_function_address});
    loaded_modules.entries.push_back({dll_module{}, c_module_number, img::dll_export::c::get_function_address});
}

void unload()
{
    std::lock_guard lock(loaded_modules.mutex);
    // Clears the modules only; the dispatch table keeps the getters fetched earlier.
    loaded_modules.entries.clear();
}

std::array<void*, max_modules> fetch_func_list(const char* name)
{
    std::array<void*, max_modules> result{};
    std::lock_guard lock(loaded_modules.mutex);
    int n = 0;
    for (const auto& m : loaded_modules.entries) {
        // At most max_modules answers fit; later modules are not asked.
        if (n == max_modules) {
            break;
        }
        if (void* p = m.entry(name)) {
            result[n++] = p;
        }
    }
    return result;
}

int count()
{
    std::lock_guard lock(loaded_modules.mutex);
    return int(loaded_modules.entries.size());
}

void register_module_for_test(uint64_t number, module_entry_func entry)
{
    std::lock_guard lock(loaded_modules.mutex);
    // Beyond max_modules the registration is silently ignored.
    if (loaded_modules.entries.size() < max_modules) {
        loaded_modules.entries.push_back({dll_module{}, number, entry});
    }
}

}  // namespace modules

void load_mipos_img_dll(const char* path)
{
    // Passes the platform's features, though load ignores both arguments.
    modules::load(img_lib::cpu::get_features(), path);
}

void unload_mipos_img_dll()
{
    modules::unload();
}

void ensure_dispatch_list()
{
    // Concurrent callers block until the first fill ends; modules registered later are never added
    // to the table.
    std::call_once(dispatch_once, fetch_actual_func_list);
}

const dispatch_slot& get_dispatch_slot(int slot)
{
    // No range check: slot must be below kernel_slot_count.
    return loaded_dispatch_list[slot];
}

}  // namespace img_pipe
