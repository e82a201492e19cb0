#pragma once

// The images of a glTF file. tinygltf would read every one while it loads the file (and a folder's
// name, an empty file or a broken data URI would sink the load); here they are set aside first,
// and only those a material's texture uses are taken, afterwards, as bytes that are never
// decoded: the writers pass them on. Built into mw_gltf beside the reader.

#include <string>
#include <tiny_gltf.h>
#include <vector>

// An image entry as the file gives it.
struct CGltfImageSource
{
    std::string name, uri, mimeType;
    int bufferView = -1;
};

// What a texture has of its image: its bytes with their type, and for one in a file of its own
// the file's name, relative to the model's folder (kept also where the file cannot be read).
struct CGltfImage
{
    std::string file;
    std::vector<unsigned char> bytes;
    std::string mimeType;
};

// Moves the file's images into `images` and leaves a placeholder of one byte in each entry, so
// that every index keeps its meaning. The JSON is parsed only where it mentions images. False,
// with the reason in `error`, only when the file cannot be put together again.
bool SetImagesAside(std::vector<unsigned char>& file, std::vector<CGltfImageSource>& images,
                    std::string& error);

// Takes one image. An empty answer is success; otherwise it says why the image cannot be had
// ("no such file"), and what is known of it (a missing file's name) is kept in `image`.
std::string TakeImage(const tinygltf::Model& gltf, const CGltfImageSource& source,
                      const std::string& folder, CGltfImage& image);
