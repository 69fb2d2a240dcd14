/*
 * Marks 81-9F and E0-FC as lead bytes for code page 932; DatLeadBytes builds its set once, on
 * first use.
 */
#include "lead_bytes.h"

LeadByteSet LeadByteSet::ForCodePage(unsigned codePage)
{
    LeadByteSet set;
    if (codePage == 932) {
        for (unsigned byte = 0x81; byte <= 0x9F; ++byte) set.isLead_[byte] = true;
        for (unsigned byte = 0xE0; byte <= 0xFC; ++byte) set.isLead_[byte] = true;
    }
    return set;
}

const LeadByteSet& DatLeadBytes()
{
    static const LeadByteSet set = LeadByteSet::ForCodePage(DatCodePage);
    return set;
}
