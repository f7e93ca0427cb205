// ThreadSanitizer builds only: makes GLib's locks and thread pools visible to the race detector.
//
// GLib's GMutex and GCond are built on the futex system call, and its thread pools
// hand work over under GLib's own locks; TSan sees neither, so every hand-off through
// them (GStreamer's queues, buses, object locks, app sinks, the tasks that run the
// streaming threads) would look like a race between the two threads. These
// definitions, linked into each test program, stand before GLib's own for every
// library that calls through the dynamic linker (GStreamer and its plugins do): each
// forwards to GLib's function and tells TSan the ordering it gives. The locking and
// the pools stay GLib's. Calls inside GLib itself do not come here; what they hand
// over is named in tests/tsan.supp.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
}

namespace {

template <typename F>
F glib(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr)
        std::abort();  // only called from code that links GLib
    return reinterpret_cast<F>(f);
}

using mutex_fn = void (*)(void*);
using trylock_fn = int (*)(void*);
using wait_fn = void (*)(void*, void*);
using wait_until_fn = int (*)(void*, void*, long long);

// What a pool made through here runs: the caller's function, after taking what every
// push gave out (the pool's queue orders pushes before pops), and then giving out its
// own work to a freeing that waits for it.
struct pool_work {
    void (*func)(void* data, void* user_data);
    void* user_data;
    char done;  // the address stands for "all work finished"
};

void run_pushed(void* data, void* work)
{
    auto* w = static_cast<pool_work*>(work);
    __tsan_acquire(w);
    w->func(data, w->user_data);
    __tsan_release(&w->done);
}

// The pools made through here. GLib's own pool structure is never read: the last pool
// thread frees it after g_thread_pool_free returns, ordered by a lock TSan cannot see.
std::mutex pools_lock;
std::unordered_map<void*, pool_work*>& pools()
{
    static auto* map = new std::unordered_map<void*, pool_work*>;
    return *map;
}

pool_work* work_of(void* pool)
{
    std::lock_guard<std::mutex> hold(pools_lock);
    const auto it = pools().find(pool);
    return it == pools().end() ? nullptr : it->second;
}

using pool_new_fn = void* (*)(void (*)(void*, void*), void*, int, int, void**);
using pool_push_fn = int (*)(void*, void*, void**);
using pool_free_fn = void (*)(void*, int, int);

}  // namespace

extern "C" {

void g_mutex_lock(void* mutex)
{
    static const auto lock = glib<mutex_fn>("g_mutex_lock");
    lock(mutex);
    __tsan_acquire(mutex);
}

int g_mutex_trylock(void* mutex)
{
    static const auto trylock = glib<trylock_fn>("g_mutex_trylock");
    const int locked = trylock(mutex);
    if (locked)
        __tsan_acquire(mutex);
    return locked;
}

void g_mutex_unlock(void* mutex)
{
    static const auto unlock = glib<mutex_fn>("g_mutex_unlock");
    __tsan_release(mutex);
    unlock(mutex);
}

// A wait gives the mutex up and takes it again inside GLib.
void g_cond_wait(void* cond, void* mutex)
{
    static const auto wait = glib<wait_fn>("g_cond_wait");
    __tsan_release(mutex);
    wait(cond, mutex);
    __tsan_acquire(mutex);
}

int g_cond_wait_until(void* cond, void* mutex, long long end_time)
{
    static const auto wait_until = glib<wait_until_fn>("g_cond_wait_until");
    __tsan_release(mutex);
    const int signalled = wait_until(cond, mutex, end_time);
    __tsan_acquire(mutex);
    return signalled;
}

void* g_thread_pool_new(void (*func)(void*, void*), void* user_data, int max_threads, int exclusive, void** error)
{
    static const auto make = glib<pool_new_fn>("g_thread_pool_new");
    auto* work = new pool_work{func, user_data, 0};
    void* pool = make(&run_pushed, work, max_threads, exclusive, error);
    if (pool == nullptr) {
        delete work;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(pools_lock);
    pools()[pool] = work;
    return pool;
}

int g_thread_pool_push(void* pool, void* data, void** error)
{
    static const auto push = glib<pool_push_fn>("g_thread_pool_push");
    if (pool_work* work = work_of(pool))
        __tsan_release(work);
    return push(pool, data, error);
}

void g_thread_pool_free(void* pool, int immediate, int wait)
{
    static const auto free_pool = glib<pool_free_fn>("g_thread_pool_free");
    pool_work* work = nullptr;
    {
        std::lock_guard<std::mutex> hold(pools_lock);
        if (const auto it = pools().find(pool); it != pools().end()) {
            work = it->second;
            pools().erase(it);  // the address may come back for another pool
        }
    }
    free_pool(pool, immediate, wait);
    if (work == nullptr || !wait)
        return;  // without the wait, queued work may still run and read it
    __tsan_acquire(&work->done);
    delete work;
}

}  // extern "C"
