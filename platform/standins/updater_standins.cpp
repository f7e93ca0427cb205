// The updater's stand-in selection: one small installer per concern, called in order, as for the application.
// It links only the shell helpers, never the display or the camera.
#include "standins.h"

namespace standins {

void install_for_updater() {}

}  // namespace standins
