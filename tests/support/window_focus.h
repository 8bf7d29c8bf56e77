// Tests that press keys in a window of the test process run beside other tests' windows on
// one virtual display, where each new window takes the focus: the focus changes would release
// every held key (as a player's would be when they switch away). KeepWindowFocus drops the
// window's focus events from SDL's queue for the rest of the process.
#pragma once

void KeepWindowFocus();
