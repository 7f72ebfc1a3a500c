/* What the end-to-end run needs of X besides xdotool, on a display without a window manager:
   "atoms" creates the window-manager atoms that JUCE looks for before it accepts a close
   request; "close WINDOW" sends that request, as a window manager's close button would. */

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main (int argc, char** argv)
{
    if (argc < 2 || (strcmp (argv[1], "close") == 0 && argc < 3))
    {
        fprintf (stderr, "Aufruf: %s atoms | close FENSTER\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "Keine Anzeige.\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (strcmp (argv[1], "close") == 0)
    {
        XEvent event;
        memset (&event, 0, sizeof (event));
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window)strtoul (argv[2], NULL, 0);
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)deleteWindow;
        event.xclient.data.l[1] = CurrentTime;

        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
