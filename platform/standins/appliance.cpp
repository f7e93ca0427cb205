// The appliance's selection: the real devices, whatever the environment says.
#include "standins.h"

namespace standins {

void install_for_app() {}

void install_for_updater() {}

}  // namespace standins
