#pragma once

#include "cp932/lead_bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The bytes with every line end (CR LF, a lone LF, a lone CR) made CR LF. A lead byte and
// the byte after it are one character, so a CR or LF right after a lead byte is left alone.
std::string NormalizeLineBreaks(std::string_view bytes, const LeadByteSet& leadBytes = DatLeadBytes());

// The same, handing back the given string itself when no line end needs a change.
std::string TakeNormalized(std::string&& bytes, const LeadByteSet& leadBytes = DatLeadBytes());

// The bytes up to their first NUL, as TakeNormalized() gives them, and where that NUL was.
struct NormalizedUpToNul {
    std::string text;
    std::optional<std::size_t> nul;
};
// Looked through on every core at once.
NormalizedUpToNul TakeNormalizedUpToNul(std::string&& bytes, const LeadByteSet& leadBytes = DatLeadBytes());

// The length NormalizeLineBreaks gives, without building it.
std::size_t NormalizedLength(std::string_view bytes, const LeadByteSet& leadBytes = DatLeadBytes());
