// The build's version text.
#pragma once

namespace utils {

const char* get_program_version_string();

}  // namespace utils
