// Escaping control bytes for log lines.
#include "log_text.h"

namespace helper {

std::string log_escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Exact length when nothing needs escaping; each escaped byte adds one or three more.
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay whole; only 0x00 to 0x1f and DEL
        // are escaped.
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        out += '\\';
        switch (c) {
            case '\n': out += 'n'; break;
            case '\r': out += 'r'; break;
            case '\t': out += 't'; break;
            default:
                out += 'x';
                // High nibble, then low: ESC (0x1b) gives hex[1] and hex[11], written "\x1b".
                out += hex[c >> 4];
                out += hex[c & 0xf];
        }
    }
    return out;
}

}  // namespace helper
