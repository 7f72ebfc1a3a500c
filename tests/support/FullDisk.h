// Runs a piece of work in a child process whose files cannot grow past a few bytes, as on a
// full disk, and hands back what it reported. POSIX only.

#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace center::testing
{
/** The text `work` returned in the forked child, or nothing when the child did not come back
    with it within a minute (it crashed, or hung and was killed). In the child a write past
    `limit` bytes of a file fails (EFBIG) instead of ending the process. */
inline std::optional<std::string> inChildWithFileSizeLimit (rlim_t limit, const std::function<std::string()>& work)
{
    int channel[2];

    if (::pipe (channel) != 0)
        return std::nullopt;

    const auto child = ::fork();

    if (child < 0)
        return std::nullopt;

    if (child == 0)
    {
        ::close (channel[0]);
        ::signal (SIGXFSZ, SIG_IGN);
        const rlimit fileSize { limit, limit };
        ::setrlimit (RLIMIT_FSIZE, &fileSize);

        const auto report = work();
        auto exitCode = 0;

        for (size_t sent = 0; sent < report.size();)
        {
            const auto n = ::write (channel[1], report.data() + sent, report.size() - sent);

            if (n <= 0)
            {
                exitCode = 1;
                break;
            }

            sent += (size_t) n;
        }

        ::_exit (exitCode); // neither the test framework's nor anyone's clean-up runs twice
    }

    ::close (channel[1]);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    auto ended = false;

    while (! ended && std::chrono::steady_clock::now() < deadline)
    {
        pollfd readable { channel[0], POLLIN, 0 };

        if (::poll (&readable, 1, 200) <= 0)
            continue;

        char piece[4096];
        const auto n = ::read (channel[0], piece, sizeof (piece));
        ended = n <= 0;

        if (n > 0)
            report.append (piece, (size_t) n);
    }

    ::close (channel[0]);

    if (! ended)
        ::kill (child, SIGKILL);

    int status = 0;
    ::waitpid (child, &status, 0);

    if (! ended || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return report;
}

/** The mode bits of a file, 0 when it cannot be read. */
inline unsigned fileModeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (unsigned) (info.st_mode & 07777) : 0u;
}
} // namespace center::testing

#endif
