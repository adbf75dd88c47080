#pragma once

// Killing a process in the middle of its work: a forked child runs one
// operation of the real code over and over, and is SIGKILLed at a different
// moment each round, so that over many rounds the kills fall into every stage
// of the operation (writing, flushing, renaming). The test then looks at what
// the dead child left on disk.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

namespace vesko::test {

// The average time of `runs` calls of `operation(i)`, so that kill moments
// can be spread over a few operations whatever the machine's speed.
inline std::chrono::microseconds time_operation(int runs, const std::function<void(int)>& operation)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        operation(i);
    auto total = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return std::max(total / runs, std::chrono::microseconds(100));
}

// One round: fork a child that calls `operation(0)`, `operation(1)`, ...
// until it is killed (it ends with status 1 when `operation` returns false),
// wait until it has begun, let it work for `delay` and SIGKILL it. True when
// the kill, and not anything else, ended the child.
inline bool kill_during(const std::function<bool(int)>& operation, std::chrono::microseconds delay)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only the operation runs here: no test code, no exit handlers.
        close(ready[0]);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(2);
        for (int i = 0;; ++i)
            if (!operation(i))
                _exit(1);
    }
    close(ready[1]);
    pollfd started {ready[0], POLLIN, 0};
    bool began = poll(&started, 1, 10000) == 1;
    close(ready[0]);
    if (began)
        std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(began);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return began && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The delay of round `round` out of a spread of `span`: an evenly filling
// sequence, so that both short and long delays come early and no two rounds
// share one.
inline std::chrono::microseconds spread_delay(int round, std::chrono::microseconds span)
{
    constexpr double kGolden = 0.6180339887498949;
    double fraction = double(round) * kGolden;
    fraction -= double(static_cast<long long>(fraction));
    return std::chrono::microseconds(static_cast<long long>(fraction * double(span.count())));
}

} // namespace vesko::test
