#include "document/SaveFile.h"

#include "exporters/WriteSink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// The one place of the core that needs the system beyond standard C++: files without a name,
// links, fsync, the file's mode, early writeback and the signals that end a program.

namespace
{
namespace fs = std::filesystem;

// The named temporary files of this process, for the handler of the signals that end it: a
// fixed table it reads without a lock or an allocation. A slot is claimed (free to filling),
// named, then held; the handler takes a held slot (held to removing) before it reads the name,
// so a save never rewrites a name the handler is reading.
enum : int
{
    kFree,
    kFilling,
    kHeld,
    kRemoving
};
struct CSlot
{
    std::atomic<int> state{kFree};
    char name[4096];
};
CSlot g_slots[128];

extern "C" void RemoveTemporaries(int signal)
{
    for (CSlot& slot : g_slots)
    {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoving))
            ::unlink(slot.name);
    }
    // The default action is back (SA_RESETHAND): the signal ends the program as it would have.
    ::raise(signal);
}

// Interrupt, termination and hang-up remove the named temporary files before the program ends,
// unless the program handles or ignores the signal itself.
void HandleEndingSignals()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                       {
                           struct sigaction old;
                           if (::sigaction(signal, nullptr, &old) != 0 ||
                               (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                               continue;
                           struct sigaction action = {};
                           action.sa_handler = RemoveTemporaries;
                           sigemptyset(&action.sa_mask);
                           action.sa_flags = SA_RESETHAND;
                           ::sigaction(signal, &action, nullptr);
                       }
                   });
}

// -1 when the table is full or the name too long: the file is then left to the save alone.
int Hold(const std::string& name)
{
    if (name.size() >= sizeof g_slots[0].name)
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i)
    {
        int free = kFree;
        if (g_slots[i].state.compare_exchange_strong(free, kFilling))
        {
            std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
            g_slots[i].state.store(kHeld);
            return i;
        }
    }
    return -1;
}

void Release(int& slot)
{
    if (slot < 0)
        return;
    int held = kHeld;
    // Being removed only when the program is ending: the slot is then left as it is.
    g_slots[slot].state.compare_exchange_strong(held, kFree);
    slot = -1;
}

std::string FolderOf(const std::string& file)
{
    const fs::path path = file;
    return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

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

// Who made a temporary file, written into its name: this process (its id and the moment it
// started, so a later process given the same id is not taken for it) on this machine since
// its boot, in this pid namespace; and a check over all of it and the name, so that only a file
// this program named can match. Empty identity where /proc does not tell.
struct CMaker
{
    long pid = 0;
    unsigned long long start = 0; // clock ticks from the boot
};

// When a process started, read from its /proc entry; false with errno ENOENT or ESRCH when
// there is no such process, another errno when it cannot be told.
bool StartOf(long pid, unsigned long long& start)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char text[1024];
    errno = 0;
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    text[size] = '\0';
    // The command name in parentheses may hold anything: the fields follow its last ')'; the
    // start time is the 22nd field, the 20th after the name.
    const char* at = std::strrchr(text, ')');
    for (int field = 0; at && field < 20; ++field)
        at = std::strchr(at + 1, ' ');
    if (at && std::sscanf(at, " %llu", &start) == 1)
        return true;
    errno = readError == ESRCH ? ESRCH : EIO; // a process that ended while it was read
    return false;
}

// Whether the process that made a file has certainly ended: no entry for it, or one of a later
// process given the same id. What cannot be told (no more files to open, say) counts as running.
bool HasEnded(const CMaker& maker)
{
    unsigned long long start = 0;
    if (StartOf(maker.pid, start))
        return start != maker.start;
    return errno == ENOENT || errno == ESRCH;
}

// The machine's boot and this process's pid namespace, which a process id is unique within.
const std::string& Machine()
{
    static const std::string machine = []
    {
        std::string text;
        if (std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "re"))
        {
            char boot[64] = {};
            if (std::fgets(boot, sizeof boot, file))
                text = boot;
            std::fclose(file);
        }
        char space[64];
        const ssize_t n = ::readlink("/proc/self/ns/pid", space, sizeof space);
        if (text.empty() || n <= 0)
            return std::string();
        return text + std::string(space, static_cast<std::size_t>(n));
    }();
    return machine;
}

const CMaker& Self()
{
    static const CMaker self = []
    {
        CMaker maker;
        if (!Machine().empty() && StartOf(::getpid(), maker.start))
            maker.pid = ::getpid();
        return maker;
    }();
    return self;
}

unsigned Check(const std::string& leaf, const CMaker& maker, unsigned nonce)
{
    char text[96];
    std::snprintf(text, sizeof text, "|%ld|%llu|%06x|", maker.pid, maker.start, nonce);
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const std::string& part : {Machine(), std::string(text), leaf})
        for (const unsigned char c : part)
            hash = (hash ^ c) * 1099511628211ull;
    return static_cast<unsigned>(hash ^ (hash >> 32));
}

// ".mwPID-START-NONCE-CHECK.tmp", all but the id in hex.
std::string Suffix(const std::string& leaf, const CMaker& maker, unsigned nonce)
{
    char suffix[80];
    std::snprintf(suffix, sizeof suffix, ".mw%ld-%llx-%06x-%08x.tmp", maker.pid, maker.start, nonce,
                  Check(leaf, maker, nonce));
    return suffix;
}

// A hidden name beside the target that is likely free: ".TARGET" (cut to leave room) and the
// suffix naming its maker.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0}; // saves may run on several threads
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned nonce = (static_cast<unsigned>(tick) ^ ++counter * 2654435761u) & 0xffffff;
    std::string leaf = ".";
    leaf += fs::path(target).filename().string();
    leaf.resize(std::min<std::size_t>(leaf.size(), 160));
    return (fs::path(FolderOf(target)) / (leaf + Suffix(leaf, Self(), nonce))).string();
}

// Whether a folder's entry is a temporary file of a save of this program on this machine whose
// process has ended: a name that matches ours to the byte and its check, a regular file of a
// single name owned by this user, made by a process of this boot and pid namespace that no
// longer runs. Anything else, a user's file above all, is never taken for one.
bool IsLeftByEndedSave(int folder, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (name[0] != '.' || length < 24 || std::strcmp(name + length - 4, ".tmp") != 0)
        return false;
    const char* tag = nullptr;
    for (const char* at = std::strstr(name + 1, ".mw"); at; at = std::strstr(at + 1, ".mw"))
        tag = at;
    if (!tag || tag == name + 1)
        return false;
    CMaker maker;
    unsigned nonce = 0, check = 0;
    if (std::sscanf(tag, ".mw%ld-%llx-%6x-%8x.tmp", &maker.pid, &maker.start, &nonce, &check) !=
            4 ||
        maker.pid <= 0)
        return false;
    const std::string leaf(name, static_cast<std::size_t>(tag - name));
    if (Suffix(leaf, maker, nonce) != tag || Check(leaf, maker, nonce) != check)
        return false;
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 1 || info.st_uid != ::geteuid())
        return false;
    return maker.pid != Self().pid && HasEnded(maker);
}

// Removes what saves killed between giving a file its hidden name and renaming it left in a
// folder (no program can act on SIGKILL); once per folder and process, before the first save
// there.
void SweepOnce(const std::string& folder)
{
    if (Self().pid == 0)
        return;
    static std::mutex lock;
    static std::vector<std::string> swept;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (std::find(swept.begin(), swept.end(), folder) != swept.end())
            return;
        swept.push_back(folder);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* entries = ::fdopendir(fd);
    if (!entries)
    {
        ::close(fd);
        return;
    }
    std::vector<std::string> ended;
    while (const dirent* entry = ::readdir(entries))
        if (IsLeftByEndedSave(fd, entry->d_name))
            ended.push_back(entry->d_name);
    for (const std::string& name : ended)
        ::unlinkat(fd, name.c_str(), 0);
    ::closedir(entries);
}

// A file without a name can be given one only through /proc.
bool AnonymousFilesCanBeLinked()
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

// What a temporary file's stream writes to.
struct CTemporary
{
    int fd = -1;
    long long written = 0; // bytes
    long long queued = 0;  // those already handed to the disk
};

constexpr long long kWritebackStep = 4ll << 20;

// As a file stream writes: all of it, or what went before a failure with errno set. Every few
// megabytes written are handed to the disk at once, so that the sync at the end waits only
// for the last of them instead of the whole file.
ssize_t WriteTemporary(void* cookie, const char* data, std::size_t size)
{
    CTemporary& file = *static_cast<CTemporary*>(cookie);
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
    return ::close(static_cast<CTemporary*>(cookie)->fd);
}

// 0, or the errno of a failed sync; a file system that cannot sync a folder is no failure.
int SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}
} // namespace

struct CSaveFile::CFile
{
    std::string name;     // as named to the save
    std::string target;   // the file the name names, links followed
    bool direct = false;  // written in place: no temporary file
    bool special = false; // a device or a pipe, which has no folder to write files beside it
    bool anonymous = false;
    std::string temp; // the temporary file's name; empty while it has none
    int slot = -1;    // the temporary's place in the signal handler's table
    mode_t mode = 0666;
    // The old file, held open once everything is written: a failure while the files are put in
    // place copies it back, and its space is freed only when its name is long gone.
    int previous = -1;
    bool replaces = false; // there is a file at the target to replace
    bool placed = false;
    std::FILE* out = nullptr;
    CTemporary stream; // the stream's own, so it lives as long as the stream
    // A model's text is tens of megabytes: written in pieces of 256 KiB, not of the file
    // system's block. The stream is closed before the buffer goes.
    std::unique_ptr<char[]> buffer;
    std::unique_ptr<CWriteSink> sink;

    ~CFile() { Drop(); }

    // Errno set when the file cannot be made.
    bool Open();
    bool OpenDirectly(const std::string& path);
    int CreateTemporary();
    void UseLargeBuffer();
    // Holds the old file open, if there is one.
    bool Prepare();
    bool NameTemporary();
    // The new file takes the target's name; errno set when it cannot.
    bool Place();
    // A placed file gives the target back: the old file's bytes, or no file where there was none.
    void PutBack();
    // Closes the stream and the old file and removes the temporary file.
    void Drop();
};

bool CSaveFile::CFile::Open()
{
    struct stat info;
    const bool exists = ::stat(name.c_str(), &info) == 0;
    // Devices, pipes and the names of open descriptors cannot be replaced: write them as they are.
    special = name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0;
    special = special || (exists && !S_ISREG(info.st_mode));
    if (special)
        return OpenDirectly(name);
    target = FollowLinks(name);
    SweepOnce(FolderOf(target));
    const bool existed = ::stat(target.c_str(), &info) == 0;
    const int fd = CreateTemporary();
    if (fd < 0)
    {
        const int error = errno;
        // A folder we may not write into, holding a file we may: write that file in place.
        if (existed && (error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return OpenDirectly(target);
        errno = error;
        return false;
    }
    if (existed)
    {
        mode = info.st_mode;
        ::fchmod(fd, mode & 07777); // the new file keeps the old one's permissions
    }
    stream = {fd, 0, 0};
    out = ::fopencookie(&stream, "w", {nullptr, WriteTemporary, nullptr, CloseTemporary});
    if (!out)
    {
        const int error = errno;
        ::close(fd);
        Drop();
        errno = error;
        return false;
    }
    UseLargeBuffer();
    return true;
}

int CSaveFile::CFile::CreateTemporary()
{
    const std::string folder = FolderOf(target);
    if (AnonymousFilesCanBeLinked())
    {
        // Mode 0666 under the umask, as a file made by fopen would have. A file system without
        // such files, or an old kernel, refuses: a named one is made instead.
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            anonymous = true;
            return fd;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = TemporaryName(target);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temp = candidate;
            slot = Hold(temp);
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool CSaveFile::CFile::NameTemporary()
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", stream.fd);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = TemporaryName(target);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            temp = candidate;
            slot = Hold(temp);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool CSaveFile::CFile::Prepare()
{
    struct stat info;
    replaces = ::lstat(target.c_str(), &info) == 0;
    if (replaces)
        previous = ::open(target.c_str(), O_RDONLY | O_CLOEXEC); // -1: cannot be put back
    return true;
}

bool CSaveFile::CFile::Place()
{
    if (anonymous)
    {
        // A new file is linked at its name at once: there is never a name to leave behind. One
        // to replace cannot be linked over: the file gets a hidden name just before the rename.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", stream.fd);
        if (!replaces && ::linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return placed = true;
        if ((!replaces && errno != EEXIST) || !NameTemporary())
            return false;
        replaces = true;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return false;
    temp.clear(); // the name is the target's now
    Release(slot);
    return placed = true;
}

// The old file's bytes go back through a temporary file of their own, so the target is always
// one whole file or the other.
void CSaveFile::CFile::PutBack()
{
    if (!placed)
        return;
    placed = false;
    if (!replaces)
    {
        ::unlink(target.c_str());
        return;
    }
    if (previous < 0)
        return; // an old file we could not read stays replaced
    const std::string copy = TemporaryName(target);
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    int copySlot = Hold(copy);
    bool ok = true;
    char block[1 << 16];
    for (off_t at = 0;;)
    {
        const ssize_t n = ::pread(previous, block, sizeof block, at);
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;)
        {
            const ssize_t w = ::write(fd, block + done, static_cast<std::size_t>(n - done));
            ok = w > 0;
            done += ok ? w : 0;
        }
        at += n;
        if (!ok)
            break;
    }
    ok = ok && ::fchmod(fd, mode & 07777) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(copy.c_str(), target.c_str()) != 0)
        ::unlink(copy.c_str());
    Release(copySlot);
}

bool CSaveFile::CFile::OpenDirectly(const std::string& path)
{
    direct = true;
    out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    UseLargeBuffer();
    return true;
}

void CSaveFile::CFile::UseLargeBuffer()
{
#ifdef MESHWRIGHT_FILES_IN_MEMORY
    // The page's files are in memory, which copies a file whole each time it grows: a buffer as
    // large as most models' files makes their save one write.
    constexpr std::size_t kSize = std::size_t{64} << 20;
#else
    constexpr std::size_t kSize = std::size_t{1} << 18;
#endif
    buffer.reset(new (std::nothrow) char[kSize]);
    if (buffer) // glibc takes the size only with a buffer of the caller's
        std::setvbuf(out, buffer.get(), _IOFBF, kSize);
}

void CSaveFile::CFile::Drop()
{
    if (out)
    {
        std::fclose(out);
        out = nullptr;
    }
    if (previous >= 0)
    {
        ::close(previous);
        previous = -1;
    }
    if (!temp.empty())
    {
        ::unlink(temp.c_str());
        temp.clear();
    }
    Release(slot);
}

CSaveFile::CSaveFile(std::string path) : m_path(std::move(path)) {}

CSaveFile::~CSaveFile()
{
    Cancel();
}

std::FILE* CSaveFile::Open()
{
    Cancel();
    m_error = 0;
    m_failedName.clear();
    m_failedInPlacing = false;
    // A write beyond the file-size limit then fails with EFBIG instead of ending the program,
    // so the temporary file is removed and the old file stays.
    std::signal(SIGXFSZ, SIG_IGN);
    HandleEndingSignals();
    auto file = std::make_unique<CFile>();
    file->name = m_path;
    if (!file->Open())
    {
        m_error = errno;
        m_failedName = m_path;
        return nullptr;
    }
    file->sink = std::make_unique<CWriteSink>(file->out);
    m_files.push_back(std::move(file));
    return m_files.front()->out;
}

bool CSaveFile::CanWriteBeside() const
{
    return !m_files.empty() && !m_files.front()->special;
}

std::FILE* CSaveFile::OpenBeside(const std::string& path)
{
    const auto same = [&](const std::string& name)
    { return fs::path(name).lexically_normal() == fs::path(path).lexically_normal(); };
    if (!CanWriteBeside() || path.empty())
    {
        errno = EINVAL;
        return nullptr;
    }
    for (const auto& file : m_files)
        if (same(file->name))
        {
            errno = EEXIST; // one file saved twice: the second would replace the first
            return nullptr;
        }
    auto file = std::make_unique<CFile>();
    file->name = path;
    if (!file->Open())
    {
        // The save goes on until the writer ends it: its stream is still being written.
        m_error = errno;
        m_failedName = file->name;
        errno = m_error;
        return nullptr;
    }
    file->sink = std::make_unique<CWriteSink>(file->out);
    m_files.push_back(std::move(file));
    return m_files.back()->out;
}

bool CSaveFile::Fail(const CFile& file, int error, bool placing)
{
    m_error = error;
    m_failedInPlacing = placing;
    m_failedName = file.name;
    Cancel();
    errno = error;
    return false;
}

bool CSaveFile::Commit()
{
    if (m_files.empty())
        return false;
    // Every byte on the disk before any name changes: a failure here touches no target.
    for (const auto& file : m_files)
    {
        if (!file->sink->Flush())
            return Fail(*file, file->sink->Error());
        if (!file->direct && ::fsync(file->stream.fd) != 0)
            return Fail(*file, errno);
    }
    for (const auto& file : m_files)
        if (!file->direct && !file->Prepare())
            return Fail(*file, errno, true);
    if (!PutInPlace())
        return false;
    for (const auto& file : m_files)
    {
        const bool closed = file->sink->Close();
        file->out = nullptr;
        if (!closed)
        {
            for (auto at = m_files.rbegin(); at != m_files.rend(); ++at)
                (*at)->PutBack();
            return Fail(*file, file->sink->Error());
        }
    }
    m_files.clear();
    return true;
}

// Side files first, the target last, each renamed (or, new, linked) in one step right after
// the other, so that a reader, or a program killed on the way, meets the old set or the new one
// but for that instant; a failure puts back every file already placed.
bool CSaveFile::PutInPlace()
{
    std::vector<CFile*> order;
    for (std::size_t i = 1; i < m_files.size(); ++i)
        order.push_back(m_files[i].get());
    order.push_back(m_files.front().get());
    auto putBack = [&]
    {
        for (auto at = order.rbegin(); at != order.rend(); ++at)
            (*at)->PutBack();
    };
    for (CFile* file : order)
        if (!file->direct && !file->Place())
        {
            const int error = errno;
            putBack();
            return Fail(*file, error, true);
        }
    std::vector<std::string> synced;
    for (const auto& file : m_files) // the target's folder first, the one a failure names
    {
        const std::string folder = FolderOf(file->target);
        if (file->direct || std::find(synced.begin(), synced.end(), folder) != synced.end())
            continue;
        synced.push_back(folder);
        if (const int error = SyncFolder(folder))
        {
            putBack();
            return Fail(*file, error, true);
        }
    }
    return true;
}

void CSaveFile::Cancel()
{
    m_files.clear();
}
