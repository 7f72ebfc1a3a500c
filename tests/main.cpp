// The test program's entry point: gives the whole run a home and XDG folders of its own
// before anything reads them, and makes this thread JUCE's message thread.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/Environment.h"

#if JUCE_LINUX || JUCE_BSD
#include <glib.h>
#endif

int main (int argc, char** argv)
{
    // GLib reads the XDG variables once per process, so they are set before anything else runs.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile (
                              "center-tests-home-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false);

    for (auto [name, folder] :
         { std::pair { "HOME", "home" }, std::pair { "XDG_DATA_HOME", "home/.local/share" },
           std::pair { "XDG_CONFIG_HOME", "home/.config" }, std::pair { "XDG_CACHE_HOME", "home/.cache" } })
    {
        const auto dir = root.getChildFile (folder);
        dir.createDirectory();
        center::testing::setEnvironmentVariable (name, dir.getFullPathName());
    }

#if JUCE_LINUX || JUCE_BSD
    // GLib takes the folders on its first call, which could otherwise come inside a test that
    // has pointed them elsewhere: the Trash then stays in the run's folder.
    g_get_home_dir();
    g_get_user_data_dir();

    // Only a display that the run was given: never the ":0" that JUCE falls back on.
    if (center::testing::environmentVariable ("DISPLAY").value_or ("").isEmpty())
        center::testing::setEnvironmentVariable ("DISPLAY", juce::String (center::testing::noDisplay));
#endif

    center::testing::setEnvironmentVariable ("SOFTWARE_CENTER_SERVER", {});
    center::testing::setEnvironmentVariable ("SOFTWARE_CENTER_DATA", {});

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
