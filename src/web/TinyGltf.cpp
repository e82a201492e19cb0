// tinygltf's implementation for the web build, which has no shared library to link; the
// native programs link Debian's. Images stay undecoded: the reader skips them.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
