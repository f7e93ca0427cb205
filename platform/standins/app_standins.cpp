// The application's stand-in selection: each concern reads its own variables and installs its stand-in.
#include "app_concerns.h"
#include "standins.h"

namespace standins {

void install_for_app()
{
    install_system_root();
    install_display();
    install_input();
    install_usb();
}

}  // namespace standins
