/*
 * Collects the encoder's output in a string, and decodes the whole journal again at each append to
 * continue its chain.
 */
#include "journal_bytes.h"

std::string EncodeJournalBase(const JournalBase& base)
{
    std::string out;
    PutJournalBase(base, {base.text}, [&out](std::string_view bytes) { out += bytes; });
    return out;
}

void AppendJournalEntry(std::string& journal, const JournalEntry& entry)
{
    // The journal must decode and have at least one mark.
    std::uint32_t chain = DecodeJournal(journal).value().marks.back().check;
    AppendJournalEntry(journal, entry, chain);
}
