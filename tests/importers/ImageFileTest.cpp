#include "importers/ImageFile.h"

#include "TestSupport.h"

#include <filesystem>

// The texture a model names is found as its own programs would find it: by the name, by the
// name in another case, by its last part beside the model; otherwise it says why not.
TEST(ImageFile, TexturesAreFoundWhereTheirModelsProgramsPutThem)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.Path("maps/folder.png"));
    WriteFileBytes(dir.Path("maps/wood.png"), "\x89PNG\r\n\x1a\n wood");
    WriteFileBytes(dir.Path("test.png"), "\xFF\xD8\xFF test");
    WriteFileBytes(dir.Path("empty.png"), "");
    const struct
    {
        const char* name;
        const char* why;
        const char* mimeType;
    } kCases[] = {
        {"maps/wood.png", "", "image/png"},
        {"maps\\wood.png", "", "image/png"},
        {"TEST.PNG", "", "image/jpeg"},
        {"C:\\Models\\Test.png", "", "image/jpeg"},
        {"maps/folder.png", "a folder, not a file", ""},
        {"empty.png", "an empty file", ""},
        {"gone.png", "no such file", ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(ReadImageBeside(dir.Path(""), c.name, bytes), c.why);
        EXPECT_EQ(ImageMimeType(bytes), c.mimeType);
    }
}
