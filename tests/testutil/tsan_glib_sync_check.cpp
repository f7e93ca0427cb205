// ThreadSanitizer builds only: hand-offs through GLib's locks, conditions and thread pool
// that the shim must make visible (mode "ordered", no report), and an unlocked counter
// on two GLib threads that must still be reported (mode "racy").
#include <glib.h>

#include <cstdio>
#include <cstring>

namespace {

int counter = 0;
GMutex mutex;
GCond cond;
bool ready = false;

gpointer add_locked(gpointer)
{
    g_mutex_lock(&mutex);
    ++counter;
    ready = true;
    g_cond_signal(&cond);
    g_mutex_unlock(&mutex);
    return nullptr;
}

gpointer add_unlocked(gpointer)
{
    ++counter;
    return nullptr;
}

void add_in_pool(gpointer data, gpointer)
{
    ++*static_cast<int*>(data);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool racy = argc > 1 && std::strcmp(argv[1], "racy") == 0;
    GThread* thread = g_thread_new("adder", racy ? add_unlocked : add_locked, nullptr);
    if (racy) {
        ++counter;
    } else {
        g_mutex_lock(&mutex);
        while (!ready)
            g_cond_wait(&cond, &mutex);
        ++counter;
        g_mutex_unlock(&mutex);
    }
    g_thread_join(thread);

    // Written before the push, changed by the pool, read after the pool's end.
    int* value = g_new0(int, 1);
    *value = 40;
    GThreadPool* pool = g_thread_pool_new(add_in_pool, nullptr, 2, FALSE, nullptr);
    g_thread_pool_push(pool, value, nullptr);
    g_thread_pool_free(pool, FALSE, TRUE);
    std::printf("%d %d\n", counter, *value + 1);
    g_free(value);
    return 0;
}
