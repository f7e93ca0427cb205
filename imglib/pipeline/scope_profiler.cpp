// The profiler's section store, its guard and the text dump of the section tree.
#include "pipeline/scope_profiler.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace scope_profiler {
namespace detail {
namespace {

using section_entry = accu_section_provider::section_entry;

// Innermost open section of this thread; each thread nests its own sections.
thread_local section_entry* t_current = nullptr;

// Only differences of two readings are used, so the time scale is microseconds since the clock's
// epoch.
int64_t now_us()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return int64_t(ns.count() / 1000);
}

// A section already present is not entered twice, and slots keep the order in which sections first
// appeared.
template <int N> void enter_slot(section_entry* (&slots)[N], section_entry* s)
{
    for (auto& slot : slots) {
        if (slot == s) {
            return;
        }
        if (slot == nullptr) {
            slot = s;
            return;
        }
    }
    // All slots hold other sections: measured, but out of the dump.
}

// Records are claimed in order and reset clears them all, so the search stops at the first unused
// one. A match needs the same name pointer and the same parent, so one literal under two parents
// gives two records.
section_entry* find_or_claim(section_entry (&sections)[accu_section_provider::max_sections],
                             const char* name, section_entry* parent)
{
    const auto id = uint64_t(reinterpret_cast<uintptr_t>(name));
    for (auto& s : sections) {
        if (!s.used) {
            // Zeroing clears the figures and child slots left by an earlier use of the record.
            std::memset(&s, 0, sizeof s);
            s.id = id;
            s.name = name;
            s.parent = parent;
            s.used = true;
            return &s;
        }
        if (s.id == id && s.parent == parent) {
            return &s;
        }
    }
    // A full table folds every further new section into its last record.
    return &sections[accu_section_provider::max_sections - 1];
}

}  // namespace

accu_section_provider& accu_section_provider::get_instance()
{
    // A function-local static is built on first use, with thread-safe initialisation.
    static accu_section_provider instance;
    return instance;
}

accu_section_provider::section_entry* accu_section_provider::open_section(const char* name)
{
    std::lock_guard lock(mutex);
    // A disabled profiler returns null, so the guard records nothing and its stop does nothing.
    if (!enabled.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    section_entry* s = find_or_claim(sections, name, t_current);
    // The new section becomes this thread's current one, so sections opened inside it become its
    // children.
    t_current = s;
    if (s->parent != nullptr) {
        s->depth = s->parent->depth + 1;
        enter_slot(s->parent->children, s);
    } else {
        s->depth = 0;
        enter_slot(roots, s);
    }
    return s;
}

void accu_section_provider::close_section(section_entry* s, int64_t elapsed_us)
{
    std::lock_guard lock(mutex);
    // Restoring the parent assumes the sections of a thread close in the reverse order of opening,
    // which scoped guards give.
    t_current = s->parent;
    s->last_us = elapsed_us;
    s->total_us += elapsed_us;
    s->count += 1;
}

void accu_section_provider::set_enabled(bool enable)
{
    std::lock_guard lock(mutex);
    // Switching the state in either direction clears all figures; setting the same state keeps
    // them.
    if (enabled.load(std::memory_order_relaxed) == enable) {
        return;
    }
    enabled.store(enable, std::memory_order_relaxed);
    reset_locked();
}

void accu_section_provider::reset_locked()
{
    std::memset(sections, 0, sizeof sections);
    std::memset(roots, 0, sizeof roots);
}

namespace {

int64_t average_us(const section_entry& s)
{
    // Integer division; sections never closed average 0.
    return s.count > 0 ? s.total_us / s.count : 0;
}

void emit_line(const scope_timing& t, int64_t root_avg, void (*line_callback)(void*, const char*),
               void* context)
{
    char line[256] = {};
    // Callers pass only sections with a count above 0, so this division has a non-zero divisor.
    const long long avg = t.total_us / t.count;
    // A root without a completed measurement has no base: its subtree shows 0.00.
    const float pct = root_avg != 0 ? float(avg) / float(root_avg) * 100.0f : 0.0f;
    if (t.depth == 0) {
        std::snprintf(line, sizeof line, "{%s}", t.name);
    } else {
        // The negative width left-justifies a space in a field of 2 × depth, so each level indents
        // by two characters.
        std::snprintf(line, sizeof line, "%*c{%s}", -2 * t.depth, ' ', t.name);
    }
    const int len = int(std::strlen(line));
    // Padding to column 54 lines up the figures for names shorter than that.
    std::snprintf(line + len, sizeof line - len, "%*c #%d avg=%7lld us, %6.2f%%", 54 - len, ' ',
                  t.count, avg, double(pct));
    line_callback(context, line);
}

}  // namespace

void accu_section_provider::visit_locked(const section_entry& s, const section_entry& root,
                                         void (*line_callback)(void*, const char*),
                                         void* context) const
{
    // A section with no completed measurement prints no line, but its children are still visited.
    if (s.count > 0) {
        emit_line({s.name, s.depth, s.count, s.total_us}, average_us(root), line_callback, context);
    }
    for (const section_entry* child : s.children) {
        if (child != nullptr) {
            visit_locked(*child, root, line_callback, context);
        }
    }
}

void accu_section_provider::dump_and_reset(void (*line_callback)(void*, const char*), void* context)
{
    std::lock_guard lock(mutex);
    // Dumping while disabled neither emits nor clears.
    if (!enabled.load(std::memory_order_relaxed)) {
        return;
    }
    if (line_callback != nullptr) {
        for (const section_entry* root : roots) {
            if (root != nullptr) {
                visit_locked(*root, *root, line_callback, context);
            }
        }
    }
    reset_locked();
}

}  // namespace detail

void profiler_threaded::open(const char* name)
{
    // The section can be null if profiling was turned off after the constructor checked.
    section = detail::accu_section_provider::get_instance().open_section(name);
    if (section != nullptr) {
        // The start time is taken after the lock, so the wait for it is not counted.
        start_us = detail::now_us();
    }
}

void profiler_threaded::stop()
{
    if (section == nullptr) {
        return;
    }
    const int64_t elapsed = detail::now_us() - start_us;
    detail::accu_section_provider::get_instance().close_section(section, elapsed);
    // Clearing the section makes the destructor's stop a no-op after an explicit stop.
    section = nullptr;
}

}  // namespace scope_profiler

namespace img_pipe {

void enable_profile_info(bool enable)
{
    scope_profiler::detail::accu_section_provider::get_instance().set_enabled(enable);
}

void dump_and_reset_profile_info(void (*line_callback)(void* context, const char* line), void* context)
{
    scope_profiler::detail::accu_section_provider::get_instance().dump_and_reset(line_callback, context);
}

}  // namespace img_pipe
