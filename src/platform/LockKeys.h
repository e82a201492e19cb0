#pragma once

// The states of the keyboard's lock keys, for the status bar's CAP, NUM and SCRL panes.
struct CLockKeys
{
    bool known = false; // false where the window system does not tell
    bool caps = false, num = false, scroll = false;
};

// Asks the X server (the xcb platform) for its lock indicators; unknown on other platforms.
CLockKeys ReadLockKeys();
