// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

// The key system's console and chat state, and the connection test (core/console.cpp).
int key_dest = 0;
int chat_to_team = 0;
char chat_line[256];
ConsoleEditLines key_lines;
int key_edit_line = 0;
int key_edit_pos = 1;
int key_insert_mode = 0;
int CL_IsConnected() { return 0; }
