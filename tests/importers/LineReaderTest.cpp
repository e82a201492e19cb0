/*
 * Feeds text held in memory to CLineReader and checks that it comes back whole, in order and with
 * the right line numbers, wherever it falls across the reader's buffer. The reader is asked for
 * single lines, for pairs of lines in one step and for raw bytes; plain line reading, done by the
 * helper Lines, is the yardstick for the pairs. The last test covers the integer parsing, which
 * the pair test also uses for its codes.
 */
#include "importers/LineReader.h"

#include "TestSupport.h"

#include <cstring>

namespace
{
// Returns each line with its line end. The text is copied by Length, so a null byte inside a line
// survives. The places receive one number more than there are lines, the last taken after Next has
// returned false.
std::vector<std::string> Lines(const std::string& bytes, std::vector<long>* places = nullptr)
{
    CTextFixture in(bytes);
    CFilePlace place;
    CLineReader reader(in, &place);
    std::vector<std::string> lines;
    while (reader.Next())
    {
        lines.emplace_back(reader.Text(), reader.Length());
        if (places)
            places->push_back(place.line);
    }
    if (places)
        places->push_back(place.line);
    return lines;
}
} // namespace

TEST(LineReader, EndsLinesAtEveryLineEnd)
{
    using L = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::string bytes;
        L lines;
    } kCases[] = {
        {"line feeds", "a\nb\n", L{"a\n", "b\n"}},
        {"return and line feed", "a\r\nb\r\n", L{"a\r\n", "b\r\n"}},
        {"return alone", "a\rb\r", L{"a\r", "b\r"}},
        {"mixed, two returns make an empty line", "a\r\rb\nc\r\n", L{"a\r", "\r", "b\n", "c\r\n"}},
        {"last line without an end", "a\nb", L{"a\n", "b"}},
        {"empty file", "", L{}},
        {"empty lines", "\n\n", L{"\n", "\n"}},
        {"null byte inside a line", std::string("a\0b\n", 4), L{std::string("a\0b\n", 4)}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.bytes), c.lines);
    }
}

TEST(LineReader, LongLinesAndReturnsAcrossTheBufferStayWhole)
{
    // The buffer holds 64 KiB: a line of 200,000 characters, and a return and line feed
    // split between two fills, are each one line.
    const std::string longLine(200000, 'x');
    EXPECT_EQ(Lines(longLine + "\n" + "y\n"), (std::vector<std::string>{longLine + "\n", "y\n"}));
    const std::string head(64 * 1024 - 1, 'z');
    // The head is 65,535 bytes, so the return is the last byte of the first 64 KiB and the line
    // feed comes just after it. Ending the line at the return without looking further would give
    // an extra line holding only a line feed.
    EXPECT_EQ(Lines(head + "\r\nq"), (std::vector<std::string>{head + "\r\n", "q"}));
    // A line feed as the last byte of a fill, and a return alone there.
    EXPECT_EQ(Lines(head + "\ny\n"), (std::vector<std::string>{head + "\n", "y\n"}));
    EXPECT_EQ(Lines(head + "\ry\r"), (std::vector<std::string>{head + "\r", "y\r"}));
    // Returns alone over many fills.
    std::string many;
    for (int i = 0; i < 50000; ++i)
        many += "line\r";
    EXPECT_EQ(Lines(many).size(), 50000u);
}

TEST(LineReader, PlaceFollowsTheLineAndNamesTheMissingOneAtTheEnd)
{
    std::vector<long> places;
    Lines("a\nb\nc\n", &places);
    EXPECT_EQ(places, (std::vector<long>{1, 2, 3, 4}));
}

// Pairs of lines read in one step where the fast path takes them, line by line where it
// declines: the same lines, in step, with the same numbers, as reading every line alone.
TEST(LineReader, PairsInOneStepAgreeWithLineByLine)
{
    std::string fills; // pairs over several fills of the buffer, one line end split by it
    // Makes some 15,000 pairs: i = 0 adds "  8" and "LAYER" with line feeds, i = 1 adds " 10" and
    // "1.5 " with return and line feed.
    for (int i = 0; fills.size() < 200000; ++i)
        fills += i % 3 ? " 10\r\n" + std::to_string(i) + ".5 \r\n" : "  8\nLAYER\n";
    const struct
    {
        const char* name;
        std::string bytes;
        int fastPairs; // at least this many taken in one step
    } kCases[] = {
        {"line feeds, blanks and signs", "  0\nSECTION\n -5\n \t x y \n+70\n1\n", 3},
        {"returns alone and with line feeds", "0\rA\r10\r\n1.5\r\n", 2},
        {"an empty value", "8\n\n62\n3\n", 2},
        {"declined: a tab, a null, a long code, no line end",
         std::string("1\na\tb\n2\na\0b\n1234567890\nx\n0\nEOF", 30), 0},
        {"over several fills", fills, 10000},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CTextFixture in(c.bytes);
        CFilePlace place;
        CLineReader reader(in, &place);
        std::vector<std::string> paired;
        std::vector<long> numbers;
        int fast = 0;
        // NextPair must leave the reader where it was when it declines, because the two Next calls
        // then read the same pair from its first line.
        for (;;)
        {
            long code;
            const char* value;
            const char* end;
            if (reader.NextPair(code, value, end))
            {
                ++fast;
                paired.push_back(std::to_string(code));
                paired.emplace_back(value, end);
                numbers.push_back(place.line);
                continue;
            }
            if (!reader.Next())
                break;
            paired.push_back(std::to_string(ToLong(reader.Text())));
            if (!reader.Next())
                break;
            // Taking strlen cuts the value at a null byte, as c_str does for the expected values
            // below: "a", null, "b" counts as "a" on both sides.
            std::string v(reader.Text(), std::strlen(reader.Text()));
            // For a value of blanks alone the search gives npos, and npos + 1 is 0, so the whole
            // string is erased.
            v.erase(v.find_last_not_of(" \t\r\n") + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            paired.push_back(v);
            numbers.push_back(place.line);
        }
        EXPECT_GE(fast, c.fastPairs);

        std::vector<std::string> lines = Lines(c.bytes);
        std::vector<std::string> expected;
        std::vector<long> expectedNumbers;
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        {
            std::string v(lines[i + 1].c_str());
            v.erase(v.find_last_not_of(" \t\r\n") + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            expected.push_back(std::to_string(ToLong(lines[i].c_str())));
            expected.push_back(v);
            expectedNumbers.push_back(static_cast<long>(i) + 2);
        }
        // A code without a value line has already been stored when the loop above finds nothing
        // after it, but no line number goes with it.
        if (lines.size() % 2)
            expected.push_back(std::to_string(ToLong(lines.back().c_str())));
        EXPECT_EQ(paired, expected);
        EXPECT_EQ(numbers, expectedNumbers);
    }
}

TEST(LineReader, BytesInOnePieceAcrossFills)
{
    std::string bytes;
    // Multiples of 7 run through all 256 byte values, so line ends and nulls turn up and must pass
    // as plain bytes.
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 7);
    CTextFixture in(bytes);
    CLineReader reader(in);
    std::string back;
    const char* p = nullptr;
    // The steps run 1, 4, 13, 40 and so on, never above 5,000. Peek consumes nothing, so the
    // second call in the body sees the same bytes; only Skip moves on.
    for (std::size_t step = 1; reader.Peek(p, step) > 0; step = step * 3 % 5000 + 1)
    {
        const std::size_t n = reader.Peek(p, step);
        EXPECT_TRUE(n == step || back.size() + n == bytes.size());
        back.append(p, n);
        reader.Skip(n);
    }
    EXPECT_EQ(back, bytes);
}

TEST(ReaderNumbers, IntegersAsTheCLibraryReadsThem)
{
    // A sign counts only directly before a digit. Without a number the pointer stays put; a number
    // too large is clamped, yet all its digits are used up.
    const struct
    {
        const char* text;
        bool taken;
        long value;
        std::size_t used;
    } kCases[] = {
        {"42 7", true, 42, 2},
        {"  -13x", true, -13, 5},
        {"+8", true, 8, 2},
        {"- 8", false, 0, 0},
        {"+-8", false, 0, 0},
        {"x1", false, 0, 0},
        {"99999999999999999999", true, LONG_MAX, 20},
        {"-99999999999999999999", true, LONG_MIN, 21},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        long value = 0;
        EXPECT_EQ(TakeLong(p, value), c.taken);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(static_cast<std::size_t>(p - c.text), c.used);
        EXPECT_EQ(ToLong(c.text), c.value);
    }
    long values[3];
    // As with sscanf, text that ends before a first number gives EOF, while a stop at other text
    // gives the count so far.
    EXPECT_EQ(ScanLongs(" \t\n", values, 3), EOF);
    EXPECT_EQ(ScanLongs("1 2 x", values, 3), 2);
}
