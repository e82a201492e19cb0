/*
 * Converts colour channels between sRGB and linear light, clamping them to 0 to 1 first, and tells
 * PNG from JPEG by the leading bytes.
 */
#include "model/Attributes.h"

#include <cmath>
#include <cstring>

double SrgbToLinear(double c)
{
    const double v = c < 0 ? 0 : c > 1 ? 1 : c;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c)
{
    const double v = c < 0 ? 0 : c > 1 ? 1 : c;
    // The linear piece up to where SrgbToLinear's ends, so that the two invert each other.
    return v <= 0.04045 / 12.92 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

float SrgbByteToLinear(unsigned char c)
{
    return static_cast<float>(SrgbToLinear(c / 255.0));
}

unsigned char LinearToSrgbByte(float c)
{
    // LinearToSrgb clamps, so the product stays within 0 to 255 and fits the byte. Rounding
    // matters: 127.99 has to come back as 128, where a plain cast would give 127.
    return static_cast<unsigned char>(std::lround(LinearToSrgb(c) * 255.0));
}

std::string ImageMimeType(const std::vector<unsigned char>& bytes)
{
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0)
        return "image/png";
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "image/jpeg";
    return {};
}
