/*
 * Checks how bytes are cut into lines, which line number goes with each, and how integers are
 * taken from text. Lines runs a reader to the end of a fixture and returns what it delivered, so
 * the splitting tests compare whole lists. The number tests check the value as well as how far the
 * text pointer moved.
 */
#include "importers/LineReader.h"

#include "TestSupport.h"

namespace
{
std::vector<std::string> Lines(const std::string& bytes, std::vector<long>* places = nullptr)
{
    CTextFixture in(bytes);
    CFilePlace place;
    // The reader gets the address of place and updates it as it goes, so place has to be declared
    // first and outlive the reader.
    CLineReader reader(in, &place);
    std::vector<std::string> lines;
    while (reader.Next())
    {
        // The length is passed along so that a null byte inside a line does not cut the copy
        // short.
        lines.emplace_back(reader.Text(), reader.Length());
        if (places)
            places->push_back(place.line);
    }
    // Next has failed by now, so this entry is the number of the line that was not there: 4 after
    // three lines.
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
    // One byte short of the buffer, so the return is the last byte of the first fill and its line
    // feed the first byte of the second.
    const std::string head(64 * 1024 - 1, 'z');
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

TEST(ReaderNumbers, IntegersAsTheCLibraryReadsThem)
{
    const struct
    {
        const char* text;
        bool taken;
        long value;
        // Leading blanks and the sign count as used: "  -13x" uses 5. Without a number the pointer
        // stays at the start.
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
    // As with scanf, EOF means the text ended before a first number; otherwise the result is how
    // many were read before the mismatch.
    EXPECT_EQ(ScanLongs(" \t\n", values, 3), EOF);
    EXPECT_EQ(ScanLongs("1 2 x", values, 3), 2);
}
