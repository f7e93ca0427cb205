// 16-bit samples at any byte address: images arrive as byte views whose data and pitch need not
// be even. Loops over these pointers still vectorise (unaligned vector loads).
#pragma once

#include <cstdint>

namespace img_kernels {

typedef uint16_t u16_any __attribute__((aligned(1), may_alias));

// The sample type of a line of Sample (uint8_t or uint16_t). Spelt out as a member, because
// the alignment attribute does not survive being a template argument.
template <typename Sample> struct any_address {
    using type = uint8_t;
};
template <> struct any_address<uint16_t> {
    using type = u16_any;
};

inline u16_any* u16_line(uint8_t* data)
{
    return reinterpret_cast<u16_any*>(data);
}

inline const u16_any* u16_line(const uint8_t* data)
{
    return reinterpret_cast<const u16_any*>(data);
}

}  // namespace img_kernels
