// Instruction-set levels: the platform's constant set and their names.
#include "pipeline/cpu_features.h"

namespace img_lib::cpu {

// A fixed answer with no probing: the portable and ARMv7 NEON bits. find_kernel then skips every
// module whose feature word shares neither bit.
img::cpu::cpu_features get_features()
{
    return img::cpu::cpu_features(img::cpu::arm_c | img::cpu::armv7_neon);
}

// Levels are tested from the highest down, so the name is that of the top set bit; for the value
// of get_features it is "ARMv7 NEON".
const char* to_string(img::cpu::cpu_features features)
{
    if (features & img::cpu::armv8_neon_a64) {
        return "ARMv8 NEON A64";
    }
    if (features & img::cpu::armv8_neon_a32) {
        return "ARMv8 NEON A32";
    }
    if (features & img::cpu::armv7_neon) {
        return "ARMv7 NEON";
    }
    if (features & img::cpu::arm_c) {
        return "ARM C";
    }
    return "Unspecified";
}

}  // namespace img_lib::cpu
