// helper::polling_thread: the polling loop and stopping.
#include "thread_tools.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace helper {

polling_thread::~polling_thread() {
    stop();
    // Destroyed from within its own polled function: the thread was told to stop
    // and ends after the current call, touching only its own control block.
    if (thread_.joinable()) thread_.detach();
}

void polling_thread::start(std::function<result()> fn, std::chrono::milliseconds interval) {
    stop();
    if (thread_.joinable()) {
        // Restarted from within its own polled function: this thread cannot join
        // itself; it was told to stop and ends after the current call.
        thread_.detach();
    }
    auto ctl = std::make_shared<control>();
    // The new thread's first step takes this lock, so the polled function (which may
    // call stop on this object) runs only after thread_ and control_ are stored.
    std::lock_guard lock(ctl->mutex_);
    thread_ = std::thread(&polling_thread::thread_main, ctl, std::move(fn), interval);
    control_ = ctl;
}

void polling_thread::stop() {
    if (!thread_.joinable()) return;
    {
        // The polled function runs without the lock, so the polling thread may take it too.
        std::lock_guard lock(control_->mutex_);
        control_->stop_ = true;
        control_->cv_.notify_all();
    }
    if (thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}

void polling_thread::thread_main(std::shared_ptr<control> ctl, std::function<result()>&& fn_in,
                                 std::chrono::milliseconds interval) {
    std::function<result()> fn = std::move(fn_in);
    std::unique_lock lock(ctl->mutex_);
    for (;;) {
        if (ctl->stop_) return;
        const auto deadline = std::chrono::steady_clock::now() + interval;
        ctl->cv_.wait_until(lock, deadline);
        if (ctl->stop_) return;
        lock.unlock();
        result answer = continue_polling;
        try {
            answer = fn();
        } catch (const std::exception& e) {
            spdlog::error("Polled function failed: {}", e.what());
        } catch (...) {
            spdlog::error("Polled function failed with an unknown exception");
        }
        if (answer == stop_polling) return;
        lock.lock();
    }
}

}  // namespace helper
