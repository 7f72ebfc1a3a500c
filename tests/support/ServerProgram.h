// The stand-in server program (tools/) started as a child process, for tests that need it as
// the system meets it: its options, its pace, its demo catalogue.

#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace center::testing
{
/** The program running with the given arguments until destroyed; its base URL is the first
    line it prints. */
class ServerProgram
{
public:
    explicit ServerProgram (const juce::StringArray& arguments)
    {
        auto commandLine = arguments;
        commandLine.insert (0, juce::File (CENTER_STANDIN_SERVER_PROGRAM).getFullPathName());

        if (process.start (commandLine, juce::ChildProcess::wantStdOut))
            url = readLine();
    }

    ~ServerProgram() { stop(); }

    /** Ends the program, and with it every connection it holds. */
    void stop()
    {
        process.kill();
        process.waitForProcessToFinish (5000);
    }

    /** Waits for the program to end by itself; its exit code, or -1 when it keeps running. */
    int exitCode()
    {
        if (! process.waitForProcessToFinish (10000))
            return -1;

        return (int) process.getExitCode();
    }

    juce::String url;

private:
    juce::String readLine()
    {
        std::string line;
        char c = 0;

        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;

        // Text-mode output ends its lines with CR LF on Windows.
        return juce::String (line).trimCharactersAtEnd ("\r");
    }

    juce::ChildProcess process;

    JUCE_DECLARE_NON_COPYABLE (ServerProgram)
};
} // namespace center::testing
