// The program's entry point: JUCE's start creates the application object and runs its loop.

#include "app/Application.h"

START_JUCE_APPLICATION (center::Application)
