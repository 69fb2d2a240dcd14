/*
 * Turns each CR, LF or CRLF into CRLF and copies other bytes, taking a lead byte and its follower
 * as one.
 */
#pragma once

#include "cp932/lead_bytes.h"

#include <string>
#include <string_view>

// The plain walk, byte by byte, that the fast version must agree with.
inline std::string ReferenceNormalize(std::string_view in, const LeadByteSet& leads)
{
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (byte == '\n') {
            out += "\r\n";
            i += 1;
        } else if (byte == '\r') {
            out += "\r\n";
            i += (i + 1 < in.size() && in[i + 1] == '\n') ? 2 : 1;
        } else if (leads.Contains(byte)) {
            // The second byte is not looked at as a line break; substr gives just one byte when
            // the lead byte is last.
            out += in.substr(i, 2);
            i += 2;
        } else {
            out += in[i];
            i += 1;
        }
    }
    return out;
}
