/*
 * Encodes a drawn picture as PNG, either into memory or to a file or standard output. PngBytes and
 * SavePng both copy the picture into plain rows with PngRows, collect pointers to them and hand
 * these to EncodePng, which alone deals with libpng. The rows must outlive that call, because
 * libpng gets only the pointers. Failures travel back as text, and an empty string means success.
 */
#include "convert/PngPicture.h"

#include "document/SaveFile.h"
#include "wireframe/ImageSurface.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

namespace
{
// libpng reports through a longjmp; what it said is kept for the message.
struct CPngError
{
    std::string text;
};

// libpng requires that an error handler does not return. The text is stored in the caller's
// CPngError, outside the frames the jump leaves, and the 1 makes setjmp below answer nonzero.
void OnPngError(png_structp png, png_const_charp message)
{
    static_cast<CPngError*>(png_get_error_ptr(png))->text = message;
    png_longjmp(png, 1);
}

// Given to libpng so that its default handler does not print warnings to standard error.
void OnPngWarning(png_structp, png_const_charp) {}

// Rows as libpng wants them, made before the jump point so that no object with a destructor
// lives across it.
std::vector<std::vector<png_byte>> PngRows(const CImageSurface& picture, bool alpha)
{
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(picture.Height()));
    const size_t channels = alpha ? 4 : 3;
    for (int y = 0; y < picture.Height(); ++y)
    {
        std::vector<png_byte>& row = rows[static_cast<size_t>(y)];
        row.resize(static_cast<size_t>(picture.Width()) * channels);
        const std::uint8_t* from = picture.Row(y);
        // The surface holds 4 bytes a pixel. With alpha a row is copied whole; without it each
        // fourth byte is dropped: pixel 2 goes from bytes 8 to 10 to bytes 6 to 8.
        if (alpha)
            std::memcpy(row.data(), from, row.size());
        else
            for (int x = 0; x < picture.Width(); ++x)
                std::memcpy(&row[static_cast<size_t>(x) * 3], from + 4 * x, 3);
    }
    return rows;
}

// False with the error's text when libpng gave up.
bool EncodePng(std::FILE* out, png_bytep* rows, int width, int height, bool alpha, CPngError& error)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png)
    {
        error.text = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below comes back here. `png` and `info` are not changed after
    // setjmp, so their values still hold for the cleanup.
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        if (error.text.empty())
            error.text = "out of memory";
        return false;
    }
    png_init_io(png, out);
    // A wireframe is mostly background: the fastest level packs it nearly as well.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

std::string PngBytes(const CImageSurface& picture, bool alpha, std::string& bytes)
{
    std::vector<std::vector<png_byte>> rows = PngRows(picture, alpha);
    std::vector<png_bytep> pointers;
    for (std::vector<png_byte>& row : rows)
        pointers.push_back(row.data());
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (!out)
        return std::strerror(errno);
    CPngError error;
    const bool encoded =
        EncodePng(out, pointers.data(), picture.Width(), picture.Height(), alpha, error);
    // The stream sets `data` and `size` for good only when it is closed, so the bytes are taken
    // after this; on failure `bytes` keeps what it had.
    const bool closed = std::fclose(out) == 0;
    if (encoded && closed)
        bytes.assign(data, size);
    // open_memstream allocates the buffer with malloc and leaves it to the caller, also when
    // encoding failed.
    std::free(data);
    return !encoded ? error.text : closed ? "" : "out of memory";
}

std::string SavePng(const CImageSurface& picture, bool alpha, const std::string& path)
{
    std::vector<std::vector<png_byte>> rows = PngRows(picture, alpha);
    std::vector<png_bytep> pointers;
    for (std::vector<png_byte>& row : rows)
        pointers.push_back(row.data());
    CPngError error;
    if (path == "-")
    {
        if (!EncodePng(stdout, pointers.data(), picture.Width(), picture.Height(), alpha, error))
            return error.text;
        // Buffered bytes can still fail to go out, for instance on a full disk, so the flush
        // decides the result.
        return std::fflush(stdout) == 0 ? "" : std::strerror(errno);
    }
    CSaveFile file(path);
    std::FILE* out = file.Open();
    if (!out)
        return std::strerror(file.Error() ? file.Error() : EIO);
    // Returning here skips Commit, so a half-written picture is not put in place of `path`.
    if (!EncodePng(out, pointers.data(), picture.Width(), picture.Height(), alpha, error))
        return error.text;
    if (!file.Commit())
        return std::strerror(file.Error() ? file.Error() : EIO);
    return "";
}
