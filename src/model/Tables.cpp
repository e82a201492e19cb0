/*
 * Keeps the constant colour, texture and palette rows and converts between them and the values a
 * model carries: exact names become row numbers, RGB triples become the nearest row, and palette
 * numbers become RGB triples. Both name lookups go through one template loop that relies on an
 * empty-named end row, and both nearest searches share one float distance. The palette search gets
 * its candidates through the same scaling that turns palette numbers into colours, so a colour
 * made from a searched entry meets that entry at distance zero. The tables are constant, and no
 * call depends on an earlier one.
 */
#include "model/Tables.h"

#include <cmath>
#include <cstring>

// Names in ascending byte order; the order is part of the file formats (group colour indices)
// and breaks ties in the nearest-colour search.
const NamedColor ColorTable[kColorCount + 1] = {
    {"Aquamarine", 0.439216f, 0.858824f, 0.576471f},
    {"BakersChoc", 0.36f, 0.2f, 0.09f},
    {"Black", 0.0f, 0.0f, 0.0f},
    {"Blue", 0.0f, 0.0f, 1.0f},
    {"BlueViolet", 0.62352f, 0.372549f, 0.623529f},
    {"Brass", 0.71f, 0.65f, 0.26f},
    {"BrightGold", 0.85f, 0.85f, 0.1f},
    {"Bronze", 0.55f, 0.47f, 0.14f},
    {"Bronze2", 0.65f, 0.49f, 0.24f},
    {"Brown", 0.647059f, 0.164706f, 0.164706f},
    {"CadetBlue", 0.372549f, 0.623529f, 0.623529f},
    {"CoolCopper", 0.85f, 0.53f, 0.1f},
    {"Copper", 0.72f, 0.45f, 0.2f},
    {"Coral", 1.0f, 0.498039f, 0.0f},
    {"CornflowerBlue", 0.258824f, 0.258824f, 0.435294f},
    {"Cyan", 0.0f, 1.0f, 1.0f},
    {"DarkBrown", 0.36f, 0.25f, 0.2f},
    {"DarkGreen", 0.184314f, 0.309804f, 0.184314f},
    {"DarkOliveGreen", 0.309804f, 0.309804f, 0.184314f},
    {"DarkOrchid", 0.6f, 0.196078f, 0.8f},
    {"DarkPurple", 0.53f, 0.12f, 0.47f},
    {"DarkSlateBlue", 0.419608f, 0.137255f, 0.556863f},
    {"DarkSlateGray", 0.184314f, 0.309804f, 0.309804f},
    {"DarkSlateGrey", 0.184314f, 0.309804f, 0.309804f},
    {"DarkTan", 0.59f, 0.41f, 0.31f},
    {"DarkTurquoise", 0.439216f, 0.576471f, 0.858824f},
    {"DarkWood", 0.52f, 0.37f, 0.26f},
    {"DimGray", 0.329412f, 0.329412f, 0.329412f},
    {"DkGreenCopper", 0.29f, 0.46f, 0.43f},
    {"DustyRose", 0.52f, 0.39f, 0.39f},
    {"Feldspar", 0.82f, 0.57f, 0.46f},
    {"Firebrick", 0.556863f, 0.137255f, 0.137255f},
    {"Flesh", 0.96f, 0.8f, 0.69f},
    {"ForestGreen", 0.137255f, 0.556863f, 0.137255f},
    {"Gold", 0.8f, 0.498039f, 0.196078f},
    {"Goldenrod", 0.858824f, 0.858824f, 0.439216f},
    {"Gray", 0.752941f, 0.752941f, 0.752941f},
    {"Gray05", 0.05f, 0.05f, 0.05f},
    {"Gray10", 0.1f, 0.1f, 0.1f},
    {"Gray15", 0.15f, 0.15f, 0.15f},
    {"Gray20", 0.2f, 0.2f, 0.2f},
    {"Gray25", 0.25f, 0.25f, 0.25f},
    {"Gray30", 0.3f, 0.3f, 0.3f},
    {"Gray35", 0.35f, 0.35f, 0.35f},
    {"Gray40", 0.4f, 0.4f, 0.4f},
    {"Gray45", 0.45f, 0.45f, 0.45f},
    {"Gray50", 0.5f, 0.5f, 0.5f},
    {"Gray55", 0.55f, 0.55f, 0.55f},
    {"Gray60", 0.6f, 0.6f, 0.6f},
    {"Gray65", 0.65f, 0.65f, 0.65f},
    {"Gray70", 0.7f, 0.7f, 0.7f},
    {"Gray75", 0.75f, 0.75f, 0.75f},
    {"Gray80", 0.8f, 0.8f, 0.8f},
    {"Gray85", 0.85f, 0.85f, 0.85f},
    {"Gray90", 0.9f, 0.9f, 0.9f},
    {"Gray95", 0.95f, 0.95f, 0.95f},
    {"Green", 0.0f, 1.0f, 0.0f},
    {"GreenCopper", 0.32f, 0.49f, 0.46f},
    {"GreenYellow", 0.576471f, 0.858824f, 0.439216f},
    {"HuntersGreen", 0.13f, 0.37f, 0.31f},
    {"IndianRed", 0.309804f, 0.184314f, 0.184314f},
    {"Khaki", 0.623529f, 0.623529f, 0.372549f},
    {"LightBlue", 0.74902f, 0.847059f, 0.847059f},
    {"LightGray", 0.658824f, 0.658824f, 0.658824f},
    {"LightSteelBlue", 0.560784f, 0.560784f, 0.737255f},
    {"LightWood", 0.91f, 0.76f, 0.65f},
    {"LimeGreen", 0.196078f, 0.8f, 0.196078f},
    {"Magenta", 1.0f, 0.0f, 1.0f},
    {"MandarinOrange", 0.89f, 0.47f, 0.2f},
    {"Maroon", 0.556863f, 0.137255f, 0.419608f},
    {"MediumAquamarine", 0.196078f, 0.8f, 0.6f},
    {"MediumBlue", 0.196078f, 0.196078f, 0.8f},
    {"MediumForestGreen", 0.419608f, 0.556863f, 0.137255f},
    {"MediumGoldenrod", 0.917647f, 0.917647f, 0.678431f},
    {"MediumOrchid", 0.576471f, 0.439216f, 0.858824f},
    {"MediumSeaGreen", 0.258824f, 0.435294f, 0.258824f},
    {"MediumSlateBlue", 0.498039f, 0.0f, 1.0f},
    {"MediumSpringGreen", 0.498039f, 1.0f, 0.0f},
    {"MediumTurquoise", 0.439216f, 0.858824f, 0.858824f},
    {"MediumVioletRed", 0.858824f, 0.439216f, 0.576471f},
    {"MediumWood", 0.65f, 0.5f, 0.39f},
    {"MidnightBlue", 0.184314f, 0.184314f, 0.309804f},
    {"Navy", 0.137255f, 0.137255f, 0.556863f},
    {"NavyBlue", 0.137255f, 0.137255f, 0.556863f},
    {"NeonBlue", 0.3f, 0.3f, 1.0f},
    {"NeonPink", 1.0f, 0.43f, 0.78f},
    {"NewMidnightBlue", 0.0f, 0.0f, 0.61f},
    {"NewTan", 0.92f, 0.78f, 0.62f},
    {"OldGold", 0.81f, 0.71f, 0.23f},
    {"Orange", 1.0f, 0.5f, 0.0f},
    {"OrangeRed", 1.0f, 0.0f, 0.498039f},
    {"Orchid", 0.858824f, 0.439216f, 0.858824f},
    {"PaleGreen", 0.560784f, 0.737255f, 0.560784f},
    {"Pink", 0.737255f, 0.560784f, 0.560784f},
    {"Plum", 0.917647f, 0.678431f, 0.917647f},
    {"Quartz", 0.85f, 0.85f, 0.95f},
    {"Red", 1.0f, 0.0f, 0.0f},
    {"RichBlue", 0.35f, 0.35f, 0.67f},
    {"Salmon", 0.435294f, 0.258824f, 0.258824f},
    {"Scarlet", 0.55f, 0.09f, 0.09f},
    {"SeaGreen", 0.137255f, 0.556863f, 0.419608f},
    {"SemiSweetChoc", 0.42f, 0.26f, 0.15f},
    {"Sienna", 0.556863f, 0.419608f, 0.137255f},
    {"Silver", 0.9f, 0.91f, 0.98f},
    {"SkyBlue", 0.196078f, 0.6f, 0.8f},
    {"SlateBlue", 0.0f, 0.498039f, 1.0f},
    {"SpicyPink", 1.0f, 0.11f, 0.68f},
    {"SpringGreen", 0.0f, 1.0f, 0.498039f},
    {"SteelBlue", 0.137255f, 0.419608f, 0.556863f},
    {"SummerSky", 0.22f, 0.69f, 0.87f},
    {"Tan", 0.858824f, 0.576471f, 0.439216f},
    {"Thistle", 0.847059f, 0.74902f, 0.847059f},
    {"Turquoise", 0.678431f, 0.917647f, 0.917647f},
    {"VLightGrey", 0.8f, 0.8f, 0.8f},
    {"VeryDarkBrown", 0.35f, 0.16f, 0.14f},
    {"Violet", 0.309804f, 0.184314f, 0.309804f},
    {"VioletRed", 0.8f, 0.196078f, 0.6f},
    {"Wheat", 0.847059f, 0.847059f, 0.74902f},
    {"White", 1.0f, 1.0f, 1.0f},
    {"Yellow", 1.0f, 1.0f, 0.0f},
    {"YellowGreen", 0.6f, 0.8f, 0.196078f},
    {"", 0.0f, 0.0f, 0.0f}, // end marker
};

// Row order fixes each texture's index, and kGlassFinishTexture relies on Glass_Finish staying in
// row 1. A new name needs kTextureCount raised with it, and the empty string must remain last
// because it ends an unsuccessful search.
const char* const TextureTable[kTextureCount + 1] = {"Dull",   "Glass_Finish", "Luminous", "Metal",
                                                     "Mirror", "Shiny",        ""};

// 63 is full intensity.
const unsigned char DxfPalette[256][3] = {
    {0, 0, 0},    {63, 0, 0},   {63, 63, 0},  {0, 63, 0},   {0, 63, 63},  {0, 0, 63},
    {63, 0, 63},  {63, 63, 63}, {21, 21, 21}, {42, 42, 42}, {63, 0, 0},   {63, 32, 32},
    {51, 0, 0},   {51, 26, 26}, {38, 0, 0},   {38, 19, 19}, {25, 0, 0},   {25, 13, 13},
    {13, 0, 0},   {13, 7, 7},   {63, 16, 0},  {63, 39, 32}, {51, 13, 0},  {51, 32, 26},
    {38, 10, 0},  {38, 24, 19}, {25, 6, 0},   {25, 16, 13}, {13, 3, 0},   {13, 8, 7},
    {63, 32, 0},  {63, 47, 32}, {51, 26, 0},  {51, 38, 26}, {38, 19, 0},  {38, 29, 19},
    {25, 13, 0},  {25, 19, 13}, {13, 7, 0},   {13, 10, 7},  {63, 47, 0},  {63, 55, 32},
    {51, 38, 0},  {51, 45, 26}, {38, 29, 0},  {38, 33, 19}, {25, 19, 0},  {25, 22, 13},
    {13, 10, 0},  {13, 11, 7},  {63, 63, 0},  {63, 63, 32}, {51, 51, 0},  {51, 51, 26},
    {38, 38, 0},  {38, 38, 19}, {25, 25, 0},  {25, 25, 13}, {13, 13, 0},  {13, 13, 7},
    {47, 63, 0},  {55, 63, 32}, {38, 51, 0},  {45, 51, 26}, {29, 38, 0},  {33, 38, 19},
    {19, 25, 0},  {22, 25, 13}, {10, 13, 0},  {11, 13, 7},  {32, 63, 0},  {47, 63, 32},
    {26, 51, 0},  {38, 51, 26}, {19, 38, 0},  {29, 38, 19}, {13, 25, 0},  {19, 25, 13},
    {7, 13, 0},   {10, 13, 7},  {16, 63, 0},  {39, 63, 32}, {13, 51, 0},  {32, 51, 26},
    {10, 38, 0},  {24, 38, 19}, {6, 25, 0},   {16, 25, 13}, {3, 13, 0},   {8, 13, 7},
    {0, 63, 0},   {32, 63, 32}, {0, 51, 0},   {26, 51, 26}, {0, 38, 0},   {19, 38, 19},
    {0, 25, 0},   {13, 25, 13}, {0, 13, 0},   {7, 13, 7},   {0, 63, 16},  {32, 63, 39},
    {0, 51, 13},  {26, 51, 32}, {0, 38, 10},  {19, 38, 24}, {0, 25, 6},   {13, 25, 16},
    {0, 13, 3},   {7, 13, 8},   {0, 63, 32},  {32, 63, 47}, {0, 51, 26},  {26, 51, 38},
    {0, 38, 19},  {19, 38, 29}, {0, 25, 13},  {13, 25, 19}, {0, 13, 7},   {7, 13, 10},
    {0, 63, 47},  {32, 63, 55}, {0, 51, 38},  {26, 51, 45}, {0, 38, 29},  {19, 38, 33},
    {0, 25, 19},  {13, 25, 22}, {0, 13, 10},  {7, 13, 11},  {0, 63, 63},  {32, 63, 63},
    {0, 51, 51},  {26, 51, 51}, {0, 38, 38},  {19, 38, 38}, {0, 25, 25},  {13, 25, 25},
    {0, 13, 13},  {7, 13, 13},  {0, 47, 63},  {32, 55, 63}, {0, 38, 51},  {26, 45, 51},
    {0, 29, 38},  {19, 33, 38}, {0, 19, 25},  {13, 22, 25}, {0, 10, 13},  {7, 11, 13},
    {0, 32, 63},  {32, 47, 63}, {0, 26, 51},  {26, 38, 51}, {0, 19, 38},  {19, 29, 38},
    {0, 13, 25},  {13, 19, 25}, {0, 7, 13},   {7, 10, 13},  {0, 16, 63},  {32, 39, 63},
    {0, 13, 51},  {26, 32, 51}, {0, 10, 38},  {19, 24, 38}, {0, 6, 25},   {13, 16, 25},
    {0, 3, 13},   {7, 8, 13},   {0, 0, 63},   {32, 32, 63}, {0, 0, 51},   {26, 26, 51},
    {0, 0, 38},   {19, 19, 38}, {0, 0, 25},   {13, 13, 25}, {0, 0, 13},   {7, 7, 13},
    {16, 0, 63},  {39, 32, 63}, {13, 0, 51},  {32, 26, 51}, {10, 0, 38},  {24, 19, 38},
    {6, 0, 25},   {16, 13, 25}, {3, 0, 13},   {8, 7, 13},   {32, 0, 63},  {47, 32, 63},
    {26, 0, 51},  {38, 26, 51}, {19, 0, 38},  {29, 19, 38}, {13, 0, 25},  {19, 13, 25},
    {7, 0, 13},   {10, 7, 13},  {47, 0, 63},  {55, 32, 63}, {38, 0, 51},  {45, 26, 51},
    {29, 0, 38},  {33, 19, 38}, {19, 0, 25},  {22, 13, 25}, {10, 0, 13},  {11, 7, 13},
    {63, 0, 63},  {63, 32, 63}, {51, 0, 51},  {51, 26, 51}, {38, 0, 38},  {38, 19, 38},
    {25, 0, 25},  {25, 13, 25}, {13, 0, 13},  {13, 7, 13},  {63, 0, 47},  {63, 32, 55},
    {51, 0, 38},  {51, 26, 45}, {38, 0, 29},  {38, 19, 33}, {25, 0, 19},  {25, 13, 22},
    {13, 0, 10},  {13, 7, 11},  {63, 0, 32},  {63, 32, 47}, {51, 0, 26},  {51, 26, 38},
    {38, 0, 19},  {38, 19, 29}, {25, 0, 13},  {25, 13, 19}, {13, 0, 7},   {13, 7, 10},
    {63, 0, 16},  {63, 32, 39}, {51, 0, 13},  {51, 26, 32}, {38, 0, 10},  {38, 19, 24},
    {25, 0, 6},   {25, 13, 16}, {13, 0, 3},   {13, 7, 8},   {18, 18, 18}, {27, 27, 27},
    {36, 36, 36}, {45, 45, 45}, {54, 54, 54}, {63, 63, 63},
};

namespace
{
// Worked out in double, then taken as float: the searches compare these float distances.
float Distance(float r1, float g1, float b1, float r2, float g2, float b2)
{
    // Widening the first operand makes the subtraction itself run in double. The measure is plain
    // Euclidean with equal weight for the three channels: from red (1, 0, 0) to black the
    // differences are 1, 0 and 0, and the distance is 1.
    const double dr = static_cast<double>(r1) - r2;
    const double dg = static_cast<double>(g1) - g2;
    const double db = static_cast<double>(b1) - b2;
    // A sum of squares is never negative, so fabs leaves the value as it is. After rounding to
    // float, two rows whose distances differ only beyond float precision count as a tie, which the
    // callers settle by keeping the lower index.
    return static_cast<float>(std::sqrt(std::fabs(dr * dr + dg * dg + db * db)));
}

// Linear search shared by tables whose rows have different types: nameOf extracts the name, so the
// loop needs to know nothing else about a row. The table must end with an empty name, since no
// length is passed in, and nameOf must not return null because the first character is read at
// once.
template <typename Row>
short FindName(const Row* table, const char* name, const char* (*nameOf)(const Row&))
{
    if (!name)
        return -1;
    // The end test comes before the comparison, so an empty name is never matched against the end
    // row and gives -1. Looking for "Metal" in TextureTable passes rows 0 to 2 and returns 3;
    // "metal" runs to the end, as strcmp distinguishes case.
    for (short i = 0; nameOf(table[i])[0] != '\0'; ++i)
        if (std::strcmp(nameOf(table[i]), name) == 0)
            return i;
    return -1;
}
} // namespace

// A null or unknown name gives -1, so check the result before using it as a subscript. "Black"
// gives 2, the third row.
short FindColorIndex(const char* name)
{
    // Row is spelled out because a lambda cannot take part in deducing the function-pointer
    // parameter; once the type is fixed, the captureless lambda converts to it.
    return FindName<NamedColor>(ColorTable, name, [](const NamedColor& row) { return row.name; });
}

short FindTextureIndex(const char* name)
{
    return FindName<const char*>(TextureTable, name, [](const char* const& row) { return row; });
}

// Exhaustive search over the named rows, seeded with row 0 so that there is an answer even for
// components outside 0..1. If a component is NaN, every comparison is false and the result stays
// 0. For (0, 0, 0.9) the search settles on Blue, index 3, at a distance of about 0.1.
short NearestColorIndex(float red, float green, float blue)
{
    const NamedColor& first = ColorTable[0];
    float best = Distance(red, green, blue, first.red, first.green, first.blue);
    short result = 0;
    // Starts at 1 since row 0 is already the best so far, and stops at the end marker, whose black
    // components would otherwise take part as a colour.
    for (short i = 1; ColorTable[i].name[0] != '\0'; ++i)
    {
        const NamedColor& row = ColorTable[i];
        const float d = Distance(red, green, blue, row.red, row.green, row.blue);
        // DarkSlateGray and DarkSlateGrey have equal components in rows 22 and 23, so the strict
        // comparison answers 22 for that colour; with <= it would become 23, and the stored index
        // would change.
        if (d < best) // ties keep the lower index
        {
            best = d;
            result = i;
        }
    }
    return result;
}

// A caller cannot tell an uncovered number from a real red by the result: 1, 10 and 300 all give
// (1, 0, 0).
C3dColor PaletteColor(int number)
{
    // Numbers the palette does not cover (no colour, BYLAYER, junk) read as red, the colour
    // every reader gives a group without one of its own.
    if (number < 0 || number > 255)
        return {1.0f, 0.0f, 0.0f};
    const unsigned char* entry = DxfPalette[number];
    // Dividing by 63.0 keeps the fraction that integer division would drop: entry 8 holds 21 in
    // each channel and becomes a grey of 0.333, entry 9 holds 42 and becomes 0.667, and 63 gives
    // exactly 1.
    return {static_cast<float>(entry[0] / 63.0), static_cast<float>(entry[1] / 63.0),
            static_cast<float>(entry[2] / 63.0)};
}

// Works like NearestColorIndex, but is bounded by a count since DxfPalette has no end marker.
// Going from number to colour and back need not return the same number: entry 255 is white, and
// searching for white gives 7.
short NearestPaletteIndex(float red, float green, float blue)
{
    C3dColor c = PaletteColor(0);
    float best = Distance(red, green, blue, c.red, c.green, c.blue);
    short result = 0;
    for (short i = 1; i < 64; ++i) // only the first 64 entries are searched
    {
        // PaletteColor puts the entry on the same 0..1 scale as the table colours; raw 0..63
        // components could not be compared with them.
        c = PaletteColor(i);
        const float d = Distance(red, green, blue, c.red, c.green, c.blue);
        // Entries 1 and 10 are both pure red; 10 is not strictly closer, so red gives 1.
        if (d < best)
        {
            best = d;
            result = i;
        }
    }
    return result;
}
