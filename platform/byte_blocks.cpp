#include "byte_blocks.h"

namespace {

// The same loop twice, once built for AVX2, since a loop built for the baseline processor
// cannot take in the AVX2 scanner.
void ScanBlocksSse2(const LeadByteSet& leadBytes, const char* blocks, std::ptrdiff_t count, BlockMasks* masks)
{
    const BlockScanner scanner(leadBytes);
    for (std::ptrdiff_t i = 0; i < count; ++i) masks[i] = scanner.MasksOf(blocks + i * BlockSize, BlockSize);
}

#ifdef __x86_64__
__attribute__((target("avx2"))) void ScanBlocksAvx2(const LeadByteSet& leadBytes, const char* blocks, std::ptrdiff_t count, BlockMasks* masks)
{
    const Avx2BlockScanner scanner(leadBytes);
    for (std::ptrdiff_t i = 0; i < count; ++i) masks[i] = scanner.MasksOf(blocks + i * BlockSize);
}
#endif

}  // namespace

bool HasAvx2()
{
#ifdef __x86_64__
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
#else
    return false;
#endif
}

void ScanBlocks(const LeadByteSet& leadBytes, const char* blocks, std::ptrdiff_t count, BlockMasks* masks)
{
#ifdef __x86_64__
    if (HasAvx2()) return ScanBlocksAvx2(leadBytes, blocks, count, masks);
#endif
    ScanBlocksSse2(leadBytes, blocks, count, masks);
}
