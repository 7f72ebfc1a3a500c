// The operating system's shell as the installer needs it: the per-user folders, Start-menu
// shortcuts, the Recycle Bin, starting a program and the file modes kept in archives.
// This is the one place that knows which platform it runs on.

#pragma once

#include <juce_core/juce_core.h>

namespace center::shell
{
/** The file named `name` right inside `folder`, never read as a path (a leading "~" names no
    home folder); empty when the name is empty, ".", "..", holds a separator or the folder is empty. */
juce::File childNamed (const juce::File& folder, const juce::String& name);

/** The user's local application-data folder; empty when the shell cannot name it. */
juce::File localAppDataFolder();

/** The folder whose shortcuts make up the user's Start menu. */
juce::File startMenuFolder();

/** The shortcut file for a program named `name` in `folder` (a direct child of it). */
juce::File shortcutFile (const juce::File& folder, const juce::String& name);

/** Creates or replaces `link`, a shortcut that starts `program` and shows `name`. */
bool createShortcut (const juce::File& program, const juce::String& name, const juce::File& link);

/** Moves a file or folder to the Recycle Bin; false when it is still in place. */
bool moveToTrash (const juce::File& file);

/** Starts the program (or opens the file) on its own, without waiting for it. */
bool startProgram (const juce::File& program);

/** Gives an unpacked file the permissions that its archive entry recorded, where the
    archive was made on a system that records them and this one uses them; never through a link. */
void restoreArchivedMode (const juce::File& file, juce::uint32 externalAttributes);
} // namespace center::shell
