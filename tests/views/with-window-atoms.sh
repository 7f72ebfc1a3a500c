#!/bin/sh
# Runs a command on a bare X server (Xvfb started with -noreset) after creating the
# window-manager atoms that JUCE expects to exist; without a window manager nobody else does.
set -e
for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE _NET_WM_PING; do
    xprop -root -f "$atom" 8s -set "$atom" x
    xprop -root -remove "$atom"
done
exec "$@"
