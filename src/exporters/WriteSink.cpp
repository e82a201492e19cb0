#include "exporters/WriteSink.h"

#include "exporters/WriteContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

void CWriteSink::Fail()
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = errno;
}

void CWriteSink::Print(const char* format, ...)
{
    if (m_failed)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(m_out, format, args);
    va_end(args);
    if (n < 0)
        Fail();
}

void CWriteSink::Text(const char* text)
{
    if (!m_failed && std::fputs(text, m_out) < 0)
        Fail();
}

void CWriteSink::Bytes(const char* data, std::size_t size)
{
    if (!m_failed && size > 0 && std::fwrite(data, 1, size, m_out) != size)
        Fail();
}

bool CWriteSink::Flush()
{
    // A small file sits in the stream's buffer until now, so a full disk often shows up here;
    // a failure while the buffer was emptied earlier is only in the error flag.
    if (m_failed)
        return false;
    errno = 0;
    if (std::fflush(m_out) != 0 || std::ferror(m_out))
        Fail();
    return Ok();
}

bool CWriteSink::Close()
{
    Flush();
    errno = 0;
    if (std::fclose(m_out) != 0)
        Fail();
    m_out = nullptr;
    return Ok();
}

int FinishWrite(CWriteContext& model, CWriteSink& out)
{
    long dropped = 0, ignored = 0;
    if (out.Ok() && out.Written() == 0)
        for (int g = 0; g < model.m_groups.GetSize(); ++g)
            if (const C3dGroup* group = model.m_groups.GetAt(g))
                (group->m_active ? dropped : ignored) += group->m_polygons.GetSize();
    if (dropped + ignored > 0)
    {
        // An empty file is no conversion: what the writer left out was too small to keep (two
        // corners the same in output units) or in a group the user ignored. A model without
        // polygons writes what its format has without them, as it always did.
        model.ErrorMessage("nothing to write: every polygon was dropped (%ld degenerate, %ld in "
                           "ignored groups)",
                           dropped, ignored);
        model.EndWait();
        return 0;
    }
    if (!out.Flush())
    {
        if (out.Error() != 0)
            model.m_errorReason = std::strerror(out.Error());
        model.ErrorMessage("Write Error: Out of Disk Space?");
        model.m_errorReason.clear();
        model.EndWait();
        return 0;
    }
    model.StatusMessage("File Saved");
    model.EndWait();
    return 1;
}

bool HoldsOtherBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return false;
    std::vector<unsigned char> there(bytes.size() + 1);
    const std::size_t size = std::fread(there.data(), 1, there.size(), file);
    std::fclose(file);
    return size != bytes.size() || !std::equal(bytes.begin(), bytes.end(), there.begin());
}
