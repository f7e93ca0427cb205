// Captures the default logger's output for a test's lifetime; safe to read while other threads log.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>

namespace kvr_test {

// Swaps spdlog's default logger for one that writes into an in-memory sink, for as long as the
// object lives. The destructor restores the logger that was in force before. Two captures
// therefore nest correctly when they end in reverse order of creation.
class log_capture {
public:
    log_capture() : previous_(spdlog::default_logger()), sink_(std::make_shared<text_sink>())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        // The pattern produces lines like "[info] text", which is the form the tests search for.
        logger->set_pattern("[%l] %v");
        // Trace level, so no message is filtered out before it reaches the sink.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~log_capture() { spdlog::set_default_logger(previous_); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Returns a copy taken under the sink's mutex, so a test can search it while other threads
    // keep logging.
    std::string text() const { return sink_->text(); }
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
    void clear() { sink_->clear(); }

private:
    class text_sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string text()
        {
            std::lock_guard lock(mutex_);
            return text_;
        }
        void clear()
        {
            std::lock_guard lock(mutex_);
            text_.clear();
        }

    protected:
        // base_sink calls this while already holding mutex_, so the append needs no lock of its
        // own; text() and clear() lock that same mutex.
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            spdlog::memory_buf_t formatted;
            formatter_->format(msg, formatted);
            text_.append(formatted.data(), formatted.size());
        }
        void flush_() override {}

    private:
        std::string text_;
    };

    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<text_sink> sink_;
};

}  // namespace kvr_test
