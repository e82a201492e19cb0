#include "model/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace
{
bool SameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Every line must read exactly as sscanf reads it: the same count and the same bits.
TEST(NumberText, ScanMatchesScanfOnAwkwardText)
{
    const char* const kLines[] = {
        "1 2 3 4 5 6 7 8 9",
        "  -1.5\t+2.25 .5 5. -0 0.000001 1e3 -2.5E-3 7e+2",
        "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9",
        "3.4028235e38 3.5e38 -1e39 1e-38 1e-45 1e-46 2e-50 -0.0 0",
        "inf -inf nan INFINITY NaN -nan 1 2 3",
        "0x1p3 0X1.8p1 -0x10 1 2 3 4 5 6",
        "1e 2 3 4 5 6 7 8 9",
        "1e+ 2 3 4 5 6 7 8 9",
        "1.2.3 4 5 6 7 8 9 10",
        "1,2,3,4,5,6,7,8,9",
        "1 2 3 4 5 6 7 8",
        "1 2 3 4 5 6 7 8 9 10 11",
        "1 2 3 4 5 6 7 8 9garbage",
        "1 2 3 abc 5 6 7 8 9",
        "- 1 2 3 4 5 6 7 8",
        "-. 1 2 3 4 5 6 7 8 9",
        "+-1 2 3 4 5 6 7 8 9",
        "123456789012345678901234567890 0.1234567890123456789 1 2 3 4 5 6 7",
        "00012 -000.5 .0 0. 1e0010 1E-0005 9 9 9",
        "1\n2\n3 4 5 6 7 8 9\n",
        "",
        "   \n",
        "5x 1 2 3 4 5 6 7 8",
        "1 2 3 4 5 6 7 8 9e",
        "16777217 16777219 0.30000001192092896 1.00000005960464477539 0.1e1 1 1 1 1",
    };
    for (const char* line : kLines)
    {
        SCOPED_TRACE(line);
        float expected[9], actual[9];
        for (int i = 0; i < 9; ++i)
            expected[i] = actual[i] = -12345.0f;
        const int n = std::sscanf(line, "%f %f %f %f %f %f %f %f %f", &expected[0], &expected[1],
                                  &expected[2], &expected[3], &expected[4], &expected[5],
                                  &expected[6], &expected[7], &expected[8]);
        ASSERT_EQ(ScanFloats(line, actual, 9), n);
        for (int i = 0; i < (n > 0 ? n : 0); ++i)
            EXPECT_TRUE(SameFloat(actual[i], expected[i]))
                << i << ": " << actual[i] << " vs " << expected[i];
    }
}

// A random plain decimal number: sign, up to 9 whole digits, up to 11 after the point, and
// now and then an exponent.
void RandomNumberText(std::mt19937& random, char (&text)[64])
{
    int at = 0;
    if (random() % 4 == 0)
        text[at++] = '-';
    const int intDigits = static_cast<int>(random() % 10);
    const int fracDigits = static_cast<int>(random() % 12);
    for (int k = 0; k < intDigits; ++k)
        text[at++] = static_cast<char>('0' + random() % 10);
    if (fracDigits > 0 || intDigits == 0)
    {
        text[at++] = '.';
        for (int k = 0; k < fracDigits || k == 0; ++k)
            text[at++] = static_cast<char>('0' + random() % 10);
    }
    text[at] = '\0';
    if (random() % 5 == 0)
        std::snprintf(text + at, sizeof text - at, "e%d", static_cast<int>(random() % 61) - 30);
}

// Plain decimal numbers are read without scanf and from_chars; every bit must still be theirs.
TEST(NumberText, ShortNumbersReadExactlyAsTheLibraryReadsThem)
{
    std::mt19937 random(3);
    int failures = 0, shortOnes = 0;
    for (int i = 0; i < 500000 && failures < 10; ++i)
    {
        char text[64];
        RandomNumberText(random, text);
        float expected = 0, actual = 0;
        const int n = std::sscanf(text, "%f", &expected);
        if (ScanFloats(text, &actual, 1) != n || (n == 1 && !SameFloat(actual, expected)))
        {
            ++failures;
            ADD_FAILURE() << text << ": " << actual << " instead of " << expected;
        }
        double fromChars = 0, shortWay = 0;
        const char* end = text + std::strlen(text);
        std::from_chars(text, end, fromChars);
        if (ParseShortDouble(text, end, shortWay))
        {
            ++shortOnes;
            if (std::bit_cast<std::uint64_t>(shortWay) != std::bit_cast<std::uint64_t>(fromChars))
            {
                ++failures;
                ADD_FAILURE() << text << ": " << shortWay << " instead of " << fromChars;
            }
        }
    }
    EXPECT_GT(shortOnes, 250000); // most plain numbers take the short way
    double untouched = 7;
    for (const char* text : {"", "-", ".", "1e", "1e+", "--1", "1.5x", "12345678901234567890"})
        EXPECT_FALSE(ParseShortDouble(text, text + std::strlen(text), untouched)) << text;
    EXPECT_EQ(untouched, 7);
}

TEST(NumberText, FixedMatchesPrintf)
{
    const double kValues[] = {0.0,
                              -0.0,
                              1.0,
                              -1.5,
                              0.5,
                              1e-7,
                              -1e-9,
                              0.0000005,
                              0.0000015,
                              123456.1234565,
                              3.4028234663852886e38,
                              1.7e41,
                              -2.5e-3,
                              0.1f,
                              1.0f / 3.0f,
                              9.9999995,
                              999999.9999995,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min(),
                              1e300};
    for (double v : kValues)
    {
        char expected[512], actual[512];
        std::snprintf(expected, sizeof expected, "%f", v);
        char* end = AppendFixed(actual, actual + sizeof actual, v);
        ASSERT_NE(end, nullptr) << expected;
        *end = '\0';
        EXPECT_STREQ(actual, expected);
    }
    char tiny[4];
    EXPECT_EQ(AppendFixed(tiny, tiny + sizeof tiny, 12345.0), nullptr);
}

// Number text made from the binary value must be printf's to the last byte: the files are
// compared byte for byte. Exact ties round to even, as printf does.
TEST(NumberText, FixedMatchesPrintfAtEveryPrecisionAndWidth)
{
    struct CCase
    {
        double v;
        int precision, width;
    };
    const CCase kCases[] = {
        {1.0 / 128, 6, 0}, // 0.0078125: a tie, kept even
        {3.0 / 128, 6, 0}, // 0.0234375: a tie, rounded up to even
        {0.5, 0, 0},
        {1.5, 0, 0},
        {2.5, 0, 0},
        {-0.5, 0, 0},
        {1.0 / 64, 5, 6}, // a tie at five decimals
        {-1.0 / 64, 5, 6},
        {0.25, 5, 6},
        {-0.0, 5, 6},
        {123456.78, 5, 6},
        {4294967295.9999995, 6, 0}, // where the exact path ends
        {4294967296.5, 6, 0},
        {0x1p-1022, 6, 0},
        {0.9999995, 6, 12},
        {9.87654321, 9, 0},
    };
    auto check = [](double v, int precision, int width)
    {
        char expected[512], actual[512];
        std::snprintf(expected, sizeof expected, "%*.*f", width, precision, v);
        char* end = AppendFixed(actual, actual + sizeof actual, v, precision, width);
        if (!end)
            return ::testing::AssertionFailure() << "no room for " << expected;
        *end = '\0';
        if (std::strcmp(actual, expected) != 0)
            return ::testing::AssertionFailure() << actual << " instead of " << expected;
        return ::testing::AssertionSuccess();
    };
    for (const CCase& c : kCases)
        EXPECT_TRUE(check(c.v, c.precision, c.width)) << c.v;

    // Floats as the writers pass them (a coordinate times a scale), doubles of every size,
    // and values within a hair of a rounding tie.
    std::mt19937_64 random(7);
    const double kScales[] = {1.0, 3.0, 0.5, 7.25, 123.4567, 1e-3};
    int failures = 0;
    for (int i = 0; i < 1000000 && failures < 10; ++i)
    {
        const std::uint64_t r = random();
        double v;
        switch (i % 3)
        {
        case 0:
            v = std::bit_cast<float>(static_cast<std::uint32_t>(r)) * kScales[(r >> 32) % 6];
            break;
        case 1:
            v = std::ldexp(static_cast<double>(r >> 11), static_cast<int>(r % 96) - 116);
            break;
        default:
            v = (static_cast<double>(r % 20000001) - 1e7) * 1e-6 + 5e-7 +
                static_cast<double>(static_cast<int>(r >> 40) % 5 - 2) * 0x1p-52;
        }
        if (!std::isfinite(v))
            continue;
        for (const auto& [precision, width] : {std::pair{6, 0}, std::pair{5, 6}})
            if (!check(v, precision, width))
            {
                ++failures;
                ADD_FAILURE() << check(v, precision, width) << " for " << std::hexfloat << v;
            }
    }
}

TEST(NumberText, TakeFloatStopsWhereScanfWould)
{
    const char* p = "  -2.5e1, rest";
    float v = 0;
    ASSERT_TRUE(TakeFloat(p, v));
    EXPECT_EQ(v, -25.0f);
    EXPECT_STREQ(p, ", rest");
    EXPECT_FALSE(TakeFloat(p, v));
    EXPECT_STREQ(p, ", rest");
}
