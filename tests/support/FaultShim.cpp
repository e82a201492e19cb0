// Preloaded into a program by the tests, it makes one call of the save path fail:
//   MW_FAULT=KIND[:N]     the Nth call (the first without N) of a kind fails:
//                         write (a regular file's, ENOSPC), fsync (a regular file's, EIO),
//                         dirsync (a folder's fsync, EIO), link (linkat, EIO),
//                         rename (rename, renameat, renameat2, EIO)
//   MW_KILL=KIND[:N]      the Nth call of a kind ends the program by SIGKILL instead, as a kill
//                         at that very moment would
//   MW_NO_TMPFILE=1       opening a file without a name is refused, as some file systems do
//   MW_SLOW_WRITE_MS=MS   every write to a regular file waits that long first
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{
std::atomic<long> g_calls{0};

std::atomic<long> g_killCalls{0};

// Whether this call of `kind` is the one the setting names.
bool Named(const char* setting, const char* kind, std::atomic<long>& calls)
{
    const char* fault = std::getenv(setting);
    const std::size_t length = std::strlen(kind);
    if (!fault || std::strncmp(fault, kind, length) != 0 ||
        (fault[length] != '\0' && fault[length] != ':'))
        return false;
    const long nth = fault[length] == ':' ? std::atol(fault + length + 1) : 1;
    return ++calls == nth;
}

// Whether this call of `kind` is the one to fail; the one to die at never returns.
bool Fails(const char* kind)
{
    if (Named("MW_KILL", kind, g_killCalls))
        ::kill(::getpid(), SIGKILL);
    return Named("MW_FAULT", kind, g_calls);
}

bool IsRegular(int fd)
{
    struct stat info;
    return fd > 2 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

template <typename F> F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int Refuse(int error)
{
    errno = error;
    return -1;
}

bool RefusesTmpfile(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE && std::getenv("MW_NO_TMPFILE");
}

int ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}
} // namespace

extern "C"
{
    ssize_t write(int fd, const void* data, size_t size)
    {
        static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
        if (IsRegular(fd))
        {
            if (const char* slow = std::getenv("MW_SLOW_WRITE_MS"))
            {
                const long ms = std::atol(slow);
                const timespec wait = {ms / 1000, (ms % 1000) * 1000000};
                ::nanosleep(&wait, nullptr);
            }
            if (Fails("write"))
                return Refuse(ENOSPC);
        }
        return next(fd, data, size);
    }

    int fsync(int fd)
    {
        static const auto next = Next<int (*)(int)>("fsync");
        if (Fails(IsFolder(fd) ? "dirsync" : "fsync"))
            return Refuse(EIO);
        return next(fd);
    }

    int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
    {
        static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
        if (Fails("link"))
            return Refuse(EIO);
        return next(fromDir, from, toDir, to, flags);
    }

    int rename(const char* from, const char* to)
    {
        static const auto next = Next<int (*)(const char*, const char*)>("rename");
        if (Fails("rename"))
            return Refuse(EIO);
        return next(from, to);
    }

    int renameat(int fromDir, const char* from, int toDir, const char* to)
    {
        static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
        if (Fails("rename"))
            return Refuse(EIO);
        return next(fromDir, from, toDir, to);
    }

    int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
    {
        static const auto next =
            Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
        if (Fails("rename"))
            return Refuse(EIO);
        return next(fromDir, from, toDir, to, flags);
    }

    int open(const char* path, int flags, ...)
    {
        static const auto next = Next<int (*)(const char*, int, ...)>("open");
        va_list args;
        va_start(args, flags);
        const int mode = ModeOf(flags, args);
        va_end(args);
        if (RefusesTmpfile(flags))
            return Refuse(EOPNOTSUPP);
        return next(path, flags, mode);
    }

    int open64(const char* path, int flags, ...)
    {
        static const auto next = Next<int (*)(const char*, int, ...)>("open64");
        va_list args;
        va_start(args, flags);
        const int mode = ModeOf(flags, args);
        va_end(args);
        if (RefusesTmpfile(flags))
            return Refuse(EOPNOTSUPP);
        return next(path, flags, mode);
    }

    int openat(int dir, const char* path, int flags, ...)
    {
        static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
        va_list args;
        va_start(args, flags);
        const int mode = ModeOf(flags, args);
        va_end(args);
        if (RefusesTmpfile(flags))
            return Refuse(EOPNOTSUPP);
        return next(dir, path, flags, mode);
    }
}
