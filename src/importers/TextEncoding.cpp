/*
 * Finds out from a byte-order mark how a text is encoded and hands the readers a stream they can
 * read as plain bytes. PlainTextStream reads up to three bytes, then either repositions the stream
 * it was given or fills a temporary one, decoding UTF-16 to UTF-8 on the way. It does not close
 * the stream it was given.
 */
#include "importers/TextEncoding.h"

#include <cstdint>
#include <string>

namespace
{
// FF FE marks little-endian UTF-16 and FE FF big-endian. A file too short for a mark, even an
// empty one, is Plain.
CTextEncoding EncodingOf(const unsigned char* b, std::size_t n)
{
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return CTextEncoding::Utf8Bom;
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return CTextEncoding::Utf16;
    return CTextEncoding::Plain;
}

// Writes one code point as one to four bytes: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the rest of `in` (after its mark) into `out`; unpaired surrogates and a last odd
// byte become U+FFFD.
bool DecodeUtf16(std::FILE* in, bool bigEndian, std::FILE* out)
{
    constexpr std::uint32_t kReplacement = 0xFFFD;
    unsigned char buffer[64 * 1024];
    std::string text;
    // This and `carry` live outside the read loop, so that a pair or a unit cut by the end of the
    // buffer is completed from the next one.
    std::uint32_t high = 0; // a high surrogate waiting for its partner
    int carry = -1;         // the first byte of a unit cut by the buffer
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    {
        text.clear();
        std::size_t i = 0;
        while (i < n)
        {
            unsigned first, second;
            if (carry >= 0)
            {
                first = static_cast<unsigned>(carry);
                second = buffer[i++];
                carry = -1;
            }
            else if (i + 1 < n)
            {
                first = buffer[i];
                second = buffer[i + 1];
                i += 2;
            }
            else
            {
                carry = buffer[i++];
                break;
            }
            // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian.
            const std::uint32_t unit = bigEndian ? (first << 8 | second) : (second << 8 | first);
            if (unit >= 0xD800 && unit <= 0xDBFF)
            {
                // Two high surrogates in a row: the first has no partner, the new one may still
                // find its own.
                if (high)
                    AppendUtf8(text, kReplacement);
                high = unit;
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF)
            {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendUtf8(text, high ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00)
                                      : kReplacement);
                high = 0;
                continue;
            }
            if (high)
                AppendUtf8(text, kReplacement);
            high = 0;
            AppendUtf8(text, unit);
        }
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
            return false;
    }
    text.clear();
    if (high || carry >= 0)
        AppendUtf8(text, kReplacement);
    // fread returns 0 for an error as well as at the end, so ferror has to tell them apart; fflush
    // brings out write errors still held back by buffering.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && !std::ferror(in) &&
           std::fflush(out) == 0;
}
} // namespace

std::FILE* PlainTextStream(std::FILE* in, CTextEncoding& encoding)
{
    unsigned char mark[3];
    const std::size_t n = std::fread(mark, 1, sizeof mark, in);
    encoding = EncodingOf(mark, n);
    if (encoding == CTextEncoding::Utf8Bom)
        return in; // just after the mark
    if (encoding == CTextEncoding::Plain)
    {
        // Goes to offset 0, wherever the stream stood before the call.
        if (std::fseek(in, 0, SEEK_SET) == 0)
            return in;
        // A pipe cannot go back: the bytes looked at go first into a stream that can.
        std::FILE* copy = std::tmpfile();
        if (!copy)
            return nullptr;
        // The bytes already taken from the pipe must come first in the copy.
        bool ok = std::fwrite(mark, 1, n, copy) == n;
        unsigned char buffer[64 * 1024];
        std::size_t got;
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            ok = std::fwrite(buffer, 1, got, copy) == got;
        if (ok && std::fflush(copy) == 0 && std::fseek(copy, 0, SEEK_SET) == 0)
            return copy;
        std::fclose(copy);
        return nullptr;
    }
    // If a third byte was read it belongs to the text and goes back, by seeking or, on a pipe, by
    // ungetc. A first byte of FE selects big-endian decoding.
    std::FILE* decoded = std::tmpfile();
    // The second byte of the mark is the last read before the text.
    if (decoded &&
        (n == 2 || std::fseek(in, 2, SEEK_SET) == 0 || std::ungetc(mark[2], in) != EOF) &&
        DecodeUtf16(in, mark[0] == 0xFE, decoded) && std::fseek(decoded, 0, SEEK_SET) == 0)
        return decoded;
    if (decoded)
        std::fclose(decoded);
    return nullptr;
}

CTextEncoding FileTextEncoding(const char* path)
{
    std::FILE* in = path ? std::fopen(path, "rb") : nullptr;
    // A file that cannot be opened looks the same to the caller as one without a mark.
    if (!in)
        return CTextEncoding::Plain;
    unsigned char mark[3];
    const std::size_t n = std::fread(mark, 1, sizeof mark, in);
    std::fclose(in);
    return EncodingOf(mark, n);
}
