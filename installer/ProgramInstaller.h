// Turning a downloaded program archive into an installed program with a Start-menu
// shortcut, and starting an installed program.

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace center
{
struct InstallResult
{
    bool ok = false;
    juce::String message;
    juce::File location;
};

/** Why a display name cannot be installed: no program folder can be named after it. */
inline constexpr char programNameRefusedText[] = "Der Programmname ist als Ordnername nicht erlaubt.";

/** The per-user folder that holds every installed program; empty when the shell cannot name it. */
juce::File programsRoot();

/** Equality of files as the installer means it: the same full path in any letter case, as the
    file system that programs are placed on folds it (foldedName). */
bool sameFile (const juce::File& a, const juce::File& b);

/** The name of the folder that installProgram puts the product's program in: safeProgramName
    of the display name; empty when no safe name can be made of it or when it is longer than a
    Windows file name may be (255 UTF-16 units). */
juce::String programFolderName (const juce::String& productName);

/** The folder that installProgram puts the product's program in: the programs root's child
    named programFolderName of the display name; empty when there is no such name. */
juce::File programFolder (const juce::File& programsRoot, const juce::String& productName);

/** Unpacks the archive, finds its program and puts that program's folder into the programs
    root under the display name, replacing an older version and its shortcut. Once `stopped`
    answers true during the unpacking, the install fails as cancelledText with the staging
    folder removed and nothing placed; a placement that has begun runs to its end. */
InstallResult installProgram (const juce::File& zip, const juce::String& productName, const juce::File& programsRoot,
                              const juce::File& staging, const juce::File& previousLocation,
                              const std::function<bool()>& stopped = {});

/** True when every entry of the archive was unpacked into the folder; false as well once
    `stopped` answers true, which it is asked between entries and between pieces of one. */
bool unzipTo (const juce::File& zip, const juce::File& folder, const std::function<bool()>& stopped = {});

/** The first program file at most three folder levels below the folder, or the empty File. */
juce::File findProgram (const juce::File& folder);

/** The first program file at most `depth` folder levels below the folder, or the empty File. */
juce::File findProgramIn (const juce::File& folder, int depth);

/** An existing file (not a folder, not a link) whose name ends in ".exe", in any letter case. */
bool isProgramFile (const juce::File& file);

/** Starts the installed program; false when it is gone or could not be started. */
bool launchProgram (const juce::File& program);
} // namespace center
