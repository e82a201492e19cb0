/*
 * Converts many files in one run: PlanBatch turns the names into a list of jobs, and RunBatch
 * shares that list among threads. The whole plan is checked before the first job starts, so
 * nothing has been written when a usage error ends the run. The threads draw jobs from one atomic
 * counter and print under one mutex. Each conversion's messages are first collected in a list of
 * its own, so the lines of different files do not mix.
 */
#include "convert/ConvertRun.h"
#include "document/ModelFile.h"
#include "formats/Formats.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The path the checks compare: absolute and without "." or "..".
std::string Normal(const fs::path& path)
{
    // With an error code absolute() does not throw on failure; the path is then compared as it was
    // given.
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return (error ? path : full).lexically_normal().string();
}

// Every INPUT as DIR/<stem>.<format>; 0, or the usage error that stops the run before it starts.
int PlanBatch(const CConvertOptions& o, std::vector<CConversionJob>& jobs)
{
    const CWriterRow* writer = FindWriterByName(o.to.c_str());
    if (o.draco >= 0 && o.to != "gltf" && o.to != "glb")
        return UsageError("--draco goes with glTF or GLB output, not %s", o.to.c_str());
    std::map<std::string, std::string> inputs, outputs; // normal path to the name as given
    for (const std::string& input : o.names)
        inputs.emplace(Normal(input), input);
    for (const std::string& input : o.names)
    {
        if (input == "-")
            return UsageError("-: standard input has no name to write beside; convert it "
                              "with INPUT OUTPUT");
        CConversionJob job;
        job.input = input;
        job.writer = writer;
        job.reader = o.from.empty() ? FindReader(input.c_str()) : FindReaderByName(o.from.c_str());
        if (!job.reader)
            return UsageError("%s: Unsupported file type of %s", input.c_str(),
                              input.size() >= 3 ? input.substr(input.size() - 3).c_str()
                                                : input.c_str());
        // The parent of a bare name is empty, and an empty folder joined with the stem is the stem
        // alone: part.obj with --to stl gives part.stl in the current folder.
        const fs::path dir =
            o.outputDir.empty() ? fs::path(input).parent_path() : fs::path(o.outputDir);
        job.output = (dir / fs::path(input).stem()).string() + "." + o.to;
        const std::string normal = Normal(job.output);
        std::error_code error;
        if (const auto same = inputs.find(normal); same != inputs.end())
            return UsageError("%s: would be written over the input %s; inputs are never "
                              "overwritten",
                              job.output.c_str(), same->second.c_str());
        // Two different paths can still be one file, through a link for instance, which the text
        // comparison above misses. equivalent() asks the file system, and returns false where the
        // output does not exist yet.
        for (const auto& [path, name] : inputs)
            if (fs::equivalent(path, normal, error))
                return UsageError("%s: would be written over the input %s; inputs are never "
                                  "overwritten",
                                  job.output.c_str(), name.c_str());
        // With --to ply, part.obj and part.stl in one folder meet here, and so does one input
        // named twice.
        if (const auto [at, added] = outputs.emplace(normal, input); !added)
            return UsageError("%s and %s would both be written to %s", at->second.c_str(),
                              input.c_str(), job.output.c_str());
        jobs.push_back(job);
    }
    return 0;
}
} // namespace

int RunBatch(const CConvertOptions& o)
{
    std::vector<CConversionJob> jobs;
    if (const int status = PlanBatch(o, jobs))
        return status;
    const unsigned cores = std::thread::hardware_concurrency();
    // There are no more workers than jobs. hardware_concurrency() may answer 0 when it cannot
    // tell, which counts as one core.
    const std::size_t workers =
        std::min<std::size_t>(jobs.size(), o.jobs > 0 ? o.jobs : (cores ? cores : 1));

    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    std::mutex output; // one file's lines stay together
    auto work = [&]
    {
        // Each increment hands out a different index, so no job is converted twice; a thread ends
        // when it draws an index past the last job.
        for (std::size_t i; (i = next++) < jobs.size();)
        {
            CMessageLines lines;
            const int status = RunConversion(o, jobs[i], &lines);
            // Taken after the conversion, so the threads wait for one another just to print, and
            // released at the end of each round.
            const std::lock_guard lock(output);
            // A note names the file it is about: the input while it is read, the output
            // while that is written.
            for (std::size_t n = 0; n < lines.infos.size(); ++n)
            {
                const std::string& file = n < lines.infoFiles.size() && !lines.infoFiles[n].empty()
                                              ? lines.infoFiles[n]
                                              : jobs[i].input;
                std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(),
                             lines.infos[n].c_str());
            }
            if (status != 0)
            {
                // One line per failure: the first error, which names the file and line.
                ++failed;
                if (lines.errors.empty())
                    std::fprintf(stderr, "%s: %s: not converted\n", kProgram,
                                 jobs[i].input.c_str());
                else
                    std::fprintf(stderr, "%s\n", lines.errors.front().c_str());
            }
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is a worker too, through the direct call below.
    for (std::size_t t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    // The threads have been joined, so the count of failures is final.
    std::fprintf(stderr, "%zu converted, %d failed\n", jobs.size() - failed, failed.load());
    return failed ? 1 : 0;
}
