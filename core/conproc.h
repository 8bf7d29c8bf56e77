// The console proxy: a controlling process that started a dedicated server drives its
// console through a shared memory file and two event descriptors given on the command line
// (-HFILE, -HPARENT, -HCHILD). A thread of the server waits for the parent's event, serves
// the request in the shared memory and signals the child event.
//
// Shared memory, 32-bit little-endian words:
//   offset 0: request code (2, 3, 4, 5); the answer's result (1 success, 0 failure)
//   offset 4: arguments / answer data; offset 8: second argument of request 3
//   2 type the zero-terminated text at offset 4 into the console input (line feeds become
//     carriage returns, in the shared memory too)
//   3 read the console screen from column 0 of line [4] to the end of line [8], 80
//     characters a line, into offset 4, zero-terminated; cut short to fit the memory
//   4 the screen height in lines at offset 4
//   5 set the screen to 80 columns by [4] lines
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the proxy when all three descriptors are non-zero.
void ConProc_Init(int mapping, int request_event, int answer_event);
// Tells the proxy thread to end; does not wait for it.
void ConProc_Shutdown();

// Serves the request held in a mapped view of size bytes.
void ConProc_ServeRequest(uint8_t* view, size_t size);

int ConProc_TypeText(char* text, size_t room);          // request 2
int ConProc_ReadLines(char* dest, size_t room, int first, int last);  // request 3
int ConProc_GetHeight(int* lines);                      // request 4
int ConProc_SetHeight(int lines);                       // request 5
int ConProc_SetConsoleSize(int columns, int lines);

extern int conproc_mapping;
extern int conproc_request_event;
extern int conproc_answer_event;
extern int conproc_done_event;  // -1 until the proxy started
extern int conproc_input;       // write end of the typed text, -1 until the proxy started
