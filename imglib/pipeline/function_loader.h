// Registration of the kernel modules and the process-wide dispatch table built from them.
#pragma once

#include <array>
#include <cstdint>

#include "pipeline/kernel_func_list.h"

namespace img_pipe {

namespace modules {

constexpr int max_modules = 8;

// Registers the two linked-in modules, NEON first, if none is registered. Both arguments
// are ignored: file-based modules are not wired.
void load(uint32_t cpu_features, const char* path);
void unload();
// Every registered module's answer for `name`, non-null answers packed from index 0.
std::array<void*, max_modules> fetch_func_list(const char* name);
// Number of registered modules.
int count();

// Test hook: registers `entry` as the next module, before `load` would register the
// built-in ones (which it then leaves out, as the list is no longer empty).
void register_module_for_test(uint64_t number, module_entry_func entry);

}  // namespace modules

void load_mipos_img_dll(const char* path);
void unload_mipos_img_dll();

// One entry of a dispatch slot: the feature word of its module and the slot's getter,
// stored type-erased and cast back by the lookup of the slot's own type.
struct dispatch_entry {
    uint32_t cpu_features;
    void (*getter)();
};
using dispatch_slot = std::array<dispatch_entry, modules::max_modules>;

// Fills the dispatch table once per process (later calls wait for and then skip it).
void ensure_dispatch_list();
const dispatch_slot& get_dispatch_slot(int slot);

// First kernel of the slot whose module is allowed by `features` and whose getter accepts
// the types; null when none does.
template <typename Getter, typename... Types>
auto find_kernel(int slot, uint32_t features, const Types&... types) -> decltype(Getter{}(types...))
{
    ensure_dispatch_list();
    for (const dispatch_entry& e : get_dispatch_slot(slot)) {
        if (e.getter == nullptr) {
            break;
        }
        if ((features & e.cpu_features) == 0) {
            continue;
        }
        if (auto k = reinterpret_cast<Getter>(e.getter)(types...)) {
            return k;
        }
    }
    return nullptr;
}

}  // namespace img_pipe
