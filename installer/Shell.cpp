#include "Shell.h"

#include "app/Configuration.h"
#include "server/TextFile.h"

#if ! JUCE_WINDOWS
#include <gio/gio.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    return childNamed (folder, name + ".desktop");
#endif
}

#if JUCE_WINDOWS

juce::File localAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
}

juce::File startMenuFolder()
{
    const auto roaming = appDataFolder();

    if (roaming == juce::File())
        return {};

    return roaming.getChildFile ("Microsoft\\Windows\\Start Menu\\Programs");
}

bool createShortcut (const juce::File& program, const juce::String& name, const juce::File& link)
{
    return program.createShortcut (name, link);
}

bool moveToTrash (const juce::File& file)
{
    return file.moveToTrash();
}

bool startProgram (const juce::File& program)
{
    return program.startAsProcess();
}

void restoreArchivedMode (const juce::File&, juce::uint32) {}

#else

namespace
{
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

    juce::File dataHome()
    {
        const auto value = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

        // The base directory rules ignore a relative value.
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File ("~/.local/share");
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
    const auto text = "[Desktop Entry]\nType=Application\nName=" + desktopEntryValue (name) +
                      "\nExec=" + desktopEntryArgument (program.getFullPathName()) + "\n";

    link.getParentDirectory().createDirectory();
    return saveTextFile (link, text, FileAccess::usual, "\n");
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

void restoreArchivedMode (const juce::File& file, juce::uint32 externalAttributes)
{
    // Archivers on Unix keep st_mode in the upper half; others leave no file type there.
    const auto mode = static_cast<mode_t> (externalAttributes >> 16);
    const auto isFolder = S_ISDIR (mode);

    if ((! S_ISREG (mode) && ! isFolder) || file.isSymbolicLink())
        return;

    // Set-id bits are dropped, and a folder stays open to its owner so the install can go on.
    ::chmod (file.getFullPathName().toRawUTF8(), static_cast<mode_t> ((mode & 0777u) | (isFolder ? 0700u : 0u)));
}

#endif
} // namespace center::shell
