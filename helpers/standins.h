// The first call of each program's main: installs the stand-ins this build and its environment ask for.
#pragma once

namespace standins {

// Development builds link a selection that reads the KVR_SIM_* variables and
// installs the stand-ins they name through the product's seams (DRM, input...);
// the appliance's build (KVR_STANDINS=OFF) links one that installs nothing.
// Call it before anything opens a device.
void install_for_app();
void install_for_updater();

}  // namespace standins
