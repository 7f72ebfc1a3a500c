/* The demo program: built once per demo release, with its name and version baked in. Starting it
   appends "<date> <name> <version> gestartet" to halvorn-demo.log in the user's home folder
   (HOME; %USERPROFILE% on Windows), which shows that, and which version, ran. A number of
   seconds as its argument keeps it running that long, as a program the user still has open. */

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#ifdef _WIN32
#include <wchar.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef PROGRAM_NAME
#error "PROGRAM_NAME and PROGRAM_VERSION are given by the build"
#endif

static FILE* openLog (void)
{
#ifdef _WIN32
    const wchar_t* home = _wgetenv (L"USERPROFILE");
    wchar_t path[32768];

    if (home == NULL || _snwprintf (path, 32767, L"%ls\\halvorn-demo.log", home) < 0)
        return NULL;

    path[32767] = 0;
    return _wfopen (path, L"a");
#else
    const char* home = getenv ("HOME");
    char path[4096];

    if (home == NULL || snprintf (path, sizeof path, "%s/halvorn-demo.log", home) >= (int) sizeof path)
        return NULL;

    return fopen (path, "a");
#endif
}

static void stayOpen (unsigned int seconds)
{
#ifdef _WIN32
    Sleep (seconds * 1000u);
#else
    while (seconds > 0)
        seconds = sleep (seconds);
#endif
}

int main (int argc, char** argv)
{
    const time_t now = time (NULL);
    const struct tm* local = localtime (&now);
    char stamp[32] = "";
    FILE* log = openLog();

    if (local != NULL)
        strftime (stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);

    if (log == NULL)
        return 1;

    fprintf (log, "%s %s %s gestartet\n", stamp, PROGRAM_NAME, PROGRAM_VERSION);

    if (fclose (log) != 0)
        return 1;

    printf ("%s %s gestartet.\n", PROGRAM_NAME, PROGRAM_VERSION);
    fflush (stdout);

    if (argc > 1)
        stayOpen ((unsigned int) strtoul (argv[1], NULL, 10));

    return 0;
}
