#include "document/SaveFile.h"

#include "exporters/WriteSink.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// The one place of the core that needs the system beyond standard C++: fsync, exclusive
// creation, the file's mode and early writeback.

namespace
{
namespace fs = std::filesystem;

// The file a path names after following its symbolic links; a link to a file not yet there
// names that file.
std::string FollowLinks(const std::string& path)
{
    fs::path target = path;
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops)
    {
        const fs::path link = fs::read_symlink(target, error);
        if (error)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}

// A new file beside the target, created for writing only by us; -1 with errno set.
int CreateTemporary(const std::string& target, std::string& name)
{
    const fs::path path = target;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    static std::atomic<unsigned> counter{0}; // saves may run on several threads
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        const unsigned long tag = static_cast<unsigned long>(tick) ^
                                  (static_cast<unsigned long>(getpid()) << 16) ^ ++counter;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%06lx.tmp", tag & 0xffffff);
        std::string leaf = ".";
        leaf += path.filename().string();
        leaf += suffix;
        name = (folder / leaf).string();
        // Mode 0666 under the umask, as a file made by fopen would have.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

constexpr long long kWritebackStep = 4ll << 20;

// As a file stream writes: all of it, or what went before a failure with errno set. Every few
// megabytes written are handed to the disk at once, so that the sync at the end waits only
// for the last of them instead of the whole file.
ssize_t WriteTemporary(void* cookie, const char* data, std::size_t size)
{
    CSaveFile::CTemporary& file = *static_cast<CSaveFile::CTemporary*>(cookie);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::write(file.fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    file.written += static_cast<long long>(done);
    if (done == size && file.written - file.queued >= kWritebackStep)
    {
        // Only a hint: a failure to write shows in the sync at the end.
        const int error = errno;
        ::sync_file_range(file.fd, file.queued, file.written - file.queued, SYNC_FILE_RANGE_WRITE);
        errno = error;
        file.queued = file.written;
    }
    return static_cast<ssize_t>(done);
}

int CloseTemporary(void* cookie)
{
    return ::close(static_cast<CSaveFile::CTemporary*>(cookie)->fd);
}

void SyncFolder(const std::string& file)
{
    const fs::path path = file;
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd); // the rename itself lasts; not every file system can sync a folder
        ::close(fd);
    }
}
} // namespace

std::FILE* CSaveFile::Open()
{
    // A write beyond the file-size limit then fails with EFBIG instead of ending the program,
    // so the temporary file is removed and the old file stays.
    std::signal(SIGXFSZ, SIG_IGN);
    m_error = 0;
    struct stat info;
    bool exists = ::stat(m_path.c_str(), &info) == 0;
    // Devices, pipes and the names of open descriptors cannot be replaced: write them as they are.
    const bool special = m_path.rfind("/dev/", 0) == 0 || m_path.rfind("/proc/", 0) == 0;
    if (special || (exists && !S_ISREG(info.st_mode)))
        return OpenDirectly(m_path);
    m_target = FollowLinks(m_path);
    exists = ::stat(m_target.c_str(), &info) == 0;
    const int fd = CreateTemporary(m_target, m_temp);
    if (fd < 0)
    {
        const int error = errno;
        m_temp.clear();
        // A folder we may not write into, holding a file we may: write that file in place.
        if (exists && (error == EACCES || error == EPERM) && ::access(m_target.c_str(), W_OK) == 0)
            return OpenDirectly(m_target);
        m_error = error;
        return nullptr;
    }
    if (exists)
        ::fchmod(fd, info.st_mode & 07777); // the new file keeps the old one's permissions
    m_file = {fd, 0, 0};
    m_out = ::fopencookie(&m_file, "w", {nullptr, WriteTemporary, nullptr, CloseTemporary});
    if (!m_out)
    {
        m_error = errno;
        ::close(fd);
        Cancel();
    }
    UseLargeBuffer();
    return m_out;
}

void CSaveFile::UseLargeBuffer()
{
    constexpr std::size_t kSize = std::size_t{1} << 18;
    if (!m_out)
        return;
    m_buffer.reset(new (std::nothrow) char[kSize]);
    if (m_buffer) // glibc takes the size only with a buffer of the caller's
        std::setvbuf(m_out, m_buffer.get(), _IOFBF, kSize);
}

std::FILE* CSaveFile::OpenDirectly(const std::string& path)
{
    m_out = std::fopen(path.c_str(), "w");
    if (!m_out)
        m_error = errno;
    UseLargeBuffer();
    return m_out;
}

bool CSaveFile::Commit()
{
    if (!m_out)
        return false;
    CWriteSink sink(m_out);
    bool ok = sink.Flush();
    if (ok && !m_temp.empty() && ::fsync(m_file.fd) != 0)
    {
        m_error = errno;
        ok = false;
    }
    ok = sink.Close() && ok;
    m_out = nullptr;
    if (!ok && m_error == 0)
        m_error = sink.Error();
    if (ok && !m_temp.empty())
    {
        if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
        {
            m_error = errno;
            ok = false;
        }
        else
        {
            m_temp.clear();
            SyncFolder(m_target);
        }
    }
    if (!ok)
        Cancel();
    return ok;
}

void CSaveFile::Cancel()
{
    if (m_out)
    {
        std::fclose(m_out);
        m_out = nullptr;
    }
    if (!m_temp.empty())
    {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}
