// The host: start-up, the frame, recoverable errors and shutdown.
#pragma once

// Recoverable game error: stops the local server, disconnects the client and abandons the
// rest of the frame. Never returns.
[[noreturn]] void Host_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// End of a game without error. Never returns.
[[noreturn]] void Host_EndGame(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What Host_Error and Host_EndGame throw; only the frame body catches it. Tests that expect
// a Host_Error catch it too.
struct HostAbort {
    char text[1024];
};

// Prints to every spawned client (the console without a networked server).
void Host_BroadcastPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Set once start-up has finished; registering a command after that is fatal.
extern int host_ready;

// What the entry point hands to Host_Init; the host keeps a copy for the whole run. The file
// system reads the base and cache directories from it when it mounts.
struct HostParams {
    const char* base_dir;   // the current directory at start, without a trailing "/"
    const char* cache_dir;  // null: no cache directory
    int arg_count;
    const char** arg_list;
    void* heap_base;
    int heap_size;
};
extern HostParams host_start_params;
