#pragma once

// What the web build's C++ library (Debian's emscripten 3.1.6) lacks of C++20 and the core
// uses; given to every source of that build ahead of its own includes. The native build never
// sees it.

// The module runs on one thread (threads would need a cross-origin isolated page), and its
// files are in memory.
#define MESHWRIGHT_NO_THREADS 1
#define MESHWRIGHT_FILES_IN_MEMORY 1

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

namespace std
{
#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
#endif

// A thread that is joined when it goes, without the stop token, which the core does not use.
class jthread : public thread
{
public:
    jthread() noexcept = default;
    template <class F, class... Args>
    explicit jthread(F&& f, Args&&... args)
        : thread(std::forward<F>(f), std::forward<Args>(args)...)
    {
    }
    jthread(jthread&&) noexcept = default;
    jthread& operator=(jthread&& other) noexcept
    {
        if (joinable())
            join();
        thread::operator=(std::move(other));
        return *this;
    }
    ~jthread()
    {
        if (joinable())
            join();
    }
};

namespace web_compat
{
// from_chars for floating point over the C library's correctly rounded strtof/strtod, on the
// same syntax: no space, no '+', no hexadecimal; out of range leaves the value alone.
template <class T> from_chars_result FromChars(const char* first, const char* last, T& value)
{
    const char* p = first;
    if (p < last && *p == '-')
        ++p;
    if (p == last || !(*p == '.' || (*p >= '0' && *p <= '9') || *p == 'i' || *p == 'I' ||
                       *p == 'n' || *p == 'N'))
        return {first, errc::invalid_argument};
    if (*p == '0' && p + 1 < last && (p[1] == 'x' || p[1] == 'X'))
    {
        value = *first == '-' ? T(-0.0) : T(0);
        return {p + 1, errc()};
    }
    const string text(first, last);
    char* end = nullptr;
    errno = 0;
    const T v = is_same_v<T, float> ? T(strtof(text.c_str(), &end)) : T(strtod(text.c_str(), &end));
    if (end == text.c_str())
        return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE)
    {
        // Subnormal results stand; zero or infinity from a finite, non-zero number do not.
        bool nonzero = false;
        for (const char* q = first; q < stop && *q != 'e' && *q != 'E'; ++q)
            nonzero = nonzero || (*q >= '1' && *q <= '9');
        if (v == T(0) ? nonzero : (v == T(1) / T(0) || v == -T(1) / T(0)))
            return {stop, errc::result_out_of_range};
    }
    value = v;
    return {stop, errc()};
}

// The shortest text that reads back as the same number, closest to it among those, in fixed
// or scientific form whichever is shorter (fixed on a tie), as to_chars gives it.
template <class T> to_chars_result ToChars(char* first, char* last, T value)
{
    char text[64];
    int length = 0;
    if (value != value)
        length = snprintf(text, sizeof text, "%s", signbit(value) ? "-nan" : "nan");
    else if (value == T(1) / T(0) || value == -T(1) / T(0))
        length = snprintf(text, sizeof text, "%s", value < 0 ? "-inf" : "inf");
    else if (value == T(0))
        length = snprintf(text, sizeof text, "%s", signbit(value) ? "-0" : "0");
    else
    {
        constexpr int kMost = is_same_v<T, float> ? 9 : 17;
        char e[40];
        for (int n = 1; n <= kMost; ++n)
        {
            snprintf(e, sizeof e, "%.*e", n - 1, static_cast<double>(value));
            const T back = is_same_v<T, float> ? T(strtof(e, nullptr)) : T(strtod(e, nullptr));
            if (back == value)
                break;
        }
        // e: [-]d[.ddd]e±XX
        const bool negative = e[0] == '-';
        const char* m = e + negative;
        string digits;
        const char* q = m;
        for (; *q != 'e'; ++q)
            if (*q != '.')
                digits += *q;
        const int exponent = atoi(q + 1);
        const int n = static_cast<int>(digits.size());
        string scientific = digits.substr(0, 1);
        if (n > 1)
            scientific += "." + digits.substr(1);
        char tail[8];
        snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+',
                 exponent < 0 ? -exponent : exponent);
        scientific += tail;
        string fixed;
        if (exponent >= 0)
        {
            if (n <= exponent + 1)
                fixed = digits + string(static_cast<size_t>(exponent + 1 - n), '0');
            else
                fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                        digits.substr(static_cast<size_t>(exponent + 1));
        }
        else
            fixed = "0." + string(static_cast<size_t>(-exponent - 1), '0') + digits;
        const string& best = fixed.size() <= scientific.size() ? fixed : scientific;
        length = snprintf(text, sizeof text, "%s%s", negative ? "-" : "", best.c_str());
    }
    if (length > last - first)
        return {last, errc::value_too_large};
    memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc()};
}
} // namespace web_compat

inline to_chars_result to_chars(char* first, char* last, float value)
{
    return web_compat::ToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value)
{
    return web_compat::ToChars(first, last, value);
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general)
{
    return web_compat::FromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general)
{
    return web_compat::FromChars(first, last, value);
}
} // namespace std
