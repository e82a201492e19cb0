#pragma once

#include "model/FormatIo.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Saves a file, and the files a writer writes beside it (a .gltf's .bin), as one commit: the old
// files stay whole until every new one is complete. Each file is written to a temporary file in
// its target's folder: one with no name where the file system allows it, else a hidden named one
// that an interrupt, a termination or a hang-up removes. Only once every file was written and
// synced are they put in place, side files first: a new file is linked at its name, one that
// replaces another gets a hidden name for the instant before its rename (no call links a file
// over an existing name, so that instant is the one moment a program killed by SIGKILL leaves
// a file behind); a failure on the way puts back every file already replaced. The hidden names
// say which process made them, and the first save to a folder removes those of processes that
// have ended. A symbolic link is followed to the file it names, which keeps the link; a special
// file (a terminal, a pipe, /dev/full) is written directly.
class CSaveFile : public WriteBeside
{
public:
    explicit CSaveFile(std::string path);
    ~CSaveFile() override;
    CSaveFile(const CSaveFile&) = delete;
    CSaveFile& operator=(const CSaveFile&) = delete;

    // The stream to write into; null when it cannot be created (Error() tells why).
    std::FILE* Open();
    // Whether other files can be saved with the target: not beside a device or a pipe.
    bool CanWriteBeside() const;
    // The stream of another file of the save, put in place with the target; null when it
    // cannot be created (errno, Error() and FailedName() tell why and which).
    std::FILE* OpenBeside(const std::string& path) override;
    // Flushes, syncs and closes every file and puts them all in place; false (Error() and
    // FailedName() tell why and which) leaves every target as it was and no temporary file.
    bool Commit();
    // Drops what was written; every target stays as it was.
    void Cancel();

    int Error() const { return m_error; } // errno of the failure, 0 when none is known
    // The file the failure concerns, as named to the save: the target or one beside it.
    const std::string& FailedName() const { return m_failedName; }
    // Whether the failure came once everything was written, when the files were put in place.
    bool FailedInPlacing() const { return m_failedInPlacing; }

    struct CFile;

private:
    bool Fail(const CFile& file, int error, bool placing = false);
    bool PutInPlace();

    std::string m_path;                          // as given
    std::vector<std::unique_ptr<CFile>> m_files; // the target first, then the side files
    int m_error = 0;
    std::string m_failedName;
    bool m_failedInPlacing = false;
};
