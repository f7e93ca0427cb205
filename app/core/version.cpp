// The build's version text, logged at start-up and part of the product string.
#include "core/version.h"

namespace utils {

const char* get_program_version_string() { return "2.2.0.381_71d7ud6"; }

}  // namespace utils
