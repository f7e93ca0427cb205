// helper::polling_thread: calls a function on its own thread with a fixed pause before each call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace helper {

class polling_thread {
public:
    enum result { stop_polling = 0, continue_polling = 1 };

    polling_thread() = default;
    ~polling_thread();
    polling_thread(const polling_thread&) = delete;
    polling_thread& operator=(const polling_thread&) = delete;

    // Ends a running thread first, then polls fn every interval (first call one
    // interval from now; the pause runs from the end of one call to the next).
    void start(std::function<result()> fn, std::chrono::milliseconds interval);
    // Asks the thread to end; waits for it unless called from the polled function.
    void stop();

private:
    // What the polling thread shares with its owner. Each started thread has its
    // own, so a thread that was detached (see stop) never touches a newer one or
    // the object itself.
    struct control {
        std::condition_variable cv_;
        std::mutex mutex_;
        bool stop_ = false;
    };

    static void thread_main(std::shared_ptr<control> ctl, std::function<result()>&& fn,
                            std::chrono::milliseconds interval);

    std::thread thread_;
    std::shared_ptr<control> control_;
};

}  // namespace helper
