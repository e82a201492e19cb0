#pragma once

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

// Below this many elements starting threads costs more than it saves.
constexpr int kParallelMin = 16384;

// Runs work(begin, end) over slices of [0, count), on several threads once count reaches
// kParallelMin. Each element's result must depend on that element alone, so that the answers
// are the same whatever the number of threads; work must not throw.
template <typename Work> void ForEachSlice(int count, const Work& work)
{
    if (count <= 0)
        return;
    unsigned threads = count >= kParallelMin ? std::thread::hardware_concurrency() : 1;
    threads = std::min({threads, 8u, static_cast<unsigned>(count / (kParallelMin / 2))});
    if (threads <= 1)
    {
        work(0, count);
        return;
    }
    auto bound = [&](unsigned t)
    { return static_cast<int>(static_cast<long long>(count) * t / threads); };
    std::vector<std::thread> helpers;
    unsigned started = 1;
    try
    {
        helpers.reserve(threads - 1);
        for (; started < threads; ++started)
            helpers.emplace_back([&work, b = bound(started), e = bound(started + 1)]
                                 { work(b, e); });
    }
    catch (const std::exception&)
    {
        // No more threads: this one takes what none took.
    }
    work(0, bound(1));
    if (started < threads)
        work(bound(started), count);
    for (std::thread& helper : helpers)
        helper.join();
}
