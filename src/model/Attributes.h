#pragma once

// What today's files hold beside positions: materials, and per polygon corner texture
// coordinates, normals and colours. The model keeps them in lists of its own (C3dModel's
// m_texCoords, m_cornerNormals, m_cornerColors, m_materials); a group names them per corner
// through side lists that stay empty where the file gave nothing, so that a model of positions
// alone costs what it did before. See C3dGroup and C3dModel for the calls.

#include <array>
#include <optional>
#include <string>
#include <vector>

// The kinds of data a polygon corner may carry.
enum class CCornerData : unsigned char
{
    texCoord, // C3dTexCoord in m_texCoords
    normal,   // C3dPoint in m_cornerNormals, as the file gave it (not made again)
    color     // C3dRgba in m_cornerColors, linear
};
constexpr int kCornerDataKinds = 3;

// Texture coordinates as OBJ, PLY and 3DS have them: u to the right, v up from the image's
// bottom left. glTF's v runs down from the top left: its reader stores 1 - v, its writer
// writes 1 - v.
struct C3dTexCoord
{
    float u = 0.0f, v = 0.0f;
    bool operator==(const C3dTexCoord&) const = default;
};

// A colour with alpha, each channel in linear light, 0 to 1 (glTF's COLOR_0 and factors).
// Formats that store sRGB (PLY bytes, OBJ vertex colours and Kd) convert on the way in and out.
struct C3dRgba
{
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    bool operator==(const C3dRgba&) const = default;
};

// One corner's references into the model's lists, for each of a polygon's up to four corners:
// 1-based, 0 where the corner has none.
struct CCornerRefs
{
    int at[4] = {0, 0, 0, 0};
};

// sRGB and linear light, channel by channel (the IEC 61966-2-1 curve), in double so that a
// value taken across and back rounds to the float it was.
double SrgbToLinear(double c);
double LinearToSrgb(double c);
// A byte of sRGB to linear light and back; the byte survives the round trip exactly.
float SrgbByteToLinear(unsigned char c);
unsigned char LinearToSrgbByte(float c);

// An image a material uses: named by a path (relative to the model file's folder, with '/'
// between folders, as the file named it) or held in the model (embedded in a GLB or a data
// URI), with the MIME type of its bytes ("image/png", "image/jpeg"). Both may be set: a path
// read and its bytes kept.
struct C3dImage
{
    std::string path;
    std::vector<unsigned char> bytes;
    std::string mimeType;
    bool Empty() const { return path.empty() && bytes.empty(); }
    bool operator==(const C3dImage&) const = default;
};

// The MIME type of an image's bytes by their signature: "image/png", "image/jpeg", or empty.
std::string ImageMimeType(const std::vector<unsigned char>& bytes);

enum class CAlphaMode : unsigned char
{
    opaque,
    mask,
    blend
};

// A material as glTF's metallic-roughness model has it, with what OBJ's .mtl adds. A field a
// file does not give stays unset (std::nullopt): nothing is invented, and each writer puts its
// own format's default there.
struct C3dMaterial
{
    std::string name;
    // Linear, exactly as read (double holds every float and glTF's numbers); alpha is opacity.
    double baseColor[4] = {1.0, 1.0, 1.0, 1.0};
    bool hasBaseColor = false; // the file gave a colour (else white, as glTF's default)
    C3dImage baseColorTexture;
    std::optional<double> metallic, roughness;
    std::optional<std::array<double, 3>> emissive; // linear
    CAlphaMode alphaMode = CAlphaMode::opaque;
    std::optional<double> alphaCutoff; // for mask
    bool doubleSided = false;
    // OBJ's .mtl beyond the base colour, sRGB as the file had them: Ka, Ks, Ns.
    std::optional<std::array<double, 3>> ambient, specular;
    std::optional<double> specularExponent;
};
