// The main module's file and path helpers.
#include "main_loop.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace app {

std::string read_From_file(std::string name) { return helper::load_propstore_text_file(name + ".json"); }

std::filesystem::path get_main_executable_path()
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(::getpid()));
    char target[4097] = {};
    // An unreadable link leaves the text empty: the directories then become relative.
    [[maybe_unused]] const ssize_t n = ::readlink(link, target, 1024);
    return std::filesystem::path(target).parent_path();
}

int maxof(int count, ...)
{
    va_list args;
    va_start(args, count);
    int best = va_arg(args, int);
    for (int i = 1; i < count; ++i) {
        const int v = va_arg(args, int);
        if (v > best) {
            best = v;
        }
    }
    va_end(args);
    return best;
}

app_directories directories_beside(const std::filesystem::path& program_directory)
{
    return {program_directory / "data", program_directory.parent_path() / "kvr-lyvant-settings"};
}

}  // namespace app
