// Test-only access to quon_imagesource's pipeline and chosen format.
#pragma once

#include "linux_imagesource.h"

namespace orv_imagesource {

struct quon_imagesource_test_access {
    static quon::fmt_desc& current(quon_imagesource& s) { return s.current; }
    static GstElement* pipeline(quon_imagesource& s) { return s.pipeline.get(); }
    static GstElement* capsfilter(quon_imagesource& s) { return s.capsfilter; }
    static GstElement* camera_element(quon_imagesource& s) { return s.camera_element.get(); }
    static uint32_t pending(quon_imagesource& s) { return s.pending; }
    // Opens the source on a camera element made by the test, without a pipeline.
    static void adopt_camera(quon_imagesource& s, GstElement* camera)
    {
        s.camera_element = ref_element(camera);
        s.opened = true;
    }
};

}  // namespace orv_imagesource
