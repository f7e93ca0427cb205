// Inline-assembly pieces of the planar YUV converters (32-bit ARM): the narrowing that every
// interleaving store of theirs starts with.
#pragma once

// Narrows the six sums named b0, b1, g0, g1, r0, r1 (low and high halves of blue, green and
// red) with `op` (a rounding, saturating narrowing shift) by `shift` into d16-d21, so that
// blue is q8, green q9 and red q10 for the store that follows. The compiler's own combining
// of the halves would move each of them once more.
#define KVR_NEON_NARROW_INTO_Q8_Q10(op, shift) \
    op " d16, %q[b0], #" shift "\n\t"          \
    op " d17, %q[b1], #" shift "\n\t"          \
    op " d18, %q[g0], #" shift "\n\t"          \
    op " d19, %q[g1], #" shift "\n\t"          \
    op " d20, %q[r0], #" shift "\n\t"          \
    op " d21, %q[r1], #" shift "\n\t"

// The operands of the narrowing: the b, g and r members of the low and high halves.
#define KVR_NEON_NARROW_OPERANDS(lo, hi)                                                       \
    [b0] "w"((lo).b), [b1] "w"((hi).b), [g0] "w"((lo).g), [g1] "w"((hi).g), [r0] "w"((lo).r), \
        [r1] "w"((hi).r)
