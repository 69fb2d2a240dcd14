/*
 * Expands the lead-byte ranges of a code page into a 256-entry table, so that a lookup is one
 * array read.
 */
#include "lead_bytes.h"

LeadByteSet LeadByteSet::ForCodePage(unsigned codePage)
{
    LeadByteSet set;
    if (codePage == 932) set.ranges_ = {{0x81, 0x9F}, {0xE0, 0xFC}};
    for (const Range range : set.ranges_)
        for (unsigned byte = range.first; byte <= range.last; ++byte) set.isLead_[byte] = true;
    return set;
}

const LeadByteSet& DatLeadBytes()
{
    // Built once, on the first call.
    static const LeadByteSet set = LeadByteSet::ForCodePage(DatCodePage);
    return set;
}
