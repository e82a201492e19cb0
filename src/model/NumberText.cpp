#include "model/NumberText.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
enum class Scan
{
    Number,  // a plain decimal number, parsed exactly as scanf would
    Missing, // scanf would fail here
    Unusual  // only scanf itself can tell (inf, nan, hex, cut exponents, out of range)
};

Scan TakePlainFloat(const char*& text, float& value)
{
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    // The digits as one integer while they fit, for the exact short way below.
    unsigned long long whole = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
        whole = whole * 10 + d;
    const bool intDigits = p != digits;
    bool fracDigits = false;
    int scale = 0; // value = whole * 10^(exponent - scale)
    const bool point = *p == '.';
    if (point)
    {
        ++p;
        const char* f = p;
        for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
            whole = whole * 10 + d;
        fracDigits = p != f;
        scale = static_cast<int>(p - f);
    }
    const int taken = static_cast<int>(p - digits) - point; // digits in `whole`
    if (!intDigits && !fracDigits)
    {
        const char c = *digits;
        if (c == 'i' || c == 'I' || c == 'n' || c == 'N' || c == '.' || digits != start)
            return Scan::Unusual;
        return Scan::Missing;
    }
    int exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        const char* e = p + 1;
        const bool down = *e == '-';
        if (*e == '+' || *e == '-')
            ++e;
        if (!IsDecimalDigit(*e))
            return Scan::Unusual;
        while (IsDecimalDigit(*e))
        {
            if (exponent < 10000)
                exponent = exponent * 10 + (*e - '0');
            ++e;
        }
        if (down)
            exponent = -exponent;
        p = e;
    }
    // A number that scanf might read on (hex prefix, a second point, letters of an exponent).
    if (*p == '.' || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || IsDecimalDigit(*p))
        return Scan::Unusual;
    const char* from = *start == '+' ? start + 1 : start;
    if (*from == '-' && from != start)
        return Scan::Unusual;
    // Up to 2^24 and 10^10 both the digits and the power of ten are exact floats, so one
    // division or product, rounded once, is the correctly rounded value strtof gives.
    static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const int power = exponent - scale;
    if (taken <= 19 && whole <= (1u << 24) && power >= -10 && power <= 10)
    {
        const float w = static_cast<float>(whole);
        const float v = power < 0 ? w / kTens[-power] : w * kTens[power];
        value = *from == '-' ? -v : v;
        text = p;
        return Scan::Number;
    }
    const auto result = std::from_chars(from, p, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != p)
        return Scan::Unusual; // overflow and underflow follow strtof's own rules
    text = p;
    return Scan::Number;
}

bool OnlySpace(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return *p == '\0';
}
} // namespace

bool ParseShortDouble(const char* begin, const char* end, double& value)
{
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    p += negative;
    unsigned long long whole = 0;
    int digits = 0, scale = 0;
    for (; p != end && IsDecimalDigit(*p); ++p, ++digits)
        whole = whole * 10 + static_cast<unsigned>(*p - '0');
    if (p != end && *p == '.')
        for (++p; p != end && IsDecimalDigit(*p); ++p, ++digits, ++scale)
            whole = whole * 10 + static_cast<unsigned>(*p - '0');
    if (digits == 0 || digits > 19)
        return false;
    int exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool down = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        if (p == end || !IsDecimalDigit(*p))
            return false;
        for (; p != end && IsDecimalDigit(*p) && exponent < 1000; ++p)
            exponent = exponent * 10 + (*p - '0');
        exponent = down ? -exponent : exponent;
    }
    // Up to 2^53 and 10^22 both are exact doubles: one operation rounds once, as from_chars.
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int power = exponent - scale;
    if (p != end || whole > (1ull << 53) || power < -22 || power > 22)
        return false;
    const double w = static_cast<double>(whole);
    const double v = power < 0 ? w / kTens[-power] : w * kTens[power];
    value = negative ? -v : v;
    return true;
}

bool TakeFloat(const char*& text, float& value)
{
    return TakePlainFloat(text, value) == Scan::Number;
}

int ScanFloats(const char* text, float* values, int count)
{
    float parsed[9] = {};
    if (count > 9)
        count = 9;
    const char* p = text;
    int read = 0;
    for (; read < count; ++read)
    {
        const Scan scan = TakePlainFloat(p, parsed[read]);
        if (scan == Scan::Missing)
        {
            if (read == 0 && OnlySpace(p))
                return EOF; // input failure before the first conversion
            break;
        }
        if (scan == Scan::Unusual)
        {
            static const char* const kFormats[] = {"",
                                                   "%f",
                                                   "%f %f",
                                                   "%f %f %f",
                                                   "%f %f %f %f",
                                                   "%f %f %f %f %f",
                                                   "%f %f %f %f %f %f",
                                                   "%f %f %f %f %f %f %f",
                                                   "%f %f %f %f %f %f %f %f",
                                                   "%f %f %f %f %f %f %f %f %f"};
            float* v = values;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral" // one of the literal formats above
            return std::sscanf(text, kFormats[count], &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                               &v[6], &v[7], &v[8]);
#pragma GCC diagnostic pop
        }
    }
    for (int i = 0; i < read; ++i)
        values[i] = parsed[i];
    return read;
}

namespace
{
__extension__ typedef unsigned __int128 Wide; // GCC and Clang

constexpr unsigned long long kPowersOfTen[] = {1ull,         10ull,        100ull,     1000ull,
                                               10000ull,     100000ull,    1000000ull, 10000000ull,
                                               100000000ull, 1000000000ull};

// Three digits at a time, "000" to "999", four bytes apart.
constexpr auto kDigitTriples = []
{
    std::array<char, 4000> table{};
    for (int i = 0; i < 1000; ++i)
    {
        table[4 * i] = static_cast<char>('0' + i / 100);
        table[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
        table[4 * i + 2] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

// Writes exactly `count` digits of v, leading zeros included, ending at `to`. In 32 bits,
// whose divisions by a constant are the cheaper ones.
void WriteDigits(char* to, std::uint32_t v, int count)
{
    for (; count >= 3; count -= 3)
    {
        to -= 3;
        std::memcpy(to, kDigitTriples.data() + 4 * (v % 1000), 3);
        v /= 1000;
    }
    if (count > 0) // one or two digits left
    {
        const char* digits = kDigitTriples.data() + 4 * (v % 1000) + 3 - count;
        to -= count;
        to[0] = digits[0];
        if (count == 2)
            to[1] = digits[1];
    }
}

int DigitCount(std::uint32_t v)
{
    int n = 1;
    for (; v >= 10000; v /= 10000)
        n += 4;
    return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// What printf writes for v, made by printf itself.
char* AppendByPrintf(char* out, char* end, double v, int precision, int width)
{
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%*.*f", width, precision, v);
    if (n < 0 || n >= static_cast<int>(sizeof text) || n > end - out)
        return nullptr;
    std::memcpy(out, text, static_cast<std::size_t>(n));
    return out + n;
}
} // namespace

namespace
{
// The digits of a finite |v| < 2^31 at precision P, a constant so that its divisions are cheap.
template <int P> char* AppendFixedDigits(char* out, char* end, unsigned long long bits, int width)
{
    constexpr unsigned long long kScale = kPowersOfTen[P];
    const int exponent = static_cast<int>(bits >> 52 & 0x7ff);
    const bool negative = bits >> 63;
    const unsigned long long fraction = bits & ((1ull << 52) - 1);
    // v = m * 2^-shift exactly.
    const unsigned long long m = exponent == 0 ? fraction : fraction | 1ull << 52;
    const int shift = exponent == 0 ? 1074 : 1075 - exponent;

    // q = v * 10^P rounded to nearest, ties to even, as printf rounds. Below 2^31 the shift
    // is at least 22; past 100, v * 10^9 < 2^83 / 2^100 rounds to 0.
    unsigned long long q = 0;
    if (shift < 64) // |v| from 2^-11: the remainder is in the product's low word
    {
        const Wide n = static_cast<Wide>(m) * kScale;
        const auto low = static_cast<unsigned long long>(n);
        const auto high = static_cast<unsigned long long>(n >> 64);
        const unsigned long long rest = low & ((1ull << shift) - 1);
        const unsigned long long half = 1ull << (shift - 1);
        q = high << (64 - shift) | low >> shift;
        if (rest > half || (rest == half && (q & 1)))
            ++q;
    }
    else if (shift < 100)
    {
        const Wide n = static_cast<Wide>(m) * kScale;
        const Wide kept = n >> shift;
        const Wide rest = n - (kept << shift);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        q = static_cast<unsigned long long>(kept);
        if (rest > half || (rest == half && (q & 1)))
            ++q;
    }

    const auto whole = static_cast<std::uint32_t>(q / kScale); // at most 2^31
    const int wholeDigits = DigitCount(whole);
    const int length = negative + wholeDigits + (P > 0 ? 1 + P : 0);
    const int padding = width > length ? width - length : 0;
    if (length + padding > end - out)
        return nullptr;
    for (int i = 0; i < padding; ++i)
        *out++ = ' ';
    if (negative)
        *out++ = '-';
    WriteDigits(out + wholeDigits, whole, wholeDigits);
    out += wholeDigits;
    if constexpr (P > 0)
    {
        *out++ = '.';
        WriteDigits(out + P, static_cast<std::uint32_t>(q % kScale), P);
        out += P;
    }
    return out;
}

template <int... P>
char* AppendFixedAt(std::integer_sequence<int, P...>, char* out, char* end, unsigned long long bits,
                    int precision, int width)
{
    using Append = char* (*)(char*, char*, unsigned long long, int);
    static constexpr Append kAppend[] = {AppendFixedDigits<P>...};
    return kAppend[precision](out, end, bits, width);
}
} // namespace

char* AppendFixed(char* out, char* end, double v, int precision, int width)
{
    const auto bits = std::bit_cast<unsigned long long>(v);
    // From 2^31 on (and for inf and NaN) printf itself: such numbers are rare in models.
    if ((bits >> 52 & 0x7ff) >= 1023 + 31 || precision < 0 || precision > 9)
        return AppendByPrintf(out, end, v, precision, width);
    if (precision == 6) // what nearly every number is written with
        return AppendFixedDigits<6>(out, end, bits, width);
    return AppendFixedAt(std::make_integer_sequence<int, 10>(), out, end, bits, precision, width);
}

void CLineBuffer::Fixed(double v, int precision, int width)
{
    char* end = AppendFixed(m_end, m_text + sizeof m_text, v, precision, width);
    if (end)
        m_end = end;
}

void CLineBuffer::Int(long v)
{
    const auto result = std::to_chars(m_end, m_text + sizeof m_text, v);
    if (result.ec == std::errc())
        m_end = result.ptr;
}

void CLineBuffer::Shortest(float v)
{
    if (v == 0)
        v = 0; // no "-0"
    const auto result = std::to_chars(m_end, m_text + sizeof m_text, v);
    if (result.ec == std::errc())
        m_end = result.ptr;
}
