// KVR_SYSROOT: a directory that stands for "/" where the application reads or writes system files.
#include <spdlog/spdlog.h>

#include "app_concerns.h"
#include "env.h"
#include "system_root.h"

namespace standins {

std::optional<std::filesystem::path> system_root_setting()
{
    const auto dir = env_text("KVR_SYSROOT");
    if (!dir)
        return std::nullopt;
    return std::filesystem::path(*dir);
}

void install_system_root()
{
    const auto root = system_root_setting();
    if (!root)
        return;
    helper::set_system_root(*root);
    spdlog::info("KVR_SYSROOT set: system files under {}", helper::system_root().string());
}

}  // namespace standins
