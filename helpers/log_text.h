// Names from outside (archive names, device links, camera names) made safe for one log line.
#pragma once

#include <string>
#include <string_view>

namespace helper {

// The text with every control byte written as an escape: "\n", "\r", "\t", or "\xHH"
// (ESC is "\x1b", NUL "\x00"). A name can then neither start a forged log line nor
// drive the terminal that shows the log; every other byte is kept as it is.
std::string log_escaped(std::string_view text);

}  // namespace helper
