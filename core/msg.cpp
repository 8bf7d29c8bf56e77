// Message buffers (placeholder: replaced by the real encoders).
#include "core/msg.h"

int msg_read_pos = 0;
int msg_bad_read = 0;
char msg_string_buffer[2048];

void SZ_AllocStorage(sizebuf*, int) {}
void SZ_Empty(sizebuf*) {}
void* SZ_GetSpace(sizebuf*, int) { return nullptr; }
void SZ_Append(sizebuf*, const void*, int) {}
void SZ_AppendText(sizebuf*, const char*) {}
void MSG_PutChar(sizebuf*, int) {}
void MSG_PutByte(sizebuf*, int) {}
void MSG_PutShort(sizebuf*, int) {}
void MSG_PutLong(sizebuf*, int) {}
void MSG_PutFloat(sizebuf*, float) {}
void MSG_PutString(sizebuf*, const char*) {}
void MSG_PutCoord(sizebuf*, float) {}
void MSG_PutAngle(sizebuf*, float) {}
void MSG_StartReading() {}
int MSG_GetChar() { return -1; }
int MSG_GetByte() { return -1; }
int MSG_GetShort() { return -1; }
int MSG_GetLong() { return -1; }
float MSG_GetFloat() { return -1; }
const char* MSG_GetString() { return ""; }
float MSG_GetCoord() { return 0; }
float MSG_GetAngle() { return 0; }
