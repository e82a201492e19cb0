#include "model/Attributes.h"

#include <cmath>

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
    return static_cast<unsigned char>(std::lround(LinearToSrgb(c) * 255.0));
}
