// Dynamic-library handle owner and the lookup of a module's directory.
#include "pipeline/dll_module.h"

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace img_pipe {

// RTLD_LAZY defers resolving the library's function references until their first call. A failed
// dlopen yields null, which is_open and get_func_address then report.
dll_module::dll_module(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_LAZY)) {}

dll_module::~dll_module()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

// The source keeps a null handle, so its destructor does not close the library a second time.
dll_module::dll_module(dll_module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

dll_module& dll_module::operator=(dll_module&& other) noexcept
{
    // Without this check a self-move would close the handle and then keep it.
    if (this != &other) {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// Plain concatenation: directory must end with its separator, as
// get_directory_of_dlmodule_by_symbol_address returns it.
dll_module dll_module::open(const std::string& directory, const char* name)
{
    return dll_module(directory + name);
}

void* dll_module::get_func_address(const char* name) const
{
    if (handle_ == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

std::string get_directory_of_dlmodule_by_symbol_address(const void* address)
{
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    if (file.size() < 2) {
        return {};
    }
    const auto sep = file.find_last_of("/\\");
    // Both a bare file name and a file directly under the root give an empty result; "/lib/k.so"
    // gives "/lib/".
    if (sep == std::string::npos || sep == 0) {
        return {};
    }
    return file.substr(0, sep + 1);
}

}  // namespace img_pipe
