#pragma once

#include <string>

class CImageSurface;

// Writes the picture as an 8-bit PNG (with its alpha channel when `alpha`, else RGB) to
// `path` ("-" for standard output) through the atomic save; an empty string, or why not.
std::string SavePng(const CImageSurface& picture, bool alpha, const std::string& path);

// The picture as PNG bytes in `bytes`, as SavePng writes it; an empty string, or why not.
std::string PngBytes(const CImageSurface& picture, bool alpha, std::string& bytes);
