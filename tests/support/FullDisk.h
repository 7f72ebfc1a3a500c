// Runs a piece of work in a child process whose files cannot grow past a few bytes, or whose
// folder is a small file system of its own, as on a full disk, and hands back what it
// reported. POSIX only; the small file system on Linux alone.

#pragma once

#include <juce_core/juce_core.h>

#include "platform/Shell.h"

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

#if JUCE_LINUX
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#endif

namespace center::testing
{
namespace detail
{
    /** The text `work` returned in a forked child, after `prepare` ran there; `unprepared` when
        `prepare` failed; nothing when the child did not come back within a minute. */
    inline std::optional<std::string> inChild (const std::function<bool()>& prepare,
                                               const std::function<std::string()>& work,
                                               const std::string& unprepared = {})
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
            const auto report = prepare() ? work() : unprepared;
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
} // namespace detail

/** The text `work` returned in the forked child, or nothing when the child did not come back
    with it within a minute (it crashed, or hung and was killed). In the child a write past
    `limit` bytes of a file fails (EFBIG), as it does in the program. */
inline std::optional<std::string> inChildWithFileSizeLimit (rlim_t limit, const std::function<std::string()>& work)
{
    return detail::inChild (
        [limit]
        {
            shell::failWritesPastFileSizeLimit(); // as the program's start does
            const rlimit fileSize { limit, limit };
            return ::setrlimit (RLIMIT_FSIZE, &fileSize) == 0;
        },
        work);
}

#if JUCE_LINUX

/** What inChildWithSmallFileSystem reports when the system lets no test make a file system. */
inline constexpr char noSmallFileSystem[] = "no small file system";

/** The text `work` returned in the forked child, in which `folder` is a new, empty file system
    of `bytes` bytes that the child alone sees and that goes with it, so that a write past that
    fails (ENOSPC); noSmallFileSystem when the system lets no one make it in a user namespace. */
inline std::optional<std::string> inChildWithSmallFileSystem (const juce::File& folder, size_t bytes,
                                                              const std::function<std::string()>& work)
{
    // The kernel's files take one write each, in place.
    const auto put = [] (const char* path, const std::string& text)
    {
        const auto file = ::open (path, O_WRONLY | O_CLOEXEC);
        const auto ok = file >= 0 && ::write (file, text.data(), text.size()) == (ssize_t) text.size();

        if (file >= 0)
            ::close (file);

        return ok;
    };

    return detail::inChild (
        [folder, bytes, put]
        {
            const auto user = std::to_string (::getuid()), group = std::to_string (::getgid());
            const auto options = "size=" + std::to_string (bytes);

            // A mount namespace of the child's own, owned by a user namespace: nothing mounted
            // here reaches the test's own namespace, and no privilege is needed.
            return ::unshare (CLONE_NEWUSER | CLONE_NEWNS) == 0 && put ("/proc/self/setgroups", "deny") &&
                   put ("/proc/self/uid_map", "0 " + user + " 1") && put ("/proc/self/gid_map", "0 " + group + " 1") &&
                   ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   folder.createDirectory().wasOk() &&
                   ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
        },
        work, noSmallFileSystem);
}

#endif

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
