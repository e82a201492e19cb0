/*
 * Pins the colour, texture and palette tables to exact results, from name to index, from colour to
 * nearest index, and from index to colour. No model is needed, as the lookups are called directly.
 * The expected numbers are table positions, so inserting or moving a row breaks them.
 */
#include "model/Tables.h"

#include <gtest/gtest.h>

TEST(Tables, NameLookupsAreExactAndCaseSensitive)
{
    const struct
    {
        const char* name;
        short index;
    } kColors[] = {{"Red", 96},       {"red", -1},          {"Re", -1}, {"NavyBlue", 83},
                   {"Aquamarine", 0}, {"YellowGreen", 120}, {"", -1},   {"VLightGrey", 113}};
    for (const auto& c : kColors)
    {
        // Names the failing row, as all rows share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindColorIndex(c.name), c.index);
    }
    EXPECT_EQ(FindTextureIndex("Shiny"), 5);
    EXPECT_EQ(FindTextureIndex("Glass_Finish"), kGlassFinishTexture);
    EXPECT_EQ(FindTextureIndex("shiny"), -1);
    // The index equal to the count is a valid read: both tables hold one more, empty entry there.
    EXPECT_STREQ(ColorTable[kColorCount].name, "");
    EXPECT_STREQ(TextureTable[kTextureCount], "");
}

TEST(Tables, NearestColourBreaksTiesByTableOrder)
{
    const struct
    {
        float r, g, b;
        short index;
    } kCases[] = {{0, 0, 0, 2},
                  {0.5f, 0.5f, 0.5f, 46},
                  {0.8f, 0.8f, 0.8f, 52}, // not VLightGrey (113)
                  {0.137255f, 0.137255f, 0.556863f, 82},
                  {1, 0, 0, 96},
                  {5, 5, 5, 118}}; // outside 0..1 used as it comes
    for (const auto& c : kCases)
        EXPECT_EQ(NearestColorIndex(c.r, c.g, c.b), c.index) << c.r << " " << c.g << " " << c.b;
}

TEST(Tables, PaletteSearchCoversOnlyTheFirst64Entries)
{
    EXPECT_EQ(NearestPaletteIndex(0, 0, 0), 0);
    EXPECT_EQ(NearestPaletteIndex(1, 0, 0), 1); // entry 10 holds the same colour
    EXPECT_EQ(NearestPaletteIndex(1, 1, 1), 7);
    EXPECT_EQ(NearestPaletteIndex(0.5f, 0.5f, 0.5f), 45); // the grey ramp lies beyond 63

    const C3dColor white = PaletteColor(7);
    EXPECT_EQ(white.red, 1.0f);
    EXPECT_EQ(white.blue, 1.0f);
    EXPECT_EQ(PaletteColor(8).green, static_cast<float>(21 / 63.0));
    EXPECT_EQ(PaletteColor(255).red, 1.0f);
    // 255 is the last index with its own entry; on either side of the range the result is plain
    // red.
    for (int outside : {-1, 256, 100000})
    {
        const C3dColor c = PaletteColor(outside);
        EXPECT_EQ(c.red, 1.0f);
        EXPECT_EQ(c.green, 0.0f);
        EXPECT_EQ(c.blue, 0.0f);
    }
}
