// The per-user instance lock: one holder per user at a time, free again with its holder, and
// on Linux kept in a folder that only the user can write.

#include <gtest/gtest.h>

#include "platform/Shell.h"
#include "support/Environment.h"
#include "support/TempFolder.h"

#include <cstdlib>

using namespace center;
using namespace center::testing;

TEST (InstanceLock, OneHolderPerUserUntilItGoes)
{
    const TempFolder runtime;
    const TempFolder otherRuntime;
    const ScopedEnvironment environment { { { "XDG_RUNTIME_DIR", runtime.file().getFullPathName() } } };
    const auto name = "Probe " + juce::String::toHexString (juce::Random().nextInt64());

    {
        const shell::InstanceLock first (name);
        EXPECT_FALSE (first.heldElsewhere());

        const shell::InstanceLock second (name);
        EXPECT_TRUE (second.heldElsewhere());

#if ! JUCE_WINDOWS
        // Another user: a runtime folder of their own, which the first user's lock does not reach.
        const ScopedEnvironment otherUser { { { "XDG_RUNTIME_DIR", otherRuntime.file().getFullPathName() } } };
        const shell::InstanceLock other (name);
        EXPECT_FALSE (other.heldElsewhere());
#endif
    }

    const shell::InstanceLock again (name);
    EXPECT_FALSE (again.heldElsewhere());
}

TEST (InstanceLock, ARuntimeFolderOthersMayWriteIsNotUsed)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "Linux only: the lock is a file there";
#endif
    const TempFolder shared;
    const TempFolder config;
    ASSERT_EQ (std::system (("chmod 0777 '" + shared.file().getFullPathName() + "'").toRawUTF8()), 0);

    const ScopedEnvironment environment { { { "XDG_RUNTIME_DIR", shared.file().getFullPathName() },
                                            { "XDG_CONFIG_HOME", config.file().getFullPathName() } } };
    const shell::InstanceLock lock ("Probe");

    EXPECT_FALSE (lock.heldElsewhere());
    EXPECT_FALSE (shared.file().getChildFile ("Probe.lock").exists());
    EXPECT_TRUE (config.file().getChildFile ("Probe.lock").existsAsFile());
}
