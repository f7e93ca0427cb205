// Move-only owners for the GStreamer objects the camera source holds.
#pragma once

#include <gst/gst.h>

#include <memory>

namespace orv_imagesource {

struct gst_object_deleter {
    void operator()(gpointer obj) const { gst_object_unref(obj); }
};
struct gst_caps_deleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct gst_sample_deleter {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};

using element_ptr = std::unique_ptr<GstElement, gst_object_deleter>;
using pad_ptr = std::unique_ptr<GstPad, gst_object_deleter>;
using caps_ptr = std::unique_ptr<GstCaps, gst_caps_deleter>;
using sample_ptr = std::unique_ptr<GstSample, gst_sample_deleter>;

// Makes an element and takes a plain (non-floating) reference to it; null when the factory is missing.
inline element_ptr make_owned_element(const char* factory, const char* name)
{
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e) {
        return {};
    }
    return element_ptr(GST_ELEMENT(gst_object_ref_sink(e)));
}

// A new reference to an element we do not own.
inline element_ptr ref_element(GstElement* e)
{
    return element_ptr(e ? GST_ELEMENT(gst_object_ref(e)) : nullptr);
}

}  // namespace orv_imagesource
