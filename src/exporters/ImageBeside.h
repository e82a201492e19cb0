#pragma once

#include "exporters/WriteContext.h"
#include "model/Attributes.h"

#include <set>
#include <string>

// A name as one line of a file can hold it: each control character (a line end would start a
// line of its own) a "_".
std::string OnOneLine(std::string text);

// The name by which the file being written names an image of its model's: where the image's
// file is still there below the written file's folder, the path from there; else, where the
// image's bytes are held, a copy of them beside the written file under its own name
// (`fallback` where it has none) that no other file of the save in `taken` and no different
// file already there has, added to `taken`; else the path it was read with. `failed` where
// the copy cannot be made (reported). Control characters become "_", so that the name fits on
// one line.
std::string ImageNameBeside(CWriteContext& write, const C3dImage& image,
                            const std::string& fallback, std::set<std::string>& taken,
                            bool& failed);
