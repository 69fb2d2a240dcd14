#pragma once

#include "document/journal.h"

#include <string>

// Journals made by hand, for tests: the bytes a writer puts first, and an entry added to a
// whole journal so far, chained to its last entry.
std::string EncodeJournalBase(const JournalBase& base);
void AppendJournalEntry(std::string& journal, const JournalEntry& entry);
