#pragma once

// The image file a model names as its texture, found beside the model and read as bytes (never
// decoded: the writers pass them on).

#include <string>
#include <vector>

// Reads the file `name` (relative to `folder`, '/' or '\' between folders) into `bytes`. Where
// no file has that name exactly, one whose name differs only in case is taken (3DS files name
// textures in capitals that lie beside them in small letters), then one of its last part's
// name in `folder` itself (a path of the machine that made the file). An empty answer is success;
// otherwise it says why the file cannot be read ("no such file"), `bytes` left empty.
std::string ReadImageBeside(const std::string& folder, const std::string& name,
                            std::vector<unsigned char>& bytes);

// The one notice for a texture file that a model names and that cannot be read (`why`, as
// ReadImageBeside answers): `where` is the file and line naming it ("m.mtl line 3"), empty
// where the format has no lines.
std::string MissingTextureNotice(const std::string& name, const std::string& material,
                                 const std::string& why, const std::string& where = {});
