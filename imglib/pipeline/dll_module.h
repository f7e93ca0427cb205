// Owner of one dynamic-library handle, for kernel modules that come from a file.
#pragma once

#include <string>

namespace img_pipe {

class dll_module {
public:
    dll_module() = default;
    explicit dll_module(const std::string& path);  // a failed open leaves the handle null
    ~dll_module();
    dll_module(dll_module&& other) noexcept;
    dll_module& operator=(dll_module&& other) noexcept;
    dll_module(const dll_module&) = delete;
    dll_module& operator=(const dll_module&) = delete;

    static dll_module open(const std::string& directory, const char* name);
    void* get_func_address(const char* name) const;
    bool is_open() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// Directory (with its trailing separator) of the module file holding `address`; empty
// when unknown or when the file name has no separator after its first character.
std::string get_directory_of_dlmodule_by_symbol_address(const void* address);

}  // namespace img_pipe
