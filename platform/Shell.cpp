#include "Shell.h"

#include "platform/TextFile.h"

#include <juce_events/juce_events.h>

#include <algorithm>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <gio/gio.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <vector>
#endif

namespace center::shell
{
juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/') ||
        name.containsChar (juce::File::getSeparatorChar()))
        return {};

    // "./" keeps getChildFile from taking a name that starts with "~" or a drive letter as a path.
    const auto child = folder.getChildFile ("./" + name);

    if (child.getParentDirectory() != folder || child.getFileName() != name)
        return {};

    return child;
}

juce::File shortcutFile (const juce::File& folder, const juce::String& name)
{
#if JUCE_WINDOWS
    return childNamed (folder, name + ".lnk");
#else
    // The desktop file id's vendor prefix, as freedesktop's menus ask of every vendor.
    return childNamed (folder, "halvorn-" + name + ".desktop");
#endif
}

#if JUCE_WINDOWS

juce::File localAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
}

juce::File startMenuFolder()
{
    const auto roaming = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (roaming == juce::File())
        return {};

    return roaming.getChildFile ("Microsoft\\Windows\\Start Menu\\Programs");
}

bool createShortcut (const juce::File& program, const juce::String& name, const juce::File& link)
{
    return program.createShortcut (name, link);
}

void removeShortcut (const juce::File& link)
{
    link.deleteFile();
}

bool moveToTrash (const juce::File& file)
{
    return file.moveToTrash();
}

bool startProgram (const juce::File& program)
{
    return program.startAsProcess();
}

juce::uint32 userUmask()
{
    return 0;
}

void restoreArchivedMode (const juce::File&, juce::uint32, juce::uint32) {}

UnpackedFile::UnpackedFile (const juce::File& file, juce::uint32)
{
    if (! file.deleteFile())
        return;

    auto* const created = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (created != INVALID_HANDLE_VALUE)
        handle = reinterpret_cast<std::intptr_t> (created);
}

UnpackedFile::~UnpackedFile()
{
    if (handle != -1)
        ::CloseHandle (reinterpret_cast<HANDLE> (handle));
}

bool UnpackedFile::write (const void* data, size_t size)
{
    for (auto* bytes = static_cast<const char*> (data); size > 0;)
    {
        const auto piece = static_cast<DWORD> (std::min<size_t> (size, 1u << 30));
        DWORD written = 0;

        if (handle == -1 || ! ::WriteFile (reinterpret_cast<HANDLE> (handle), bytes, piece, &written, nullptr) ||
            written == 0)
            return false;

        bytes += written;
        size -= written;
    }

    return true;
}

bool UnpackedFile::close (juce::Time time)
{
    if (handle == -1)
        return false;

    auto* const file = reinterpret_cast<HANDLE> (handle);
    handle = -1;

    // Windows counts hundreds of nanoseconds since 1601.
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG> (time.toMilliseconds() * 10000 + 116444736000000000LL);
    FILETIME fileTime;
    fileTime.dwLowDateTime = ticks.LowPart;
    fileTime.dwHighDateTime = ticks.HighPart;

    if (time.toMilliseconds() > 0)
        ::SetFileTime (file, &fileTime, &fileTime, &fileTime);

    return ::CloseHandle (file) != FALSE;
}

// The framework's copy counts the bytes it read, not those it wrote: every file's size is
// compared afterwards, so that a copy cut short by a full disk never passes as the program.
bool copyTree (const juce::File& source, const juce::File& target)
{
    if (target.exists() || target.isSymbolicLink())
        return false;

    if (! source.isDirectory())
        return source.copyFileTo (target) && target.getSize() == source.getSize();

    if (! source.copyDirectoryTo (target))
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto copy = target.getChildFile (entry.getFile().getRelativePathFrom (source));

        if (! copy.existsAsFile() || copy.getSize() != entry.getFileSize())
            return false;
    }

    return true;
}

bool createNewFile (const juce::File& file, bool)
{
    return ! file.exists() && file.create().wasOk();
}

bool replaceTarget (const juce::TemporaryFile& temporary)
{
    return temporary.overwriteTargetFileWithTemporary();
}

void syncFolder (const juce::File&) {}

void failWritesPastFileSizeLimit() {}

InstanceLock::InstanceLock (const juce::String& name)
{
    // "Local\" keeps the name inside this logon session, so other sessions never meet it; the
    // user's name keeps apart another account started in the same session.
    wchar_t user[257] = {};
    DWORD length = 257;
    const auto account = ::GetUserNameW (user, &length) ? juce::String (user) : juce::String();
    const auto mutexName = "Local\\" + name + " " + account.replaceCharacter ('\\', '_');

    auto* const mutex = ::CreateMutexW (nullptr, FALSE, mutexName.toWideCharPointer());

    if (mutex == nullptr)
        return;

    takenByOther = ::GetLastError() == ERROR_ALREADY_EXISTS;
    handle = reinterpret_cast<std::intptr_t> (mutex);
}

InstanceLock::~InstanceLock()
{
    if (handle != -1)
        ::CloseHandle (reinterpret_cast<HANDLE> (handle));
}

// Windows asks a program to end through its windows, which JUCE hands to the application.
QuitSignals::QuitSignals (std::function<void()> quit)
    : onQuit (std::move (quit))
{
}

QuitSignals::~QuitSignals() = default;

#else

namespace
{
    bool writeAll (int fd, const char* bytes, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            bytes += written;
            size -= static_cast<size_t> (written);
        }

        return true;
    }

    // A value of a Desktop Entry string key: backslashes and line breaks escaped, other control
    // characters dropped, and a leading blank kept visible, since readers drop blanks around "=".
    juce::String desktopEntryValue (const juce::String& text)
    {
        juce::String result;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '\\')
                result << "\\\\";
            else if (c == '\n')
                result << "\\n";
            else if (c == '\t')
                result << "\\t";
            else if (c == '\r')
                result << "\\r";
            else if (c == ' ' && result.isEmpty())
                result << "\\s";
            else if (c < 0x20 || c == 0x7f)
                continue;
            else
                result << juce::String::charToString (c);
        }

        return result;
    }

    // One Exec argument, always quoted: inside the quotes " ` $ \ take a backslash, and a "%"
    // would start a field code. The string escaping of the whole value comes on top.
    juce::String desktopEntryArgument (const juce::String& argument)
    {
        juce::String quoted ("\"");

        for (auto p = argument.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted << "\\";

            quoted << (c == '%' ? juce::String ("%%") : juce::String::charToString (c));
        }

        return desktopEntryValue (quoted + "\"");
    }

    // The line that marks a menu entry as one this system wrote: a key of its own, which readers
    // of the Desktop Entry format ignore.
    const char* const ownMenuEntryMark = "X-Halvorn-Center=true";

    bool isOwnMenuEntry (const juce::File& file)
    {
        // Entries are a few hundred bytes; a big file at that name is not one of ours.
        if (file.isSymbolicLink() || ! file.existsAsFile() || file.getSize() > 65536)
            return false;

        juce::StringArray lines;
        file.readLines (lines);
        return lines.contains (ownMenuEntryMark);
    }

    // A signal handler can reach static storage only: the write end of the live QuitSignals'
    // pipe. Writing one byte into it is all the handler does, which is safe in a handler.
    std::atomic<int> quitSignalPipe { -1 };

    void onQuitSignal (int)
    {
        const auto savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (quitSignalPipe.load(), &byte, 1);
        errno = savedErrno;
    }

    void setQuitSignalHandler (void (*handler) (int))
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
        ::sigaction (SIGINT, &action, nullptr);

        // A closed terminal asks to quit as well, unless the program was started to outlive it
        // (nohup): then the hang-up stays ignored.
        struct sigaction hangUp = {};

        if (::sigaction (SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
            ::sigaction (SIGHUP, &action, nullptr);
    }

    juce::File xdgFolder (const char* variable, const char* fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

        // The base directory rules ignore a relative value.
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File (fallback);
    }

    // The framework reads X events only when the display's socket turns readable. A paint that
    // waits for its own completion event also reads, into Xlib's queue, whatever came with it;
    // an event that arrives just then (a close request) waits there until the next one comes,
    // which may be never. Each callback only handles what is already there, so a regular call
    // of all of them hands such an event on.
    class QueuedEventsNudge final : public juce::Timer
    {
    public:
        QueuedEventsNudge() { startTimer (250); }

        void timerCallback() override
        {
            for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        }
    };

    // The user's runtime folder when it is really theirs alone, else their configuration folder.
    juce::File instanceLockFolder()
    {
        const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
        struct stat info = {};

        if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime) && ::stat (runtime.toRawUTF8(), &info) == 0 &&
            S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 022) == 0)
            return juce::File (runtime);

        return xdgFolder ("XDG_CONFIG_HOME", "~/.config");
    }

    juce::File dataHome()
    {
        return xdgFolder ("XDG_DATA_HOME", "~/.local/share");
    }

} // namespace

juce::File localAppDataFolder()
{
    return dataHome();
}

juce::File startMenuFolder()
{
    return dataHome().getChildFile ("applications");
}

bool createShortcut (const juce::File& program, const juce::String& name, const juce::File& link)
{
    if ((link.exists() || link.isSymbolicLink()) && ! isOwnMenuEntry (link))
        return false;

    const auto text = "[Desktop Entry]\nType=Application\nName=" + desktopEntryValue (name) +
                      "\nExec=" + desktopEntryArgument (program.getFullPathName()) + "\n" + ownMenuEntryMark + "\n";

    link.getParentDirectory().createDirectory();
    return saveTextFile (link, text, FileAccess::usual, "\n");
}

void removeShortcut (const juce::File& link)
{
    if (isOwnMenuEntry (link))
        link.deleteFile();
}

bool moveToTrash (const juce::File& file)
{
    if (! file.exists() && ! file.isSymbolicLink())
        return true;

    // GIO writes the trash information, picks a free name and knows the Trash of other volumes.
    auto* const gfile = g_file_new_for_path (file.getFullPathName().toRawUTF8());
    GError* error = nullptr;
    const auto trashed = g_file_trash (gfile, nullptr, &error) != FALSE;

    if (error != nullptr)
        g_error_free (error);

    g_object_unref (gfile);
    return trashed;
}

bool startProgram (const juce::File& program)
{
    const auto path = program.getFullPathName();
    const auto runsItself = program.existsAsFile() && ::access (path.toRawUTF8(), X_OK) == 0;

    // The path holds a product name from the server: it goes to the program as one argument,
    // never through a shell. A file that cannot run itself is handed to the desktop.
    juce::StringArray arguments;

    if (! runsItself)
        arguments.add ("xdg-open");

    arguments.add (path);

    std::vector<char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    argv.push_back (nullptr);

    // The grandchild runs the program in a session of its own, so that nobody has to wait for it;
    // its failing exec writes errno into the pipe, a successful one closes the pipe empty.
    int pipeEnds[2];

    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return false;

    const auto child = ::fork();

    if (child == 0)
    {
        ::close (pipeEnds[0]);
        ::setsid();

        if (const auto grandchild = ::fork(); grandchild == 0)
        {
            if (runsItself)
                ::execv (argv[0], argv.data());
            else
                ::execvp (argv[0], argv.data());
        }
        else if (grandchild > 0)
        {
            ::_exit (0);
        }

        const auto error = errno;
        [[maybe_unused]] const auto written = ::write (pipeEnds[1], &error, sizeof (error));
        ::_exit (127);
    }

    ::close (pipeEnds[1]);

    if (child < 0)
    {
        ::close (pipeEnds[0]);
        return false;
    }

    int status = 0;

    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    int error = 0;
    ssize_t received = 0;

    do
        received = ::read (pipeEnds[0], &error, sizeof (error));
    while (received < 0 && errno == EINTR);

    ::close (pipeEnds[0]);
    return received == 0;
}

// The process's umask, read where it can be read without changing it: umask() itself would
// set it for a moment, for every thread. 022 where the kernel does not tell (before 4.7).
juce::uint32 userUmask()
{
    char status[4096];
    const auto fd = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const auto size = fd < 0 ? -1 : ::read (fd, status, sizeof (status));

    if (fd >= 0)
        ::close (fd);

    const auto line = juce::String::fromUTF8 (status, size > 0 ? static_cast<int> (size) : 0)
                          .fromFirstOccurrenceOf ("\nUmask:", false, false)
                          .upToFirstOccurrenceOf ("\n", false, false)
                          .trim();

    if (line.isEmpty() || ! line.containsOnly ("01234567"))
        return 022;

    return static_cast<juce::uint32> (std::strtoul (line.toRawUTF8(), nullptr, 8) & 0777u);
}

void restoreArchivedMode (const juce::File& file, juce::uint32 externalAttributes, juce::uint32 umask)
{
    // Archivers on Unix keep st_mode in the upper half; others leave no file type there.
    const auto mode = static_cast<mode_t> (externalAttributes >> 16);
    const auto isFolder = S_ISDIR (mode);

    if (! S_ISREG (mode) && ! isFolder)
        return;

    // Opened without following a link, and changed only when it is what the archive says it is:
    // a mode never reaches anything a link leads to.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (isFolder ? O_DIRECTORY : 0));

    if (fd < 0)
        return;

    struct stat info
    {
    };

    // Set-id bits are dropped, the user's umask takes away what it takes from any new file (an
    // archive's 0777 would open the program to everyone), and a folder stays open to its owner
    // so the install can go on.
    if (::fstat (fd, &info) == 0 && (info.st_mode & S_IFMT) == (mode & S_IFMT))
        ::fchmod (fd, static_cast<mode_t> ((mode & 0777u & ~umask) | (isFolder ? 0700u : 0u)));

    ::close (fd);
}

UnpackedFile::UnpackedFile (const juce::File& file, juce::uint32 externalAttributes)
{
    // The kernel takes the umask away, as restoreArchivedMode does; set-id bits are dropped.
    const auto archived = static_cast<mode_t> (externalAttributes >> 16);
    const auto mode = S_ISREG (archived) ? (archived & 0777u) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    const auto path = file.getFullPathName().toRawUTF8();
    const auto create = [&] { return ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); };

    // Usually nothing is there yet: removing first would cost a call for every file.
    auto fd = create();

    if (fd < 0 && errno == EEXIST && ::unlink (path) == 0)
        fd = create();

    handle = fd;
}

UnpackedFile::~UnpackedFile()
{
    if (handle != -1)
        ::close (static_cast<int> (handle));
}

bool UnpackedFile::write (const void* data, size_t size)
{
    return handle != -1 && writeAll (static_cast<int> (handle), static_cast<const char*> (data), size);
}

bool UnpackedFile::close (juce::Time time)
{
    if (handle == -1)
        return false;

    const auto fd = static_cast<int> (handle);
    handle = -1;

    // Linux keeps no time of creation that could be set.
    const auto milliseconds = time.toMilliseconds();
    const auto seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    timespec times[2];
    times[0].tv_sec = static_cast<time_t> (seconds);
    times[0].tv_nsec = static_cast<long> ((milliseconds - seconds * 1000) * 1000000);
    times[1] = times[0];
    ::futimens (fd, times);

    return ::close (fd) == 0;
}

namespace
{
    bool copyOpened (int source, int targetFolder, const char* name);

    bool copyFolderContent (int source, int target)
    {
        const auto listed = ::dup (source);
        auto* const folder = listed < 0 ? nullptr : ::fdopendir (listed);

        if (folder == nullptr)
        {
            if (listed >= 0)
                ::close (listed);

            return false;
        }

        auto ok = true;

        while (ok)
        {
            errno = 0; // the only way to tell the end of the folder from a failed read
            const auto* const entry = ::readdir (folder);

            if (entry == nullptr)
            {
                ok = errno == 0;
                break;
            }

            const auto name = std::string_view (entry->d_name);

            if (name == "." || name == "..")
                continue;

            // Not following a link: it fails to open, and the copy with it.
            const auto child = ::openat (source, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            ok = child >= 0 && copyOpened (child, target, entry->d_name);

            if (child >= 0)
                ::close (child);
        }

        ::closedir (folder);
        return ok;
    }

    // Made new under its name, so that nothing there, a link neither, is written through. A
    // folder gets its mode last, so that a read-only one cannot stop its own content.
    bool copyOpened (int source, int targetFolder, const char* name)
    {
        struct stat info
        {
        };

        if (::fstat (source, &info) != 0)
            return false;

        const auto mode = static_cast<mode_t> (info.st_mode & 0777u);
        const timespec times[2] = { info.st_atim, info.st_mtim };

        if (S_ISDIR (info.st_mode))
        {
            if (::mkdirat (targetFolder, name, S_IRWXU) != 0)
                return false;

            const auto target = ::openat (targetFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

            if (target < 0)
                return false;

            const auto ok =
                copyFolderContent (source, target) && ::fchmod (target, mode) == 0 && ::futimens (target, times) == 0;
            return ::close (target) == 0 && ok;
        }

        if (! S_ISREG (info.st_mode))
            return false;

        const auto target =
            ::openat (targetFolder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);

        if (target < 0)
            return false;

        std::vector<char> piece (1 << 16);
        auto ok = true;

        for (;;)
        {
            const auto got = ::read (source, piece.data(), piece.size());

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
            {
                ok = got == 0;
                break;
            }

            if (! writeAll (target, piece.data(), static_cast<size_t> (got)))
            {
                ok = false;
                break;
            }
        }

        ok = ok && ::fchmod (target, mode) == 0 && ::futimens (target, times) == 0;
        return ::close (target) == 0 && ok;
    }
} // namespace

// Descriptors all the way down: each name is opened in the folder already opened, never as a
// path that could lead elsewhere once something in it was swapped for a link.
bool copyTree (const juce::File& source, const juce::File& target)
{
    const auto from = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const auto into =
        ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto ok = from >= 0 && into >= 0 && copyOpened (from, into, target.getFileName().toRawUTF8());

    if (from >= 0)
        ::close (from);

    if (into >= 0)
        ::close (into);

    return ok;
}

bool createNewFile (const juce::File& file, bool ownerOnly)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));

    if (descriptor < 0)
        return false;

    // The umask may have taken more away than wanted; the owner has to be able to write it.
    const auto modeSet = ! ownerOnly || ::fchmod (descriptor, S_IRUSR | S_IWUSR) == 0;
    return ::close (descriptor) == 0 && modeSet;
}

// JUCE's own move falls back to deleting the target and copying over it when renaming fails:
// a copy that a full disk could cut short.
bool replaceTarget (const juce::TemporaryFile& temporary)
{
    return ::rename (temporary.getFile().getFullPathName().toRawUTF8(),
                     temporary.getTargetFile().getFullPathName().toRawUTF8()) == 0;
}

void syncFolder (const juce::File& folder)
{
    const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}

void failWritesPastFileSizeLimit()
{
    // Caught rather than ignored: an ignored signal would stay ignored in every program started
    // from here, a caught one goes back to the default with the program's exec.
    struct sigaction action = {};
    action.sa_handler = [] (int) {};
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGXFSZ, &action, nullptr);
}

InstanceLock::InstanceLock (const juce::String& name)
{
    const auto folder = instanceLockFolder();
    folder.createDirectory();

    // The kernel drops the lock with the process however it ends; started programs do not inherit it.
    const auto path = folder.getChildFile (name + ".lock").getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return;

    if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        handle = fd;
        return;
    }

    takenByOther = errno == EWOULDBLOCK;
    ::close (fd);
}

InstanceLock::~InstanceLock()
{
    if (handle != -1)
        ::close (static_cast<int> (handle));
}

QuitSignals::QuitSignals (std::function<void()> quit)
    : onQuit (std::move (quit))
{
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0],
                                              [this] (int fd)
                                              {
                                                  char bytes[16];
                                                  auto signalled = false;

                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                      signalled = true;

                                                  if (signalled)
                                                      onQuit();
                                              });

    quitSignalPipe.store (pipeEnds[1]);
    setQuitSignalHandler (onQuitSignal);
    queuedEvents = std::make_unique<QueuedEventsNudge>();
}

QuitSignals::~QuitSignals()
{
    queuedEvents.reset();

    if (pipeEnds[0] < 0)
        return;

    setQuitSignalHandler (SIG_DFL);
    quitSignalPipe.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

#endif
} // namespace center::shell
