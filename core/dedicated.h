// The dedicated server's own console (stdin/stdout) and the console proxy.
#pragma once

// Prints to the dedicated console; nothing unless the program runs dedicated.
void Sys_DedicatedPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
