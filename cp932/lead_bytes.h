#pragma once

#include <array>
#include <vector>

// The byte values that begin a two-byte character in a multibyte code page.
class LeadByteSet {
public:
    struct Range {
        unsigned char first;
        unsigned char last;
    };

    // 932 (Shift_JIS) has 81-9F and E0-FC; a single-byte code page has none.
    static LeadByteSet ForCodePage(unsigned codePage);

    bool Contains(unsigned char byte) const { return isLead_[byte]; }
    const std::vector<Range>& Ranges() const { return ranges_; }

private:
    std::vector<Range> ranges_;
    std::array<bool, 256> isLead_{};
};

// DAT files are Shift_JIS whatever the user's locale says, since the editor decodes them so.
inline constexpr unsigned DatCodePage = 932;

const LeadByteSet& DatLeadBytes();
