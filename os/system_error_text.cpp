/*
 * Fetches the C library's message for an error number in the user's locale and trims it by length,
 * then at its end.
 */
#include "system_error_text.h"

#include <locale.h>
#include <string.h>

namespace {

constexpr std::size_t MessageBufferSize = 256;

locale_t UserLocale()
{
    // Taken once from the environment, as the program's other locale-dependent texts are.
    static const locale_t locale = [] {
        const locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        // newlocale gives 0 when the environment names a locale that is not installed.
        return user ? user : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string SystemErrorText(int errorNumber)
{
    return CutSystemText(strerror_l(errorNumber, UserLocale()));
}

std::string CutSystemText(std::string text)
{
    if (text.size() >= MessageBufferSize) {
        // text[cut] is the first byte dropped: a three-byte character at 254 to 256 moves cut back
        // to 254.
        std::size_t cut = MessageBufferSize - 1;
        while (cut > 0 && IsUtf8Continuation(text[cut])) --cut;
        text.resize(cut);
    }
    while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
    return text;
}
