#pragma once

// What a user may set, inclusive: the dialogs and the converter check against the same bounds.
struct CValueRange
{
    float low, high;
};

inline constexpr CValueRange kExtrusionAmountRange{0.01f, 100.0f};
inline constexpr CValueRange kSmoothingAngleRange{0.0f, 180.0f};
inline constexpr CValueRange kOutputScaleRange{0.001f, 500.0f};
inline constexpr CValueRange kRotationRange{-360.0f, 360.0f}; // degrees, each axis
inline constexpr CValueRange kSkyTypeRange{0.0f, 3.0f};       // radio button positions
inline constexpr CValueRange kFloorTypeRange{0.0f, 6.0f};
inline constexpr CValueRange kNffSolidSegmentsRange{0.0f, 256.0f}; // 0 reads solids past

inline constexpr int kGroupNameMaxChars = 40; // a group's new name, in characters
