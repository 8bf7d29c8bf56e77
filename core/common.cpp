// Common services (placeholder: replaced by the real routines).
#include "core/common.h"

#include <cstring>

int com_arg_count = 0;
const char* com_arg_list[58];
char com_joined_args[1024];
int com_talvo_pack = 0;
int com_merrasin_pack = 0;
int com_standard_game = 1;
char com_parsed_token[1024];

static int16_t ShortSame(int16_t v) { return v; }
static int32_t LongSame(int32_t v) { return v; }
static float FloatSame(float v) { return v; }
int16_t (*LE_Short)(int16_t) = ShortSame;
int16_t (*BE_Short)(int16_t) = ShortSame;
int32_t (*LE_Long)(int32_t) = LongSame;
int32_t (*BE_Long)(int32_t) = LongSame;
float (*LE_Float)(float) = FloatSame;
float (*BE_Float)(float) = FloatSame;

void COM_InitArgs(int, const char**) {}
int COM_FindArg(const char*) { return 0; }
void COM_Setup() {}
void COM_Memcpy(void* dst, const void* src, int n) { memcpy(dst, src, n); }
void COM_Strcpy(char* dst, const char* src) { strcpy(dst, src); }
void COM_Strncpy(char* dst, const char* src, int n) { strncpy(dst, src, n); }
int COM_Strlen(const char* text) { return (int)strlen(text); }
char* COM_Strrchr(const char* text, int ch) { return const_cast<char*>(strrchr(text, ch)); }
void COM_Strcat(char* dst, const char* src) { strcat(dst, src); }
int COM_Strcmp(const char* a, const char* b) { return strcmp(a, b) ? -1 : 0; }
int COM_Strncmp(const char* a, const char* b, int n) { return strncmp(a, b, n) ? -1 : 0; }
int COM_Strcasecmp(const char* a, const char* b) { return strcasecmp(a, b) ? -1 : 0; }
int COM_Strncasecmp(const char* a, const char* b, int n) { return strncasecmp(a, b, n) ? -1 : 0; }
int COM_Atoi(const char*) { return 0; }
float COM_Atof(const char*) { return 0; }
const char* COM_PathTail(const char* path) { return path; }
void COM_DropExtension(const char*, char* out, size_t) { out[0] = 0; }
const char* COM_ExtensionOf(const char*) { return ""; }
void COM_BaseName(const char*, char* out, size_t) { out[0] = 0; }
void COM_AddExtensionIfMissing(char*, size_t, const char*) {}
const char* COM_ParseToken(const char*) { return nullptr; }
char* COM_TempFormat(const char*, ...) { static char b[1024]; b[0] = 0; return b; }
void CRC_Start(uint16_t* crc) { *crc = 0xFFFF; }
void CRC_AddByte(uint16_t*, uint8_t) {}
uint16_t CRC_OfBlock(const uint8_t*, int) { return 0; }
void Link_Clear(RingLink*) {}
void Link_Remove(RingLink*) {}
void Link_InsertBefore(RingLink*, RingLink*) {}
