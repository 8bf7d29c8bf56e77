// Console output.
#pragma once

// Always prints (and echoes to a dedicated server's console).
void Con_Message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints only while the cvar "developer" is non-zero.
void Con_DevMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints while screen updates are held off.
void Con_MessageNoRedraw(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
