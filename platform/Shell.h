// The operating system's shell: the per-user folders, Start-menu shortcuts, the Recycle Bin,
// starting a program, the files unpacked from archives and their modes, the copy of a program
// folder, the file steps of the atomic writer, the per-user instance lock, the system's requests
// to quit and its signal for a write past the file-size limit.
// Together with the file-name rules beside it, the one place that knows which platform it runs on.

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace juce
{
class Timer;
}

namespace center::shell
{
/** The file named `name` right inside `folder`, never read as a path (a leading "~" names no
    home folder); empty when the name is empty, ".", "..", holds a separator or the folder is empty. */
juce::File childNamed (const juce::File& folder, const juce::String& name);

/** The user's local application-data folder; empty when the shell cannot name it. */
juce::File localAppDataFolder();

/** The folder whose shortcuts make up the user's Start menu. */
juce::File startMenuFolder();

/** The shortcut file for a program named `name` in `folder` (a direct child of it). On Windows
    "<name>.lnk"; a freedesktop menu entry's name carries this system's own prefix, so that it
    never takes the name of an entry that another program or the user made. */
juce::File shortcutFile (const juce::File& folder, const juce::String& name);

/** Creates `link`, a shortcut that starts `program` and shows `name`, or replaces it when it is
    one this system made; a freedesktop menu entry of that name that it did not make stays, and
    the result is false. */
bool createShortcut (const juce::File& program, const juce::String& name, const juce::File& link);

/** Deletes `link` when it is a shortcut this system made, as createShortcut tells them apart. */
void removeShortcut (const juce::File& link);

/** Moves a file or folder to the Recycle Bin; false when it is still in place. */
bool moveToTrash (const juce::File& file);

/** Starts the program (or opens the file) on its own, without waiting for it. */
bool startProgram (const juce::File& program);

/** What the user's umask takes from the permissions of a new file, read without changing it:
    read it once for the many files of one archive. Nothing where files have no modes. */
juce::uint32 userUmask();

/** Gives an unpacked folder or file the permissions that its archive entry recorded, less
    `umask`, where the archive was made on a system that records them and this one uses them;
    never through a link. */
void restoreArchivedMode (const juce::File& file, juce::uint32 externalAttributes, juce::uint32 umask);

/** A file made new for the bytes of an archive entry, written through one handle from its
    creation to its close, so that every write's own result counts. */
class UnpackedFile
{
public:
    /** Removes a file or link at the name, never what a link leads to, and creates the file
        there new, with the permissions its archive entry recorded less the user's umask, as
        restoreArchivedMode gives them; isOpen() is false when it could not be made. */
    UnpackedFile (const juce::File& file, juce::uint32 externalAttributes);
    ~UnpackedFile();

    bool isOpen() const { return handle != -1; }

    /** False when not every byte was written. */
    bool write (const void* data, size_t size);

    /** Gives the file the time as its time of change, of last access and of creation where
        that is kept, and closes it; false when it was not open or the close failed. */
    bool close (juce::Time time);

private:
    std::intptr_t handle = -1;

    JUCE_DECLARE_NON_COPYABLE (UnpackedFile)
};

/** Copies a file, or a folder with all it holds, to `target`, where nothing may lie yet; every
    write checked, and each copy with its source's permissions and times where files have
    them. A link in the source or at the target is neither followed nor written through: the
    copy fails there. False when anything was not copied whole; what was copied stays. */
bool copyTree (const juce::File& source, const juce::File& target);

/** Creates `file` new and empty; fails when anything, a link too, is already at its name, so
    that nothing planted there is followed. An owner-only file is readable and writable by its
    owner alone where files have modes; on Windows the user's profile protects it. */
bool createNewFile (const juce::File& file, bool ownerOnly);

/** Puts the temporary file in its target's place in one step; false leaves both as they were. */
bool replaceTarget (const juce::TemporaryFile& temporary);

/** Makes the folder's last renames last through a power cut, where the system must be asked. */
void syncFolder (const juce::File& folder);

/** Lets a write past the user's file-size limit fail as any other failed write does, where the
    system would end the program for it instead (SIGXFSZ on Linux). Programs it starts later
    get the system's default again. */
void failWritesPastFileSizeLimit();

/** The claim of one user's running program, released when this object goes or the process ends
    in any way. Another user's lock is another object: nobody else can take or block it. */
class InstanceLock
{
public:
    /** Tries to take the lock called `name` for the user who runs this process. */
    explicit InstanceLock (const juce::String& name);
    ~InstanceLock();

    /** True when another process of the same user holds the lock. A lock that cannot be made
        at all reads as free: a start is never refused for that. */
    bool heldElsewhere() const { return takenByOther; }

private:
    std::intptr_t handle = -1;
    bool takenByOther = false;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};

/** Hands the system's requests to end the program that reach no window (SIGTERM, SIGINT and
    SIGHUP on Linux, the last unless the program was started with it ignored) to `quit` on the
    message thread, for as long as this object lives; on X11 it also makes sure that a window's
    close request already read from the display is not left waiting. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> quit);
    ~QuitSignals();

private:
    std::function<void()> onQuit;
    int pipeEnds[2] = { -1, -1 };
    std::unique_ptr<juce::Timer> queuedEvents;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
} // namespace center::shell
