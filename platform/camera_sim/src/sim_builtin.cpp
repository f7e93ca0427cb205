// The built-in simulated camera, used when KVR_SIM_CAMERAS names no camera file.
#include "sim_desc.h"

namespace camsim {
namespace {

// A colour camera with the usual sizes, and properties that cover each way the
// camera source classifies them: auto switches, microsecond ranges, doubles, enums,
// a button, a read-only value, a string, groups the source renames, drops,
// blacklists or does not know.
const char* const builtin_json = R"json({
  "cameras": [{
    "serial": "SIM00001",
    "model": "SimCam 4K Color",
    "identifier": "SimCam 4K Color SIM00001",
    "connection_type": "USB3",
    "formats": [
      {"media": "video/x-bayer", "format": ["rggb", "bggr"], "sizes": [[640, 480], [1280, 720], [1920, 1080]],
       "framerate": ["15/2", "15/1", "30/1", "60/1"]},
      {"media": "video/x-bayer", "format": ["rggb", "bggr"], "sizes": [[2592, 1944], [3840, 2160]],
       "framerate": ["15/2", "15/1", "30/1"]},
      {"media": "video/x-raw", "format": "GRAY8", "sizes": [[640, 480], [1280, 720], [1920, 1080]],
       "framerate": ["15/2", "15/1", "30/1", "60/1"]},
      {"media": "video/x-raw", "format": "GRAY8", "sizes": [[2592, 1944], [3840, 2160]],
       "framerate": ["15/2", "15/1", "30/1"]}
    ],
    "properties": [
      {"name": "Exposure Auto", "type": "boolean", "category": "Exposure", "group": "Exposure", "value": true},
      {"name": "Exposure Time (us)", "type": "integer", "category": "Exposure", "group": "Exposure",
       "min": 20, "max": 4000000, "value": 10000, "step": 1},
      {"name": "Exposure Auto Reference", "type": "integer", "category": "Exposure", "group": "Exposure",
       "min": 0, "max": 255, "value": 128},
      {"name": "Exposure Auto Upper Limit", "type": "integer", "category": "Exposure", "group": "Exposure",
       "min": 20, "max": 4000000, "value": 33333},
      {"name": "Exposure Max", "type": "integer", "category": "Exposure", "group": "Exposure",
       "min": 4000000, "max": 4000000, "value": 4000000, "writable": false},
      {"name": "Gain Auto", "type": "boolean", "category": "Exposure", "group": "Gain", "value": true},
      {"name": "Gain", "type": "double", "category": "Exposure", "group": "Gain",
       "min": 0.0, "max": 48.0, "value": 0.0, "step": 0.1},
      {"name": "whitebalance-auto", "type": "boolean", "category": "Color", "group": "Whitebalance", "value": true},
      {"name": "whitebalance-red", "type": "integer", "category": "Color", "group": "Whitebalance",
       "min": 0, "max": 255, "value": 64},
      {"name": "whitebalance-green", "type": "integer", "category": "Color", "group": "Whitebalance",
       "min": 0, "max": 255, "value": 64},
      {"name": "whitebalance-blue", "type": "integer", "category": "Color", "group": "Whitebalance",
       "min": 0, "max": 255, "value": 64},
      {"name": "Gamma", "type": "integer", "category": "Image", "group": "Gamma", "min": 10, "max": 500, "value": 100},
      {"name": "Reverse X", "type": "boolean", "category": "Image", "group": "Reverse X", "value": false},
      {"name": "Reverse Y", "type": "boolean", "category": "Image", "group": "Reverse Y", "value": false},
      {"name": "Invert Image", "type": "boolean", "value": false},
      {"name": "X Offset", "type": "integer", "min": 0, "max": 0, "value": 0},
      {"name": "Y Offset", "type": "integer", "min": 0, "max": 0, "value": 0},
      {"name": "Binning", "type": "integer", "min": 1, "max": 1, "value": 1},
      {"name": "Trigger Mode", "type": "boolean", "category": "Special", "group": "Trigger Mode", "value": false},
      {"name": "Software Trigger", "type": "button", "category": "Special", "group": "Trigger Mode"},
      {"name": "Trigger Polarity", "type": "enum", "category": "Special", "group": "Trigger Mode",
       "entries": ["Falling Edge", "Rising Edge"], "value": "Rising Edge"},
      {"name": "Trigger Delay (us)", "type": "integer", "category": "Special", "group": "Trigger Mode",
       "min": 0, "max": 1000000, "value": 0},
      {"name": "Strobe Enable", "type": "boolean", "category": "Strobe", "group": "Strobe Enable", "value": false},
      {"name": "Strobe Polarity", "type": "enum", "category": "Strobe", "group": "Strobe Enable",
       "entries": ["Active High", "Active Low"], "value": "Active High"},
      {"name": "Strobe Duration", "type": "integer", "category": "Strobe", "group": "Strobe Enable",
       "min": 1, "max": 100000, "value": 100},
      {"name": "Sensor Temperature", "type": "double", "category": "Device", "group": "Sensor",
       "min": -40.0, "max": 125.0, "value": 38.5, "writable": false},
      {"name": "Device User ID", "type": "string", "category": "Device", "group": "Device Info", "value": ""}
    ]
  }]
})json";

} // namespace

// Describes the built-in camera: Bayer rggb/bggr and GRAY8 formats, with sizes up to 1920x1080 at
// up to 60/1, and larger sizes capped at 30/1. Its properties cover booleans, integers, doubles,
// enums, a button, a string, read-only values, fixed single-value ranges, and entries without a
// category or group. The defaults turn auto exposure, auto gain and auto white balance on, which
// makes the scene's gains exactly 1.0.
const std::vector<camera_desc>& builtin_cameras()
{
    // The function-local static parses the JSON once, on the first call, with thread-safe
    // initialisation. Every later call returns the same vector. The registry uses this vector
    // whenever KVR_SIM_CAMERAS is unset or empty.
    static const std::vector<camera_desc> cams = *parse_cameras(builtin_json, "built-in camera");
    return cams;
}

} // namespace camsim
