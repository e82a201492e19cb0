#pragma once

// The fixed colour, texture and DXF palette tables behind a group's indices.

struct NamedColor
{
    const char* name; // also a POV-Ray colour identifier of colors.inc
    float red, green, blue;
};

struct C3dColor
{
    float red, green, blue;
};

constexpr int kColorCount = 121;
constexpr int kTextureCount = 6;
constexpr short kGlassFinishTexture = 1; // the one texture POV-Ray output makes transparent

// Each table ends with a row whose name is empty.
extern const NamedColor ColorTable[kColorCount + 1];
extern const char* const TextureTable[kTextureCount + 1];
extern const unsigned char DxfPalette[256][3]; // red, green, blue in 0..63

// Index of the row with exactly this name (case-sensitive), or -1.
short FindColorIndex(const char* name);
short FindTextureIndex(const char* name);

// Nearest ColorTable row by float distance; ties keep the lower index. Never -1.
short NearestColorIndex(float red, float green, float blue);

// Palette entry scaled to 0..1; numbers outside 0..255 give red (1, 0, 0).
C3dColor PaletteColor(int number);

// Nearest of palette entries 0..63 (the higher entries are never returned).
short NearestPaletteIndex(float red, float green, float blue);
