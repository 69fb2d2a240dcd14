/*
 * Asks the processor about AVX2 once and keeps the answer.
 */
#include "byte_blocks.h"

bool HasAvx2()
{
#ifdef __x86_64__
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
#else
    return false;
#endif
}
