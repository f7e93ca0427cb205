// A scoped section profiler: named guards add their wall-clock time to a process-wide tree.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace scope_profiler {

namespace detail {

class accu_section_provider {
public:
    static constexpr int max_sections = 128;
    static constexpr int max_children = 32;
    static constexpr int max_roots = 32;

    struct section_entry {
        uint64_t id;  // address of the name literal: sections are told apart by identity
        const char* name;
        int64_t total_us;
        int64_t last_us;
        int32_t count;
        int32_t depth;
        bool used;
        section_entry* parent;
        section_entry* children[max_children];
    };

    static accu_section_provider& get_instance();

    // Opening and closing run under `mutex`; `current` is per thread, so two transforms on
    // two threads each nest their own sections.
    section_entry* open_section(const char* name);
    void close_section(section_entry* section, int64_t elapsed_us);

    void set_enabled(bool enable);
    bool is_enabled() const { return enabled.load(std::memory_order_relaxed); }
    void dump_and_reset(void (*line_callback)(void* context, const char* line), void* context);

    section_entry sections[max_sections];
    section_entry* roots[max_roots];
    std::atomic<bool> enabled{false};

private:
    void reset_locked();
    void visit_locked(const section_entry& s, const section_entry& root,
                      void (*line_callback)(void*, const char*), void* context) const;

    std::mutex mutex;
};

}  // namespace detail

// Figures of one section as the dump formats them.
struct scope_timing {
    const char* name;
    int32_t depth;
    int32_t count;
    int64_t total_us;
};

class profiler_threaded {
public:
    template <std::size_t N>
    profiler_threaded(const char (&name)[N], int line)
    {
        (void)line;
        if (detail::accu_section_provider::get_instance().is_enabled()) {
            open(name);
        }
    }
    ~profiler_threaded() { stop(); }
    profiler_threaded(const profiler_threaded&) = delete;
    profiler_threaded& operator=(const profiler_threaded&) = delete;

    // Ends the measurement; a second call does nothing.
    void stop();

private:
    void open(const char* name);

    int64_t start_us = 0;
    detail::accu_section_provider::section_entry* section = nullptr;
};

}  // namespace scope_profiler

namespace img_pipe {

void enable_profile_info(bool enable);
// Emits one line per collected section through the callback, then clears the figures.
// A null callback only clears.
void dump_and_reset_profile_info(void (*line_callback)(void* context, const char* line), void* context);

}  // namespace img_pipe
