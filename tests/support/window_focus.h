// Tests that press keys in a window of the test process run beside other tests' windows on
// one virtual display, where each new window takes the focus: the focus changes would release
// every held key (as a player's would be when they switch away), and a window that lost the
// focus while the engine started would stay inactive (its mouse let go). KeepWindowFocus
// drops the window's focus events from SDL's queue for the rest of the process and hands the
// window the focus once, whatever the display did with it so far.
#pragma once

void KeepWindowFocus();
