#pragma once

#include "model/C3dModel.h"

#include <string>

// The colour row and texture name behind a group's indices; an index outside its table reads
// as the table's first row rather than past its end.
inline const NamedColor& GroupColor(const C3dGroup& group)
{
    const int i = group.m_colorIndex;
    return ColorTable[i >= 0 && i < kColorCount ? i : 0];
}

inline const char* GroupTexture(const C3dGroup& group)
{
    const int i = group.m_textureIndex;
    return TextureTable[i >= 0 && i < kTextureCount ? i : 0];
}

// A group name as a POV-Ray identifier tail or comment text: the scene language is executed by
// the renderer, so every byte that is not an ASCII letter, digit or '_' becomes '_'. The length
// stays that of the stored name.
inline std::string PovSafeName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe)
    {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!keep)
            c = '_';
    }
    return safe;
}
