// The application model: camera lifecycle, format and rate choice, frame hand-off, watchdog, device state.
#include "core/main_model.h"

#include "helper.h"
#include "input_manager.h"
#include "log_text.h"
#include "quon_property_serialize.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace app {

// The conversion is a plain offset of one, so it holds only while both enumerations list the same
// formats in the same order. Values outside RGB24 to BGGR16 are rejected before the cast.
orvgx::PixelFormat image_type_to_pixel_format(orv_imagesource::image_type type)
{
    if (type < orv_imagesource::RGB24 || type > orv_imagesource::BGGR16) {
        throw std::runtime_error("Unknown image_type.");
    }
    return static_cast<orvgx::PixelFormat>(static_cast<int>(type) - 1);
}

std::string read_From_file(std::string name) { return helper::load_propstore_text_file(name + ".json"); }

}  // namespace app

namespace {

using orv_imagesource::video_format;

// Rates above this are never offered, whatever the pixel count.
constexpr float max_rate = 61.0f;
// Pixel budget per second: 1920×1080 at 60 is 124,416,000 and passes, while 3840×2160 at 30 is
// 248,832,000 and is dropped.
constexpr std::int32_t max_pixel_rate = 159'999'999;
constexpr std::uint32_t max_width = 4000;
constexpr std::uint32_t max_height = 3000;
// The watchdog compares frame counts only once more than this many milliseconds have passed since
// its last comparison.
constexpr std::uint64_t watchdog_window_ms = 2500;

// Pixels per second as the limit has always been computed: a 32-bit product, then float.
// Widened before the cut so an oversized format cannot overflow the conversion.
std::int64_t pixel_rate(const video_format& f, float rate)
{
    const std::uint32_t pixels = f.width * f.height;
    // Example: 1280×720 at 30 gives 921,600 × 30 = 27,648,000.
    return static_cast<std::int64_t>(static_cast<float>(pixels) * rate);
}

}  // namespace

main_model::main_model() : main_model(orv_imagesource::create_image_source()) {}

// The source's callbacks capture this model, so they are installed once here and cleared in the
// destructor.
main_model::main_model(std::shared_ptr<orv_imagesource::imagesource_base> camera) : source(std::move(camera))
{
    install_source_callbacks();
}

main_model::~main_model()
{
    // close() may throw from the source, and a destructor must not, so the error is only logged.
    try {
        close();
    } catch (const std::exception& e) {
        spdlog::error("Failed to close the device: {}", e.what());
    }
    if (source) {
        // Someone else may still hold the source; nothing may call back into this model.
        source->frame_callback = nullptr;
        source->device_lost_callback = nullptr;
        source->spare_callback = nullptr;
    }
    source.reset();
}

void main_model::install_source_callbacks()
{
    // A set image_callback takes every frame and the buffer pool is bypassed. Either way the frame
    // counter read by the watchdog advances.
    source->frame_callback = [this](orv_imagesource::image_descriptor const& frame) {
        if (image_callback) {
            image_callback(frame);
        } else {
            frame_ready_handler(frame);
        }
        frame_count.fetch_add(1, std::memory_order_relaxed);
    };
    source->device_lost_callback = [this](orv_imagesource::imagesource_base*) { device_lost.store(true); };
    source->spare_callback = [](orv_imagesource::imagesource_base*) {};
}

void main_model::open_device(std::wstring const& name)
{
    // Closing first releases the old buffers and clears device_lost. With an empty name and no
    // listed camera nothing is opened, and the validity check below returns.
    close();
    if (name.empty()) {
        const auto list = source->devices();
        if (!list.empty()) {
            source->open(list.front());
        }
    } else {
        source->open(name);
    }
    if (source->is_open()) {
        // The format is set before the rate because max_framerate filters rates by the current
        // format's pixel count.
        source->set_videoformat(find_best_videoformat());
        source->set_framerate(max_framerate());
    }
    if (!source->is_valid()) {
        return;
    }
    // These cached properties belong to the previous device and are looked up again on demand.
    gamma_range.reset();
    reverse_y_switch.reset();
    reverse_x_switch.reset();
    find_trigger_switch();
    if (on_device_configured) {
        on_device_configured(source);
    }
}

// The first trigger-mode item's first element's first interface, when it is a switch. A freshly opened
// camera has no property list yet: without building it the switch would never be found.
void main_model::find_trigger_switch()
{
    std::shared_ptr<orv_imagesource::property_switch> found;
    try {
        if (source->properties.empty()) {
            source->init_properties();
        }
        for (const auto& item : source->properties) {
            if (item->type == orv_imagesource::property_item_type::trigger_mode) {
                // at(0) throws on an item without elements or interfaces, and the cast yields null
                // when the interface is not a switch. Both cases end with no switch.
                found = std::dynamic_pointer_cast<orv_imagesource::property_switch>(
                    item->elements.at(0)->interfaces.at(0));
                break;
            }
        }
    } catch (const std::exception&) {
        // No usable trigger item: no switch.
    }
    // Only the assignment is locked, so the streaming thread is not held while properties are
    // built.
    std::lock_guard lock(trigger_mutex);
    trigger_switch = std::move(found);
}

void main_model::close()
{
    source->stop();
    release_buffer_collection();
    source->close();
    // Cleared after closing, so a loss reported for the old device does not carry over to the next
    // one.
    device_lost.store(false);
}

void main_model::start()
{
    if (!source->is_valid() || source->live_video_running()) {
        return;
    }
    // The pool is needed only when frames go through frame_ready_handler. It is built for the
    // format now set.
    if (!image_callback) {
        create_buffer_collection(source->videoformat_current());
    }
    frame_count.store(0, std::memory_order_relaxed);
    last_frame_count = 0;
    last_check_ms = orvgx::millisecs();
    source->start();
}

void main_model::stop() { source->stop(); }

bool main_model::is_running() { return source->is_valid() && source->live_video_running(); }

void main_model::set_videoformat(std::wstring const& name)
{
    if (!source->is_valid()) {
        return;
    }
    if (source->live_video_running()) {
        source->stop();
    }
    // The buffers are sized for the old format, so they are released here, and start() below
    // rebuilds them for the new one.
    release_buffer_collection();
    source->set_videoformat(helper::wstring_to_utf8(name));
    // The rate is reset to the highest allowed for the new format, since the previous rate may
    // exceed its pixel budget.
    source->set_framerate(max_framerate());
    if (source->is_valid()) {
        if (on_device_configured) {
            on_device_configured(source);
        }
        start();
    }
}

void main_model::set_framerate(float rate)
{
    if (!source->is_valid()) {
        return;
    }
    source->stop();
    source->set_framerate(rate);
    // start() recreates the pool; with the format unchanged, it has the same size as before.
    release_buffer_collection();
    start();
}

float main_model::framerate() { return source->framerate(); }

std::vector<float> main_model::framerates()
{
    std::vector<float> allowed;
    if (!source->is_open()) {
        return allowed;
    }
    const video_format current = source->videoformat_current();
    for (float r : source->framerates()) {
        // Example: at 1920×1080, rates of 30 and 60 pass and 75 fails the rate cap. A 3840×2160
        // format keeps only rates up to 19.
        if (r <= max_rate && pixel_rate(current, r) <= max_pixel_rate) {
            allowed.push_back(r);
        }
    }
    return allowed;
}

float main_model::max_framerate()
{
    const auto rates = framerates();
    if (rates.empty()) {
        // Fallback when the device is closed or no rate passes the limits.
        return 30.0f;
    }
    return *std::max_element(rates.begin(), rates.end());
}

std::vector<video_format> main_model::get_filtered_videoformat_list()
{
    std::vector<video_format> kept;
    if (!source->is_open()) {
        return kept;
    }
    const auto offered = source->videoformat_descs();
    // Bayer first (converted on the display's fast path), then mono, then RGB.
    static const orv_imagesource::image_type preference[] = {
        orv_imagesource::RGGB8, orv_imagesource::GRBG8, orv_imagesource::GBRG8, orv_imagesource::BGGR8,
        orv_imagesource::Y800,  orv_imagesource::RGB24, orv_imagesource::RGB32,
    };
    // Stays Y800 when no preferred type is offered. Y800 is itself in the list, so then nothing
    // matches below and the result is empty.
    std::uint32_t chosen = orv_imagesource::Y800;
    for (auto type : preference) {
        if (std::any_of(offered.begin(), offered.end(), [type](const video_format& f) { return f.type == type; })) {
            chosen = type;
            break;
        }
    }
    for (const auto& f : offered) {
        if (f.type == chosen && f.width <= max_width && f.height <= max_height) {
            kept.push_back(f);
        }
    }
    return kept;
}

std::vector<std::wstring> main_model::videoformats()
{
    std::vector<std::wstring> names;
    for (const auto& f : get_filtered_videoformat_list()) {
        names.push_back(helper::utf8_to_wstring(f.name));
    }
    return names;
}

std::string main_model::find_best_videoformat()
{
    const auto list = get_filtered_videoformat_list();
    static const std::pair<std::uint32_t, std::uint32_t> preferred[] = {
        {3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}};
    // Preferred sizes are tried in order, and the first exact match wins regardless of the order
    // in which the device lists its formats.
    for (const auto& [w, h] : preferred) {
        for (const auto& f : list) {
            if (f.width == w && f.height == h) {
                return f.name;
            }
        }
    }
    const video_format* largest = nullptr;
    for (const auto& f : list) {
        // Areas are compared in 64 bits, and on equal areas the first listed format stays. An
        // empty list gives an empty name.
        if (!largest || std::uint64_t(f.width) * f.height > std::uint64_t(largest->width) * largest->height) {
            largest = &f;
        }
    }
    return largest ? largest->name : std::string();
}

std::wstring main_model::get_current_videoformat_name()
{
    if (!source->is_open()) {
        return {};
    }
    return helper::utf8_to_wstring(source->videoformat_current().name);
}

bool main_model::no_images_in_live_mode()
{
    // When the camera is not live or is triggered, no frames are expected, so the last answer is
    // returned unchanged.
    if (!source->is_valid() || !source->live_video_running() || trigger_is_anebaled()) {
        return no_images;
    }
    // The difference is cast to unsigned, so a clock reading earlier than the last check becomes a
    // large value and the check runs.
    if (static_cast<std::uint64_t>(orvgx::millisecs() - last_check_ms) <= watchdog_window_ms) {
        return no_images;
    }
    const std::uint32_t frames = frame_count.load(std::memory_order_relaxed);
    // Example: a count of 57 at the last check and still 57 now means no frame arrived in the
    // window. A count of 80 now stores 80 and clears the flag.
    if (frames == last_frame_count) {
        no_images = true;
    } else {
        last_frame_count = frames;
        no_images = false;
    }
    last_check_ms = orvgx::millisecs();
    return no_images;
}

bool main_model::trigger_is_anebaled()
{
    std::lock_guard lock(trigger_mutex);
    return trigger_switch && trigger_switch->get_value();
}

void main_model::save_device_state_to_file()
{
    if (!source) {
        return;
    }
    // Without a camera there is no state, and its empty name would make a file ".json".
    if (!source->is_open()) {
        spdlog::info("No device open: no device state to save");
        return;
    }
    // Declared outside the try, so the error line can name the file even when serialising throws.
    std::string file;
    try {
        file = source->filename() + ".json";
        const std::string text = orv_imagesource::save_device_state(source);
        // A state that could not be serialised must not replace the one saved before.
        if (text.empty()) {
            throw std::runtime_error("No device state to save.");
        }
        helper::save_propstore_text_file(file, text);
    } catch (const std::exception& e) {
        spdlog::error("Failed to write device state to file '{}'. Exception: '{}'\n", helper::log_escaped(file),
                      helper::log_escaped(e.what()));
    }
}

void main_model::create_buffer_collection(video_format format)
{
    // A pool built for another size or type is dropped and the new format is remembered. The same
    // format keeps its existing pool.
    if (format.width != buffer_format.width || format.height != buffer_format.height ||
        format.type != buffer_format.type) {
        release_buffer_collection();
        buffer_format = format;
    }
    if (buffer_pool) {
        return;
    }
    // Throws for a frame type outside the display's formats, before any buffer is made.
    const orvgx::PixelFormat pixel_format = app::image_type_to_pixel_format(
        static_cast<orv_imagesource::image_type>(format.type));
    // Rows are packed: 1920 pixels of 3 bytes give a stride of 5760.
    const int stride = static_cast<int>(format.width * format.bytes_per_pixel);
    auto pool = std::make_shared<buffer_queue>();
    // Five buffers cover one being filled, one waiting for display, and the rest free or held by
    // the consumer.
    for (int i = 0; i < 5; ++i) {
        pool->push(std::make_shared<orvgx::Pixmap>(static_cast<int>(format.width), static_cast<int>(format.height),
                                                   stride, pixel_format));
    }
    buffer_pool = std::move(pool);
}

void main_model::release_buffer_collection()
{
    if (buffer_pool) {
        if (current_buffer) {
            buffer_pool->push(current_buffer);
        }
        current_buffer.reset();
        std::shared_ptr<orvgx::IImageBuffer> dropped;
        while (buffer_pool->try_pop(dropped)) {
        }
    }
    std::shared_ptr<orvgx::IImageBuffer> dropped;
    while (display_queue.try_pop(dropped)) {
    }
    buffer_pool.reset();
}

void main_model::frame_ready_handler(orv_imagesource::image_descriptor const& frame)
{
    std::shared_ptr<orvgx::IImageBuffer> buffer;
    if (!buffer_pool || !buffer_pool->try_pop(buffer)) {
        return;  // every buffer is in use: the frame is dropped
    }
    std::shared_ptr<orvgx::IImageBuffer> previous = std::move(current_buffer);
    // The new buffer becomes current, and the one filled by the previous call becomes the
    // displayable frame, so display lags one frame behind.
    current_buffer = buffer;
    // A frame of another layout than the pool's is cut to what both hold.
    const auto rows = std::min<std::size_t>(frame.height, static_cast<std::size_t>(std::max(0, buffer->height())));
    const auto stride = static_cast<std::size_t>(std::max(0, buffer->stride()));
    // Example: a camera pitch of 5776 against a buffer stride of 5760 copies 5760 bytes per row,
    // while a shorter pitch copies only the pitch.
    const auto bytes = std::min<std::size_t>(frame.pitch, stride);
    uint8_t* out = buffer->data();
    for (std::size_t y = 0; y < rows; ++y) {
        std::memcpy(out + y * stride, frame.data + y * frame.pitch, bytes);
    }
    if (previous) {
        std::shared_ptr<orvgx::IImageBuffer> stale;
        // An older frame the consumer never took goes back to the pool, so at most one frame waits
        // for display.
        while (display_queue.try_pop(stale)) {
            buffer_pool->push(stale);
        }
        display_queue.push(previous);
    }
}

std::shared_ptr<orvgx::IImageBuffer> main_model::get_display_buffer()
{
    std::shared_ptr<orvgx::IImageBuffer> buffer;
    // Empty when no frame is waiting. A buffer returned here must come back through
    // release_display_buffer, or the pool never gets it again.
    display_queue.try_pop(buffer);
    return buffer;
}

void main_model::release_display_buffer(std::shared_ptr<orvgx::IImageBuffer> buffer)
{
    if (buffer && buffer_pool) {
        buffer_pool->push(std::move(buffer));
    }
}
