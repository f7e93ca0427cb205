// The simulated camera element "quonbin" (a bin) and its streaming child "quonbin-source".
#pragma once

#include "sim_camera.h"

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <memory>

G_BEGIN_DECLS

#define QUON_TYPE_BIN_SOURCE (quon_bin_source_get_type())
G_DECLARE_FINAL_TYPE(QuonBinSource, quon_bin_source, QUON, BIN_SOURCE, GstPushSrc)

#define QUON_TYPE_BIN (quon_bin_get_type())
G_DECLARE_FINAL_TYPE(QuonBin, quon_bin, QUON, BIN, GstBin)

G_END_DECLS

// The bin hands the selected camera to its child before the child leaves NULL.
void quon_bin_source_set_camera(QuonBinSource* self, std::shared_ptr<camsim::sim_camera> camera);

GST_DEBUG_CATEGORY_EXTERN(quonbin_debug);
