#pragma once

// What the benchmarks read from /proc and how they summarise samples: the
// proportional set size of a process tree (the shell with its WebKit
// processes), one process's resident size, and medians.

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vesko::bench {

// The process and every descendant of it, less the subtrees rooted at `skip`
// (a helper such as a bus mock that the benchmark started itself).
inline std::set<int> process_tree(int root, const std::set<int>& skip = {})
{
    std::set<int> tree {root};
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid <= 0 || tree.contains(pid) || skip.contains(pid))
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            auto close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 2));
            char state;
            int ppid = 0;
            rest >> state >> ppid;
            if (tree.contains(ppid)) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return tree;
}

// Sum of one field ("Pss:", "Rss:") of smaps_rollup over `pids`, in MiB.
inline double rollup_mib(const std::set<int>& pids, const std::string& field)
{
    long kib = 0;
    for (int pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line))
            if (line.rfind(field, 0) == 0)
                kib += std::atol(line.c_str() + field.size());
    }
    return kib / 1024.0;
}

inline double pss_mib(int root, const std::set<int>& skip = {})
{
    return rollup_mib(process_tree(root, skip), "Pss:");
}

inline double rss_mib(int pid)
{
    return rollup_mib({pid}, "Rss:");
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The page clock is coarse (whole milliseconds in WebKit), so short round
// trips are reported as the mean of many.
inline double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

} // namespace vesko::bench
