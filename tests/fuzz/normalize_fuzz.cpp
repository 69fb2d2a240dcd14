// NormalizeLineBreaks against the plain walk, and the properties of its output.
#include "fuzz_check.h"
#include "support/reference_normalize.h"

#include "document/normalize_line_breaks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string output = NormalizeLineBreaks(input);
    Require(output == ReferenceNormalize(input, DatLeadBytes()), "agrees with the plain walk");
    // The length is worked out apart from the text, so the two must agree for the same input.
    Require(NormalizedLength(input) == output.size(), "the first pass gives the length");
    Require(NormalizeLineBreaks(output) == output, "normalising twice changes nothing");
    // TakeNormalized gets a temporary copy of its own, which leaves the input untouched for the
    // other checks.
    Require(TakeNormalized(std::string(input)) == output, "taking the bytes gives the same text");

    const LeadByteSet& leads = DatLeadBytes();
    for (std::size_t i = 0; i < output.size();) {
        const auto byte = static_cast<unsigned char>(output[i]);
        if (leads.Contains(byte)) {
            // The byte after a lead byte is skipped unseen, since it may equal CR or LF without
            // being a line end. A lead byte at the very end takes i one past the size, which the
            // loop's test allows for.
            i += 2;
        } else if (byte == '\r') {
            Require(i + 1 < output.size() && output[i + 1] == '\n', "every CR is followed by LF");
            i += 2;
        } else {
            Require(byte != '\n', "every LF follows a CR");
            i += 1;
        }
    }
    return 0;
}
