// Message buffers and the wire encodings of the game protocol (all little-endian).
#pragma once

#include <cstdint>

struct sizebuf {
    int allowoverflow;  // non-zero: a write that does not fit empties the buffer
    int overflowed;     // set when that happened; the owner tests and clears it
    uint8_t* data;      // storage, never owned or freed by the buffer
    int maxsize;
    int cursize;
};

void SZ_AllocStorage(sizebuf* buf, int size);
void SZ_Empty(sizebuf* buf);
void* SZ_GetSpace(sizebuf* buf, int n);
void SZ_Append(sizebuf* buf, const void* data, int n);
void SZ_AppendText(sizebuf* buf, const char* text);

void MSG_PutChar(sizebuf* buf, int c);
void MSG_PutByte(sizebuf* buf, int c);
void MSG_PutShort(sizebuf* buf, int c);
void MSG_PutLong(sizebuf* buf, int c);
void MSG_PutFloat(sizebuf* buf, float f);
void MSG_PutString(sizebuf* buf, const char* s);
void MSG_PutCoord(sizebuf* buf, float f);
void MSG_PutAngle(sizebuf* buf, float degrees);

// Reading state: the readers read NetReceiveBuffer (net/net.h) up to its current size.
extern int msg_read_pos;
extern int msg_bad_read;
extern char msg_string_buffer[2048];

void MSG_StartReading();
int MSG_GetChar();
int MSG_GetByte();
int MSG_GetShort();
int MSG_GetLong();
float MSG_GetFloat();
const char* MSG_GetString();
float MSG_GetCoord();
float MSG_GetAngle();
