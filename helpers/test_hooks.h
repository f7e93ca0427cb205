// Seams for tests only: replace the wall clock and sync() with recorders. nullptr restores.
#pragma once

#include <cstdint>

#ifdef linux
#undef linux  // GNU's old predefined macro would rename the namespace below
#endif

namespace helper::test_hooks {
using clock_function = std::int64_t (*)();
void set_millisecs_source(clock_function fn);
}  // namespace helper::test_hooks

namespace linux::test_hooks {
using sync_function = void (*)();
void set_sync_function(sync_function fn);
}  // namespace linux::test_hooks
