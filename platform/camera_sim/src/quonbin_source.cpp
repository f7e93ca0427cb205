// "quonbin-source": the live push source that paces and renders the simulated camera's frames.
#include "quonbin_elements.h"
#include "sim_scene.h"

#include <atomic>
#include <chrono>
#include <mutex>

// Routes the GST_WARNING_OBJECT and GST_ERROR_OBJECT calls below to the quonbin_debug category.
#define GST_CAT_DEFAULT quonbin_debug

namespace {

using clock_type = std::chrono::steady_clock;
// This is the initial value of the camera-buffers property. It sets the minimum buffer pool size
// and the multiplier for the maximum latency.
constexpr int default_camera_buffers = 4;

// C++ state of the source, owned through the GObject instance.
struct source_state {
    std::mutex mutex; // guards camera and stream_camera against unlock() from other threads
    std::shared_ptr<camsim::sim_camera> camera;        // selected by the bin
    std::shared_ptr<camsim::sim_camera> stream_camera; // fixed from start() to stop()
    // unlock() sets this flag and unlock_stop() clears it. wait_frame checks it and returns
    // flushing while it is set.
    std::atomic<bool> flushing{false};
    // The application thread writes this through the property while allocation and latency queries
    // read it, so it is atomic.
    std::atomic<int> camera_buffers{default_camera_buffers};

    // Streaming thread only.
    camsim::scene scene;
    // This is the camera generation last applied to the scene. Cameras start at generation 1, so 0
    // makes the next fill apply the camera's parameters.
    std::uint64_t scene_generation = 0;
    // The number of the frame being produced. start() resets it to 0; it numbers buffer offsets,
    // feeds render and is compared against the camera's stall limit.
    std::uint64_t frame = 0;
    // Stays 0 until caps are set, so a latency query before negotiation reports zero latency.
    std::atomic<std::int64_t> period_ns{0}; // also read by latency queries
    // The steady-clock deadline at which the next free-running frame is due.
    clock_type::time_point next{};
};

// PROP_0 fills id 0, because GObject property ids must start at 1.
enum { PROP_0, PROP_CAMERA_BUFFERS };

// The template accepts any caps; get_caps narrows them to the selected camera's caps.
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

} // namespace

struct _QuonBinSource {
    GstPushSrc parent;
    // Allocated with new in init so that the C++ members are constructed, and deleted in finalize.
    source_state* st;
};

G_DEFINE_TYPE(QuonBinSource, quon_bin_source, GST_TYPE_PUSH_SRC)

void quon_bin_source_set_camera(QuonBinSource* self, std::shared_ptr<camsim::sim_camera> camera)
{
    // get_caps and start read camera under the same mutex. A running stream keeps using
    // stream_camera until the next start.
    std::lock_guard lock(self->st->mutex);
    self->st->camera = std::move(camera);
}

namespace {

source_state& state(gpointer obj)
{
    return *QUON_BIN_SOURCE(obj)->st;
}

GstCaps* source_get_caps(GstBaseSrc* src, GstCaps* filter)
{
    // The shared_ptr is copied under the lock and used outside it, which keeps the camera alive
    // even if the bin selects another one meanwhile.
    std::shared_ptr<camsim::sim_camera> cam;
    {
        std::lock_guard lock(state(src).mutex);
        cam = state(src).camera;
    }
    // Before a camera is selected only the template is known.
    GstCaps* caps = cam ? gst_caps_ref(cam->caps()) : gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(src));
    if (filter == nullptr)
        return caps;
    // GST_CAPS_INTERSECT_FIRST keeps the filter's order, so downstream's preferred structures come
    // first.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return both;
}

// Accepts only caps with a format and a positive width and height that the scene can render. A
// rejection returns FALSE and fails negotiation.
gboolean source_set_caps(GstBaseSrc* src, GstCaps* caps)
{
    source_state& st = state(src);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* format = gst_structure_get_string(s, "format");
    int width = 0, height = 0, num = 0, den = 0;
    if (format == nullptr || !gst_structure_get_int(s, "width", &width) ||
        !gst_structure_get_int(s, "height", &height) || width <= 0 || height <= 0) {
        GST_WARNING_OBJECT(src, "caps without fixed format and size: %" GST_PTR_FORMAT, caps);
        return FALSE;
    }
    auto layout = camsim::layout_for(gst_structure_get_name(s), format);
    if (!layout) {
        GST_WARNING_OBJECT(src, "the simulation cannot render %" GST_PTR_FORMAT, caps);
        return FALSE;
    }
    // No usable rate (absent, 0/x): free-run at 30 frames per second.
    if (!gst_structure_get_fraction(s, "framerate", &num, &den) || num <= 0 || den <= 0) {
        num = 30;
        den = 1;
    }
    // The period is GST_SECOND * den / num. For example, 15/2 gives 133,333,333 ns and 30/1 gives
    // 33,333,333 ns.
    st.period_ns = static_cast<std::int64_t>(gst_util_uint64_scale_int(GST_SECOND, den, num));
    st.scene.configure(*layout, width, height);
    // Resetting to 0 makes the next fill reapply the camera's parameters to the freshly configured
    // scene.
    st.scene_generation = 0;
    // Any buffer the base class allocates itself is then exactly one frame in size.
    gst_base_src_set_blocksize(src, static_cast<guint>(st.scene.frame_size()));
    return TRUE;
}

// A pool of frame-sized buffers, so steady streaming allocates nothing.
gboolean source_decide_allocation(GstBaseSrc* src, GstQuery* query)
{
    source_state& st = state(src);
    GstCaps* caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstBufferPool* pool = nullptr;
    guint size = 0, min = 0, max = 0;
    // Tells whether to replace downstream's first pool entry or to add a new one.
    const bool update = gst_query_get_n_allocation_pools(query) > 0;
    if (update)
        gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
    if (pool == nullptr)
        pool = gst_buffer_pool_new();
    size = static_cast<guint>(st.scene.frame_size());
    // For example, if downstream asks for min 2 and camera-buffers is 4, the pool keeps 4 buffers.
    min = std::max<guint>(min, static_cast<guint>(st.camera_buffers.load()));
    GstStructure* config = gst_buffer_pool_get_config(pool);
    // A maximum of 0 puts no upper limit on the pool.
    gst_buffer_pool_config_set_params(config, caps, size, min, 0);
    if (!gst_buffer_pool_set_config(pool, config)) {
        gst_object_unref(pool);
        GST_ERROR_OBJECT(src, "buffer pool refused %u-byte buffers", size);
        return FALSE;
    }
    if (update)
        gst_query_set_nth_allocation_pool(query, 0, pool, size, min, 0);
    else
        gst_query_add_allocation_pool(query, pool, size, min, 0);
    // The query holds its own reference to the pool.
    gst_object_unref(pool);
    return TRUE;
}

// Runs under the mutex. It fails with an element error when no camera is selected, the camera is
// lost, or the camera is set to fail at start. Otherwise it pins the camera for the whole stream.
gboolean source_start(GstBaseSrc* src)
{
    source_state& st = state(src);
    std::lock_guard lock(st.mutex);
    if (!st.camera || st.camera->lost()) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("No camera is selected or it was disconnected."),
                          (nullptr));
        return FALSE;
    }
    if (st.camera->start_fails()) {
        GST_ELEMENT_ERROR(src, RESOURCE, FAILED,
                          ("Camera %s failed to start streaming.", st.camera->serial().c_str()),
                          (nullptr));
        return FALSE;
    }
    st.stream_camera = st.camera;
    st.frame = 0;
    // Setting the deadline to now makes the first free-running frame due at once.
    st.next = clock_type::now();
    return TRUE;
}

gboolean source_unlock(GstBaseSrc* src)
{
    source_state& st = state(src);
    // The flag is set before notify(), so a woken wait_frame sees it. notify() takes the camera's
    // mutex, so the wake-up cannot fall between the flag check and the wait.
    st.flushing = true;
    std::lock_guard lock(st.mutex);
    if (st.stream_camera)
        st.stream_camera->notify();
    return TRUE;
}

gboolean source_unlock_stop(GstBaseSrc* src)
{
    // Clearing the flag lets the next fill wait for frames normally again.
    state(src).flushing = false;
    return TRUE;
}

gboolean source_query(GstBaseSrc* src, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return GST_BASE_SRC_CLASS(quon_bin_source_parent_class)->query(src, query);
    const source_state& st = state(src);
    const auto frame = static_cast<GstClockTime>(st.period_ns.load());
    // Reports a live source with a minimum latency of one frame and a maximum of camera_buffers
    // frames. At 30/1 with 4 buffers that is 33,333,333 ns and 133,333,332 ns.
    gst_query_set_latency(query, TRUE, frame, frame * st.camera_buffers.load());
    return TRUE;
}

GstFlowReturn lost_error(GstBaseSrc* src, const camsim::sim_camera& cam)
{
    GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND,
                      ("Camera %s was disconnected.", cam.serial().c_str()), (nullptr));
    return GST_FLOW_ERROR;
}

// Waits until the frame is due, reapplies the camera's parameters when its generation changed,
// renders into the buffer, and stamps the frame number and duration.
GstFlowReturn source_fill(GstPushSrc* push, GstBuffer* buf)
{
    auto* src = GST_BASE_SRC(push);
    source_state& st = state(push);
    camsim::sim_camera& cam = *st.stream_camera;
    switch (cam.wait_frame(st.flushing, st.next, st.frame)) {
    case camsim::frame_wait::flushing:
        return GST_FLOW_FLUSHING;
    case camsim::frame_wait::lost:
        return lost_error(src, cam);
    case camsim::frame_wait::frame:
        break;
    }
    const std::uint64_t generation = cam.generation();
    if (generation != st.scene_generation) {
        st.scene.set_params(cam.params());
        st.scene_generation = generation;
    }
    const std::size_t size = st.scene.frame_size();
    // A buffer smaller than one frame is an error. A larger buffer is trimmed to the frame size.
    if (gst_buffer_get_size(buf) < size)
        return GST_FLOW_ERROR;
    gst_buffer_set_size(buf, static_cast<gssize>(size));
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    st.scene.render(map.data, st.frame);
    gst_buffer_unmap(buf, &map);
    // The offsets count frames: frame n covers [n, n+1).
    GST_BUFFER_OFFSET(buf) = st.frame;
    GST_BUFFER_OFFSET_END(buf) = st.frame + 1;
    const std::chrono::nanoseconds period(st.period_ns.load());
    GST_BUFFER_DURATION(buf) = static_cast<GstClockTime>(period.count());
    ++st.frame;
    // Keep the cadence; after a trigger pause or a slow consumer start afresh.
    const auto now = clock_type::now();
    st.next += period;
    // A late consumer does not get a burst of catch-up frames. For example, with a 33 ms period
    // the deadline moves from 100 to 133 ms; if now is 200 ms, 200 - 133 > 33, so the next
    // deadline becomes 200 ms.
    if (now - st.next > period)
        st.next = now;
    return GST_FLOW_OK;
}

void source_set_property(GObject* obj, guint id, const GValue* value, GParamSpec* pspec)
{
    // The param spec already limits the value to 1..64 before it is stored.
    if (id == PROP_CAMERA_BUFFERS)
        state(obj).camera_buffers = g_value_get_int(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(obj, id, pspec);
}

void source_get_property(GObject* obj, guint id, GValue* value, GParamSpec* pspec)
{
    if (id == PROP_CAMERA_BUFFERS)
        g_value_set_int(value, state(obj).camera_buffers);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(obj, id, pspec);
}

void source_finalize(GObject* obj)
{
    // The C++ state is deleted before chaining up, while the object is still valid.
    delete QUON_BIN_SOURCE(obj)->st;
    G_OBJECT_CLASS(quon_bin_source_parent_class)->finalize(obj);
}

} // namespace

static void quon_bin_source_class_init(QuonBinSourceClass* klass)
{
    auto* gobject = G_OBJECT_CLASS(klass);
    gobject->set_property = source_set_property;
    gobject->get_property = source_get_property;
    gobject->finalize = source_finalize;
    // The range 1..64 is enforced by GObject before set_property is called.
    g_object_class_install_property(
        gobject, PROP_CAMERA_BUFFERS,
        g_param_spec_int("camera-buffers", "Camera buffers",
                         "Frame buffers allocated up front for the camera's stream", 1, 64,
                         default_camera_buffers,
                         static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &src_template);
    gst_element_class_set_static_metadata(element, "Simulated camera stream", "Source/Video",
                                          "Streams the test scene of a simulated camera",
                                          "kvr-lyvant");

    auto* base = GST_BASE_SRC_CLASS(klass);
    base->get_caps = source_get_caps;
    base->set_caps = source_set_caps;
    base->decide_allocation = source_decide_allocation;
    base->start = source_start;
    base->unlock = source_unlock;
    base->unlock_stop = source_unlock_stop;
    base->query = source_query;
    GST_PUSH_SRC_CLASS(klass)->fill = source_fill;
}

static void quon_bin_source_init(QuonBinSource* self)
{
    self->st = new source_state();
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    // A live source in TIME format: it produces data only while playing and paces itself with
    // wait_frame.
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
