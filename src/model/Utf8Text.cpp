#include "model/Utf8Text.h"

namespace
{
// The length of the well-formed UTF-8 sequence at the start of [p, end), or 0.
std::size_t SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF; // the second byte's bounds
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        n = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        n = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // past U+10FFFF
    }
    else
        return 0;
    if (static_cast<std::size_t>(end - p) < n || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}
} // namespace

bool IsUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
    {
        const std::size_t n = SequenceLength(p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

std::string Utf8OrLatin1(std::string_view text)
{
    if (IsUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
    {
        const std::size_t n = SequenceLength(p, end);
        if (n > 0)
        {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        // Latin-1: the byte is the code point, U+0080 to U+00FF in two bytes.
        out += static_cast<char>(0xC0 | (*p >> 6));
        out += static_cast<char>(0x80 | (*p & 0x3F));
        ++p;
    }
    return out;
}
