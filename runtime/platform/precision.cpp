// precision.cpp - the x87 unit's precision and rounding, the same on every operating system.
#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Set through the control word itself rather than the C library: Windows' _controlfp refuses
// the precision bits on 64-bit processors, where the unit starts at 53-bit mantissas.
void platform_set_extended_precision() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // Precision control (bits 8-9) = 11: 64-bit mantissa; rounding control (bits 10-11) = 00:
    // round to nearest, ties to even.
    control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}
