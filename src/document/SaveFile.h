#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Saves a file so that the old one stays whole until the new one is complete: the output goes
// to a temporary file in the target's folder, which is flushed, synced and renamed over the
// target only when all of it was written. A symbolic link is followed to the file it names,
// which keeps the link; a special file (a terminal, a pipe, /dev/full) is written directly.
class CSaveFile
{
public:
    explicit CSaveFile(std::string path) : m_path(std::move(path)) {}
    ~CSaveFile() { Cancel(); }
    CSaveFile(const CSaveFile&) = delete;
    CSaveFile& operator=(const CSaveFile&) = delete;

    // The stream to write into; null when it cannot be created (Error() tells why).
    std::FILE* Open();
    // Flushes, syncs, closes and puts the file in place; false (Error() tells why) leaves the
    // target as it was and no temporary file behind.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();

    int Error() const { return m_error; } // errno of the failure, 0 when none is known

    // What the temporary file's stream writes to.
    struct CTemporary
    {
        int fd = -1;
        long long written = 0; // bytes
        long long queued = 0;  // those already handed to the disk
    };

private:
    std::FILE* OpenDirectly(const std::string& path);

    std::string m_path;   // as given
    std::string m_target; // the file the path names, links followed
    std::string m_temp;   // empty when writing the target directly
    std::FILE* m_out = nullptr;
    // A model's text is tens of megabytes: written in pieces of 256 KiB, not of the file
    // system's block. The stream is closed before the buffer goes.
    std::unique_ptr<char[]> m_buffer;
    void UseLargeBuffer();
    CTemporary m_file; // the stream's own, so it lives as long as the stream
    int m_error = 0;
};
