// Reading the environment variables that select stand-ins.
#pragma once

#include <optional>
#include <string>

namespace standins {

// The variable's value; nothing when it is unset or empty.
std::optional<std::string> env_text(const char* name);

// The variable as a count; a value that is not a whole number is logged and ignored.
std::optional<unsigned> env_count(const char* name);

}  // namespace standins
