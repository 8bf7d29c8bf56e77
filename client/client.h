// The client: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in client_hooks.cpp).
#pragma once

#include <cstdint>

// The key system's console and chat state, and the connection test (core/console.cpp).
extern int key_dest;  // 0 game, 1 console, 2 chat line, 3 classic menu, 4 chat and console, 5 quick menu
extern int chat_to_team;
extern char chat_line[256];
using ConsoleEditLines = char[32][256];
extern ConsoleEditLines key_lines;  // each line begins with the "]" prompt
extern int key_edit_line;
extern int key_edit_pos;
extern int key_insert_mode;
int CL_IsConnected();  // 1 while the client's connection state is connected
