// Simulated camera state and the process-wide list of plugged-in cameras.
#include "sim_camera.h"

#include "camera_prop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace camsim {
namespace {

// (Re)initialises a caller's holder to t; the caller unsets it later.
void init_value(GValue* v, GType t)
{
    // g_value_init requires an uninitialised GValue, so a holder that is already initialised is
    // unset first. A zero-filled GValue does not count as initialised.
    if (G_IS_VALUE(v))
        g_value_unset(v);
    g_value_init(v, t);
}

// A null holder means the caller does not want that field, so it is skipped.
void fill(GValue* out, prop_type t, const prop_value& v)
{
    if (out == nullptr)
        return;
    init_value(out, prop_gtype(t));
    switch (t) {
    case prop_type::integer:
        g_value_set_int(out, std::get<int>(v));
        break;
    case prop_type::real:
        g_value_set_double(out, std::get<double>(v));
        break;
    case prop_type::boolean:
    case prop_type::button:
        g_value_set_boolean(out, std::get<bool>(v));
        break;
    default:
        // Any remaining type is stored as std::string and reported as a string.
        g_value_set_string(out, std::get<std::string>(v).c_str());
    }
}

// The flag bits expressed in the property's own type.
prop_value flags_value(prop_type t, unsigned flags)
{
    switch (t) {
    case prop_type::integer:
        return static_cast<int>(flags);
    case prop_type::real:
        return static_cast<double>(flags);
    case prop_type::boolean:
    case prop_type::button:
        return flags != 0;
    default:
        return std::to_string(flags);
    }
}

std::optional<prop_value> from_gvalue(prop_type t, const GValue* v)
{
    // No conversion is done: a double sent to an integer property yields nullopt, and the write
    // fails.
    if (G_VALUE_TYPE(v) != prop_gtype(t))
        return std::nullopt;
    switch (t) {
    case prop_type::integer:
        return g_value_get_int(v);
    case prop_type::real:
        return g_value_get_double(v);
    case prop_type::boolean:
    case prop_type::button:
        return g_value_get_boolean(v) != FALSE;
    default:
        if (g_value_get_string(v) == nullptr)
            return std::nullopt;
        return std::string(g_value_get_string(v));
    }
}

unsigned effective_flags(const property_desc& d)
{
    // A property described as not writable gets the read-only bit, even if its own flags lack it.
    return d.flags | (d.writable ? 0u : unsigned{QUON_PROP_FLAG_READ_ONLY});
}

} // namespace

sim_camera::sim_camera(camera_desc desc) : desc_(std::move(desc))
{
    // values_ mirrors desc_.properties index for index, starting from the described values.
    values_.reserve(desc_.properties.size());
    for (const auto& p : desc_.properties)
        values_.push_back(p.value);
    // No other thread can see the object yet, so reading the value without mutex_ is fine here.
    trigger_mode_ = bool_value("Trigger Mode", false);
    update_faults(desc_);
}

void sim_camera::update_faults(const camera_desc& fresh)
{
    start_fails_ = fresh.start_fails;
    stall_after_ = fresh.stall_after_frames;
    // The fault fields are atomics. Notifying makes a waiting wait_frame re-check them; for
    // example, changing the stall limit from 10 to -1 resumes a stalled stream.
    notify(); // a stalled stream may have to end or resume
}

void sim_camera::unplug()
{
    lost_ = true;
    // The wake-up makes a blocked wait_frame return lost.
    notify();
}

void sim_camera::notify()
{
    // Taking mutex_ before notify_all means a waiter between its checks and its wait cannot miss
    // the wake-up.
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

int sim_camera::index_of(const std::string& name) const
{
    // This is a linear search; if names repeat, the first match wins.
    for (std::size_t i = 0; i < desc_.properties.size(); ++i)
        if (desc_.properties[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const property_desc* sim_camera::find(const std::string& name) const
{
    const int i = index_of(name);
    return i < 0 ? nullptr : &desc_.properties[i];
}

std::vector<std::string> sim_camera::property_names() const
{
    std::vector<std::string> names;
    for (const auto& p : desc_.properties)
        names.push_back(p.name);
    return names;
}

bool sim_camera::read(const std::string& name, GValue* value, GValue* min, GValue* max,
                      GValue* def, GValue* step, GValue* flags) const
{
    const int i = index_of(name);
    // Fails for an unknown name, a lost camera, or a property that is not readable. The values are
    // copied under mutex_ because write can change them.
    if (i < 0 || lost_ || !desc_.properties[i].readable)
        return false;
    const property_desc& d = desc_.properties[i];
    std::lock_guard lock(mutex_);
    fill(value, d.type, values_[i]);
    fill(min, d.type, d.minimum);
    fill(max, d.type, d.maximum);
    fill(def, d.type, d.def);
    fill(step, d.type, d.step);
    fill(flags, d.type, flags_value(d.type, effective_flags(d)));
    return true;
}

bool sim_camera::write(const std::string& name, const GValue* value)
{
    const int i = index_of(name);
    // The checks run in order: the name exists, the camera is present, the property is writable,
    // the GType matches exactly, and the value is in range. Any failure leaves the camera
    // unchanged.
    if (i < 0 || lost_)
        return false;
    const property_desc& d = desc_.properties[i];
    if (effective_flags(d) & QUON_PROP_FLAG_READ_ONLY)
        return false;
    std::optional<prop_value> v = from_gvalue(d.type, value);
    if (!v || !value_in_range(d, *v))
        return false;
    std::lock_guard lock(mutex_);
    if (d.type == prop_type::button) {
        // A push is an action, not a state: the value reads back as FALSE.
        if (std::get<bool>(*v) && trigger_mode_ && name == "Software Trigger")
            ++pending_triggers_;
    } else {
        values_[i] = std::move(*v);
    }
    if (name == "Trigger Mode") {
        trigger_mode_ = std::get<bool>(values_[i]);
        // Switching trigger mode in either direction discards queued triggers, so old pushes never
        // fire later.
        pending_triggers_ = 0;
    }
    // The generation is bumped on every accepted write, button pushes included, so the source
    // refreshes its scene parameters. notify_all wakes a wait_frame that is waiting for a trigger.
    ++generation_;
    cv_.notify_all();
    return true;
}

bool sim_camera::bool_value(const char* name, bool fallback) const
{
    const int i = index_of(name);
    // Falls back when the property is missing or does not hold a bool.
    if (i < 0 || !std::holds_alternative<bool>(values_[i]))
        return fallback;
    return std::get<bool>(values_[i]);
}

double sim_camera::number_value(const char* name, double fallback) const
{
    const int i = index_of(name);
    if (i < 0)
        return fallback;
    // Both integer and double properties are read as numbers; any other type gives the fallback.
    if (const int* n = std::get_if<int>(&values_[i]))
        return *n;
    if (const double* x = std::get_if<double>(&values_[i]))
        return *x;
    return fallback;
}

scene_params sim_camera::params() const
{
    std::lock_guard lock(mutex_);
    scene_params p;
    // Auto exposure settles on its reference level; 128 and 10 ms give the plain scene.
    const double exposure = bool_value("Exposure Auto", false)
                                ? number_value("Exposure Auto Reference", 128.0) / 128.0
                                : number_value("Exposure Time (us)", 10000.0) / 10000.0;
    const double gain =
        bool_value("Gain Auto", false) ? 1.0 : std::pow(10.0, number_value("Gain", 0.0) / 20.0);
    const bool wb_auto = bool_value("whitebalance-auto", false);
    const char* wb_names[3] = {"whitebalance-red", "whitebalance-green", "whitebalance-blue"};
    for (int c = 0; c < 3; ++c) {
        const double wb = wb_auto ? 1.0 : number_value(wb_names[c], 64.0) / 64.0;
        p.channel_gain[c] = exposure * gain * wb;
    }
    // The lower bound of 0.01 keeps the gamma positive; for example, a Gamma of 0 would otherwise
    // give 0.
    p.gamma = std::max(0.01, number_value("Gamma", 100.0) / 100.0);
    p.invert = bool_value("Invert Image", false);
    p.reverse_x = bool_value("Reverse X", false);
    p.reverse_y = bool_value("Reverse Y", false);
    return p;
}

frame_wait sim_camera::wait_frame(const std::atomic<bool>& flushing,
                                  std::chrono::steady_clock::time_point deadline,
                                  std::uint64_t frame)
{
    std::unique_lock lock(mutex_);
    // Every wake-up, spurious ones included, re-runs the checks in order: flushing, lost, stall,
    // trigger, deadline. For example, with a stall limit of 100, frames 0 to 99 are delivered and
    // frame 100 blocks until faults change, a flush starts, or the camera is unplugged.
    for (;;) {
        if (flushing)
            return frame_wait::flushing;
        if (lost_)
            return frame_wait::lost;
        const std::int64_t stall = stall_after_;
        if (stall >= 0 && frame >= static_cast<std::uint64_t>(stall)) {
            // The wait has no timeout: only notify(), update_faults() or unplug() wake it.
            cv_.wait(lock);
        } else if (trigger_mode_) {
            if (pending_triggers_ > 0) {
                --pending_triggers_;
                return frame_wait::frame;
            }
            cv_.wait(lock);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return frame_wait::frame;
        } else {
            // The wait wakes at the deadline, or earlier on a notify, and the loop checks again.
            cv_.wait_until(lock, deadline);
        }
    }
}

registry& registry::instance()
{
    // A function-local static, so the registry is created once, on first use.
    static registry r;
    return r;
}

std::vector<std::string> registry::enumerate()
{
    std::lock_guard lock(mutex_);
    // enumerate always rereads the camera file, so it sees plug and unplug changes.
    reload_locked();
    std::vector<std::string> serials;
    for (const auto& c : cameras_)
        serials.push_back(c->serial());
    return serials;
}

std::shared_ptr<sim_camera> registry::find(const std::string& serial, bool reload)
{
    std::lock_guard lock(mutex_);
    // Loads the list the first time even when no reload is asked for. An empty serial returns the
    // first camera in the list.
    if (reload || !loaded_)
        reload_locked();
    for (const auto& c : cameras_)
        if (serial.empty() || c->serial() == serial)
            return c;
    return nullptr;
}

void registry::reload_locked()
{
    const char* path = std::getenv("KVR_SIM_CAMERAS");
    // An unset or empty KVR_SIM_CAMERAS selects the built-in camera.
    if (path == nullptr || *path == '\0') {
        apply_locked(builtin_cameras());
        return;
    }
    std::ifstream in(path);
    if (!in) {
        // An unreadable file is a camera hub gone quiet: keep what was last seen.
        g_warning("simulated camera file %s: %s", path, std::strerror(errno));
        // Setting loaded_ stops find() without reload from retrying the file on every call.
        loaded_ = true;
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // If the text does not parse, the previous list stays in place.
    if (auto cams = parse_cameras(text.str(), path))
        apply_locked(*cams);
    loaded_ = true;
}

// A serial still listed keeps its sim_camera object, so its property values and any stream holding
// it carry over; only its faults are refreshed. For example, going from [A, B] to [B, C] keeps B,
// creates C and unplugs A.
void registry::apply_locked(const std::vector<camera_desc>& cams)
{
    std::vector<std::shared_ptr<sim_camera>> next;
    for (const auto& d : cams) {
        // An entry marked not present is treated as unplugged.
        if (!d.present)
            continue;
        bool duplicate = false;
        for (const auto& n : next)
            duplicate = duplicate || n->serial() == d.serial;
        if (duplicate) {
            g_warning("simulated cameras: serial %s is listed twice; the first one counts",
                      d.serial.c_str());
            continue;
        }
        std::shared_ptr<sim_camera> cam;
        for (const auto& c : cameras_)
            if (c->serial() == d.serial)
                cam = c;
        if (cam)
            cam->update_faults(d);
        else
            cam = std::make_shared<sim_camera>(d);
        next.push_back(std::move(cam));
    }
    // A camera that is no longer listed is unplugged, so a stream still holding it ends with a
    // lost error.
    for (const auto& c : cameras_) {
        bool kept = false;
        for (const auto& n : next)
            kept = kept || n == c;
        if (!kept)
            c->unplug();
    }
    cameras_ = std::move(next);
    loaded_ = true;
}

} // namespace camsim
