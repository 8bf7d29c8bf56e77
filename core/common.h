// Common services: program arguments, byte order, strings, numbers, paths, the tokenizer,
// rotating format buffers, CRC-16 and the ring link.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Program arguments
extern int com_arg_count;
extern const char* com_arg_list[58];
extern char com_joined_args[1024];
extern int com_talvo_pack;
extern int com_merrasin_pack;
extern int com_standard_game;

void COM_InitArgs(int count, const char** texts);
int COM_FindArg(const char* text);
void COM_Setup();

// Byte order. The LE_ routines convert between host and little-endian order, the BE_
// routines between host and big-endian order. The host order is the one the program was
// built for, so every conversion inlines to nothing or to one byte reversal; COM_Setup's
// run-time test checks that the machine agrees (com_host_little holds what it found).
inline constexpr bool COM_BUILT_LITTLE = std::endian::native == std::endian::little;
extern int com_host_little;

inline int16_t COM_SwapShort(int16_t v)
{
    const uint16_t u = (uint16_t)v;
    return (int16_t)(uint16_t)(u << 8 | u >> 8);
}
inline int32_t COM_SwapLong(int32_t v)
{
    const uint32_t u = (uint32_t)v;
    return (int32_t)(u >> 24 | (u >> 8 & 0xFF00) | (u << 8 & 0xFF0000) | u << 24);
}
inline float COM_SwapFloat(float v)
{
    return std::bit_cast<float>(COM_SwapLong(std::bit_cast<int32_t>(v)));
}

inline int16_t LE_Short(int16_t v) { return COM_BUILT_LITTLE ? v : COM_SwapShort(v); }
inline int16_t BE_Short(int16_t v) { return COM_BUILT_LITTLE ? COM_SwapShort(v) : v; }
inline int32_t LE_Long(int32_t v) { return COM_BUILT_LITTLE ? v : COM_SwapLong(v); }
inline int32_t BE_Long(int32_t v) { return COM_BUILT_LITTLE ? COM_SwapLong(v) : v; }
inline float LE_Float(float v) { return COM_BUILT_LITTLE ? v : COM_SwapFloat(v); }
inline float BE_Float(float v) { return COM_BUILT_LITTLE ? COM_SwapFloat(v) : v; }

// Strings. The compares give 0 for equal and -1 otherwise, never an ordering.
void COM_Memcpy(void* dst, const void* src, int n);
void COM_Strcpy(char* dst, const char* src);
void COM_Strncpy(char* dst, const char* src, int n);
int COM_Strlen(const char* text);
char* COM_Strrchr(const char* text, int ch);
void COM_Strcat(char* dst, const char* src);
int COM_Strcmp(const char* a, const char* b);
int COM_Strncmp(const char* a, const char* b, int n);
int COM_Strcasecmp(const char* a, const char* b);
int COM_Strncasecmp(const char* a, const char* b, int n);

// Numbers
int COM_Atoi(const char* text);
// The value of a hexadecimal digit of either case, -1 for any other character.
int COM_HexDigit(int c);
float COM_Atof(const char* text);
// The integer part (toward zero) of x, wrapped modulo 2^32 the way a 32-bit integer wraps;
// NaN and infinities give 0. Converts any float without undefined behaviour.
int COM_WrapToInt(double x);

// Paths. The writers take the size of the caller's buffer and never write past it.
const char* COM_PathTail(const char* path);
void COM_DropExtension(const char* path, char* out, size_t outsize);
const char* COM_ExtensionOf(const char* path);
void COM_BaseName(const char* path, char* out, size_t outsize);
void COM_AddExtensionIfMissing(char* path, size_t pathsize, const char* extension);

// Tokens: the result lives in com_parsed_token until the next call, which also says whether
// the token stood in double quotes (a quoted "}" is a text, not a closing brace) and whether
// it was longer than the buffer and lost its end.
extern char com_parsed_token[1024];
extern int com_token_quoted;
extern int com_token_cut;
const char* COM_ParseToken(const char* text);

// Formats into one of eight rotating 1024-byte buffers.
char* COM_TempFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// CRC-16/CCITT-FALSE
void CRC_Start(uint16_t* crc);
void CRC_AddByte(uint16_t* crc, uint8_t byte);
uint16_t CRC_OfBlock(const uint8_t* data, int length);

// A circular doubly linked list link; the head is a RingLink of its own.
struct RingLink {
    RingLink* prev;
    RingLink* next;
};
void Link_Clear(RingLink* link);
void Link_Remove(RingLink* link);
void Link_InsertBefore(RingLink* link, RingLink* at);
