// Times parseJson and measures the peak memory it takes, each in a process of its own, on
// texts of the shapes that cost it the most, against a plain catalogue of the same size; and
// times toJsonText of a text with one non-ASCII character against one of ASCII alone.

#include <juce_core/juce_core.h>

#include "server/Json.h"
#include "support/JsonShapes.h"
#include "support/Timing.h"

#include <algorithm>
#include <cstdio>

#if ! JUCE_WINDOWS
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
long peakKibibytes()
{
#if JUCE_WINDOWS
    return 0; // measured on POSIX systems only
#else
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

struct Cost
{
    double seconds = 0;
    double mebibytes = 0;
    bool taken = false;
};

Cost measure (const std::string& bytes)
{
    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    const auto before = peakKibibytes();
    Cost cost;
    cost.taken = ! center::parseJson (text).isVoid();
    cost.mebibytes = (double) (peakKibibytes() - before) / 1024.0;
    cost.seconds = center::testing::bestSecondsOf ([&] { center::parseJson (text); }, 3);
    return cost;
}

// In a child process, so that the peak is that of this text alone.
Cost costOf (const std::string& bytes)
{
#if JUCE_WINDOWS
    return measure (bytes);
#else
    int channel[2];

    if (pipe (channel) != 0)
        return {};

    if (fork() == 0)
    {
        const auto cost = measure (bytes);
        (void) ! write (channel[1], &cost, sizeof (cost));
        _exit (0);
    }

    Cost cost;
    (void) ! read (channel[0], &cost, sizeof (cost));
    wait (nullptr);
    close (channel[0]);
    close (channel[1]);
    return cost;
#endif
}
} // namespace

int main (int argc, char** argv)
{
    const auto size = (size_t) (argc > 1 ? std::atof (argv[1]) : 16.0) * 1024 * 1024 - 64;
    const auto plain = costOf (center::testing::catalogueText (size));
    std::printf ("%.0f MiB catalogue: %.3f s, %.0f MiB\n", (double) size / 1048576.0, plain.seconds, plain.mebibytes);

    for (const auto& shape : center::testing::costlyJsonShapes (size))
    {
        const auto cost = costOf (shape.text);
        std::printf ("%-30s %s  time %.2fx  memory %.2fx  (%.3f s, %.0f MiB)\n", shape.what,
                     cost.taken ? "taken  " : "refused", cost.seconds / plain.seconds, cost.mebibytes / plain.mebibytes,
                     cost.seconds, cost.mebibytes);
    }

    const std::string ascii (size / 16, 'a');
    const auto plainText = juce::String (ascii);
    const auto oneUmlaut = juce::String::fromUTF8 ((ascii + "ä").data());
    const auto plainSave = center::testing::bestSecondsOf ([&] { center::toJsonText (plainText); }, 3);
    const auto umlautSave = center::testing::bestSecondsOf ([&] { center::toJsonText (oneUmlaut); }, 3);
    std::printf ("toJsonText of %zu KiB with one umlaut: %.2fx of ASCII alone\n", ascii.size() / 1024,
                 umlautSave / plainSave);
    return 0;
}
