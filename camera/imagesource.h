// The camera source as the application sees it: frame types, video formats and the abstract source.
#pragma once

#include "property_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_imagesource {

// Always the display's pixel format code plus one.
enum image_type : uint32_t {
    RGB24 = 1,
    RGB32 = 2,
    RGB64 = 3,
    Y800 = 4,
    RGGB8 = 5,
    GRBG8 = 6,
    GBRG8 = 7,
    BGGR8 = 8,
    Y16 = 9,
    RGGB16 = 10,
    GRBG16 = 11,
    GBRG16 = 12,
    BGGR16 = 13,
};

// One frame; `data` points into the camera's buffer and is valid only during the frame callback.
struct image_descriptor {
    uint32_t type = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    const uint8_t* data = nullptr;
};

struct video_format {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes_per_pixel = 0;
    uint32_t type = 0;
    std::string name;
};

class imagesource_base {
public:
    std::vector<std::shared_ptr<property_item>> properties;
    std::function<void(const image_descriptor&)> frame_callback;
    std::function<void(imagesource_base*)> device_lost_callback;
    std::function<void(imagesource_base*)> spare_callback;

    imagesource_base() = default;
    imagesource_base(const imagesource_base&) = delete;
    imagesource_base& operator=(const imagesource_base&) = delete;

    virtual void init_properties() = 0;
    virtual ~imagesource_base();

    virtual std::vector<std::wstring> devices() = 0;
    virtual void open(std::wstring const& name) = 0;
    virtual void close() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::wstring name() = 0;
    virtual std::string filename() = 0;
    virtual bool is_open() = 0;
    virtual bool is_valid() = 0;
    virtual bool live_video_running() = 0;
    virtual std::string serialnumber() = 0;
    virtual std::vector<video_format> videoformat_descs() = 0;
    virtual video_format videoformat_current() = 0;
    virtual void set_videoformat(std::string const& name) = 0;
    virtual std::vector<float> framerates() = 0;
    virtual float framerate() = 0;
    virtual void set_framerate(float fps) = 0;

    // First interface of the given kind on an element of the given types; empty when none (never builds the
    // model). Virtual for the doubles that count and fail the look-ups.
    virtual std::shared_ptr<property_interface> find_interface(property_item_type item, property_element_type element,
                                                       property_interface_type kind) const;
};

// Initialises GStreamer with the process's arguments; GStreamer may consume its own options.
void init_camera_lib(int argc, char** argv);

std::shared_ptr<imagesource_base> create_image_source();

}  // namespace orv_imagesource
