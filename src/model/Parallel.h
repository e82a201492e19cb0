#pragma once

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

// Below this many elements starting threads costs more than it saves.
constexpr int kParallelMin = 16384;

// The threads worth starting at most: one in a build that has no others (the page's module,
// whose system still counts the machine's cores).
inline unsigned HardwareThreads()
{
#ifdef MESHWRIGHT_NO_THREADS
    return 1;
#else
    return std::thread::hardware_concurrency();
#endif
}

// How many parts a list of count elements is worth cutting into, one thread each: 1 below
// kParallelMin, so that small models never start a thread.
inline unsigned PartsFor(long long count)
{
    if (count < kParallelMin)
        return 1;
    const unsigned threads = HardwareThreads();
    const long long byCount = count / (kParallelMin / 2);
    const auto parts = static_cast<unsigned>(std::min<long long>(byCount, 8));
    return std::max(1u, std::min(threads, parts));
}

// The first element of part `part` of `parts` of a list of count.
inline long long PartStart(long long count, unsigned part, unsigned parts)
{
    return count / parts * part + std::min<long long>(part, count % parts);
}

// Runs work(part) for every part in [0, parts), each on a thread of its own (this one does
// part 0); work must not throw.
template <typename Work> void ForEachPart(unsigned parts, const Work& work)
{
    std::vector<std::thread> helpers;
    unsigned started = 1;
    try
    {
        helpers.reserve(parts > 0 ? parts - 1 : 0);
        for (; started < parts; ++started)
            helpers.emplace_back([&work, started] { work(started); });
    }
    catch (const std::exception&)
    {
        // No more threads: this one takes what none took.
    }
    if (parts > 0)
        work(0u);
    for (unsigned part = started; part < parts; ++part)
        work(part);
    for (std::thread& helper : helpers)
        helper.join();
}

// Runs work(begin, end) over slices of [0, count), on several threads once count reaches
// kParallelMin. Each element's result must depend on that element alone, so that the answers
// are the same whatever the number of threads; work must not throw.
template <typename Work> void ForEachSlice(long long count, const Work& work)
{
    if (count <= 0)
        return;
    const unsigned parts = PartsFor(count);
    ForEachPart(parts, [&](unsigned part)
                { work(PartStart(count, part, parts), PartStart(count, part + 1, parts)); });
}
