// Windows' rules for file names, which product ids, program folders and archive entries share
// whatever system the program runs on, so that what works here also works there.

#pragma once

#include <juce_core/juce_core.h>

namespace center
{
/** A character that Windows does not allow in a file name: a control character or one of
    < > : " / \ | ? * */
bool isForbiddenInFileName (juce::juce_wchar c);

/** A name that Windows takes as a device (CON, PRN, AUX, NUL, COM1 to COM9 and COM¹ to COM³,
    LPT1 to LPT9 and LPT¹ to LPT³), in any letter case and whatever extension follows. */
bool isReservedDeviceName (const juce::String& name);

/** The display name as a folder and shortcut name: characters that Windows forbids become
    "_", trailing dots and blanks go. Empty when no safe name can be made of it. */
juce::String safeProgramName (const juce::String& productName);

/** The name or path as the file system that programs are placed on compares it: two names are
    one there exactly when their folded forms are equal. Windows folds with its file system's own
    upper-case mapping, the one its ordinal comparison ignoring case uses; other systems with
    Unicode's simple case folding, so that "Äpfel" and "äpfel" are one name everywhere. */
juce::String foldedName (const juce::String& name);
} // namespace center
