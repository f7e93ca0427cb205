// Test helper: makes the default logger record every line (level and text) for the test's lifetime.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kvr_test {

// Swaps the default logger for one feeding an in-memory sink and puts the previous logger back on
// destruction. Copying is deleted so that only one object restores the previous logger.
class log_capture {
public:
    using line = std::pair<spdlog::level::level_enum, std::string>;

    // The previous logger is saved before it is replaced. The trace level lets lines of every
    // level through to the sink.
    log_capture() : sink_(std::make_shared<sink>()), previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~log_capture() { spdlog::set_default_logger(previous_); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Returns a copy taken under the lock, so a test can read the lines while other threads are
    // still logging.
    std::vector<line> lines() const {
        std::lock_guard lock(sink_->lines_mutex);
        return sink_->lines;
    }

private:
    // lines() reads the vector without going through base_sink, so the vector has its own mutex,
    // held by both the reader and sink_it_.
    struct sink : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex lines_mutex;
        std::vector<line> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(lines_mutex);
            // The payload is a view and not null-terminated, so it is copied by data and size.
            // Only the raw message is kept, without pattern formatting.
            lines.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
        }
        void flush_() override {}
    };
    std::shared_ptr<sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace kvr_test
