// Instruction-set levels of the kernel modules and the platform's own.
#pragma once

#include <cstdint>

namespace img::cpu {

enum cpu_features : uint32_t {
    arm_c = 1,
    armv7_neon = 2,
    armv8_neon_a32 = 4,
    armv8_neon_a64 = 8,
};

}  // namespace img::cpu

namespace img_lib::cpu {

// The appliance's board: portable and ARMv7 NEON kernels; there is no run-time probing.
img::cpu::cpu_features get_features();

// Name of the highest set level, "Unspecified" when none is set.
const char* to_string(img::cpu::cpu_features features);

}  // namespace img_lib::cpu
