// Makes the default logger record every line for the test's lifetime; safe to read while other threads log.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kvr_test {

class log_capture {
public:
    using line = std::pair<spdlog::level::level_enum, std::string>;

    log_capture() : sink_(std::make_shared<sink>()), previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~log_capture() { spdlog::set_default_logger(previous_); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Every line so far: its level and its text.
    std::vector<line> lines() const
    {
        std::lock_guard lock(sink_->lines_mutex);
        return sink_->lines;
    }
    // Every line so far as "[level] text\n", levels named as spdlog names them ("warning").
    std::string text() const
    {
        std::string out;
        for (const auto& [level, t] : lines()) {
            const auto name = spdlog::level::to_string_view(level);
            out.append("[").append(name.data(), name.size()).append("] ").append(t).append("\n");
        }
        return out;
    }
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
    // How often `s` occurs in text().
    size_t count(const std::string& s) const
    {
        const std::string all = text();
        size_t n = 0;
        for (size_t at = all.find(s); at != std::string::npos; at = all.find(s, at + 1))
            ++n;
        return n;
    }
    void clear()
    {
        std::lock_guard lock(sink_->lines_mutex);
        sink_->lines.clear();
    }

private:
    struct sink : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex lines_mutex;
        std::vector<line> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            std::lock_guard lock(lines_mutex);
            lines.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
        }
        void flush_() override {}
    };
    std::shared_ptr<sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace kvr_test
