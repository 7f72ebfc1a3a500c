// The system's requests to quit that reach no window: each one reaches the application on the
// message thread, and a hang-up that the program was started to ignore stays ignored.

#include <gtest/gtest.h>

#include "platform/Shell.h"
#include "support/MessageLoop.h"

#if JUCE_LINUX
#include <signal.h>
#include <string.h>

using namespace center;
using namespace center::testing;

namespace
{
using Handler = void (*) (int);

Handler handlerOf (int signal)
{
    struct sigaction action = {};
    ::sigaction (signal, nullptr, &action);
    return action.sa_handler;
}

/** Puts a signal's disposition back as the test found it. */
struct KeptDisposition
{
    explicit KeptDisposition (int signalToKeep)
        : signal (signalToKeep)
    {
        ::sigaction (signal, nullptr, &kept);
    }

    ~KeptDisposition() { ::sigaction (signal, &kept, nullptr); }

    int signal;
    struct sigaction kept = {};
};

void setHandler (int signal, Handler handler)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    ::sigaction (signal, &action, nullptr);
}
} // namespace

TEST (QuitSignals, EachAsksToQuitOnTheMessageThreadWhileTheyLive)
{
    for (const auto signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (::strsignal (signal));
        const KeptDisposition kept (signal);
        setHandler (signal, SIG_DFL);
        auto quits = 0;

        {
            const shell::QuitSignals signals ([&quits] { ++quits; });

            // Raised without a handler, the signal would end the test program.
            ASSERT_NE (handlerOf (signal), SIG_DFL);
            ::raise (signal);
            EXPECT_TRUE (runMessageLoopUntil ([&quits] { return quits > 0; }, 2000));
        }

        EXPECT_EQ (quits, 1);
        EXPECT_EQ (handlerOf (signal), SIG_DFL);
    }
}

TEST (QuitSignals, AHangUpIgnoredAtTheStartStaysIgnored)
{
    const KeptDisposition kept (SIGHUP);
    setHandler (SIGHUP, SIG_IGN);
    auto quits = 0;

    {
        const shell::QuitSignals signals ([&quits] { ++quits; });
        EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN);
        ::raise (SIGHUP);
        runMessageLoopFor (200);
    }

    EXPECT_EQ (quits, 0);
    EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN);
}
#endif
