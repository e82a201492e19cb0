#pragma once

#include "importers/ReadContext.h"
#include "model/C3dModel.h"

#include <cstdio>
#include <string>
#include <vector>

// The rest of a stream in memory, read in pieces so that what is held never exceeds what the
// stream gave; false on a read error.
bool ReadWholeStream(std::FILE* in, std::vector<unsigned char>& bytes);

// The rest of a stream's bytes, held for one read: mapped where the stream is a regular file
// (nothing copied; the page cache serves them), read into memory otherwise (a pipe).
class CWholeFile
{
public:
    CWholeFile() = default;
    CWholeFile(const CWholeFile&) = delete;
    CWholeFile& operator=(const CWholeFile&) = delete;
    ~CWholeFile();

    // False on a read error.
    bool Read(std::FILE* in);
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void* m_map = nullptr;
    std::size_t m_mapSize = 0;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::vector<unsigned char> m_bytes;
};

// A file's name without folder and last extension, for the one group of a format that names
// none; "model" when nothing is left.
std::string NameFromPath(const char* path);

// A name with its control characters (line ends, tabs) as "_": every writer puts a group's name
// on a line of its own, where a line end in it would start a line of the file's own.
std::string WithoutControls(std::string name);

// A read of a format held whole in memory: the model emptied, the stream read, parse given the
// bytes, and the read finished as every reader finishes it.
template <class Parse> int ReadWholeModel(CReadContext& model, std::FILE* in, Parse parse)
{
    model.BeginWait();
    model.Clear(true);
    std::vector<unsigned char> bytes;
    if (!ReadWholeStream(in, bytes))
        model.ErrorMessage("read error");
    else
        parse(bytes);
    model.ReleaseVertexHash();
    model.FinishRead();
    return 1;
}

// ReadWholeModel for a parse that takes the bytes where they lie (mapped where it can be).
template <class Parse> int ReadMappedModel(CReadContext& model, std::FILE* in, Parse parse)
{
    model.BeginWait();
    model.Clear(true);
    {
        CWholeFile file;
        if (!file.Read(in))
            model.ErrorMessage("read error");
        else
            parse(file.Data(), file.Size());
    }
    model.ReleaseVertexHash();
    model.FinishRead();
    return 1;
}
