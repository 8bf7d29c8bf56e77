// Message buffers and the wire encodings of the game protocol.
#include "core/msg.h"

#include <cstring>

#include "core/common.h"
#include "core/memory.h"
#include "core/sys.h"
#include "net/net.h"

int msg_read_pos = 0;
int msg_bad_read = 0;
char msg_string_buffer[2048];

// ---------------------------------------------------------------------------------------
// Buffers

void SZ_AllocStorage(sizebuf* buf, int size)
{
    if (size < 1024)
        size = 1024;
    buf->data = static_cast<uint8_t*>(Hunk_AllocName(size, "sizebuf"));
    buf->maxsize = size;
    buf->cursize = 0;
}

void SZ_Empty(sizebuf* buf)
{
    buf->cursize = 0;
    buf->overflowed = 0;
}

void* SZ_GetSpace(sizebuf* buf, int n)
{
    if (buf->cursize + n > buf->maxsize) {
        if (!buf->allowoverflow)
            Sys_FatalError("SZ_GetSpace: overflow without allowoverflow set");
        if (n > buf->maxsize)
            Sys_FatalError("SZ_GetSpace: %i is > full buffer size", n);
        // The owner sees the flag and deals with the lost contents.
        buf->overflowed = 1;
        buf->cursize = 0;
    }
    void* p = buf->data + buf->cursize;
    buf->cursize += n;
    return p;
}

void SZ_Append(sizebuf* buf, const void* data, int n)
{
    memcpy(SZ_GetSpace(buf, n), data, n);
}

void SZ_AppendText(sizebuf* buf, const char* text)
{
    int len = (int)strlen(text);
    // A text after a terminated one joins it, writing over the old terminator. When the
    // text does not fit, the buffer is about to be emptied, and an empty buffer takes the
    // text with a terminator of its own (joining there would write before the storage).
    if (buf->cursize > 0 && buf->data[buf->cursize - 1] == 0 && buf->cursize + len <= buf->maxsize) {
        uint8_t* p = static_cast<uint8_t*>(SZ_GetSpace(buf, len));
        memcpy(p - 1, text, len + 1);
        return;
    }
    memcpy(SZ_GetSpace(buf, len + 1), text, len + 1);
}

// ---------------------------------------------------------------------------------------
// Writers

void MSG_PutChar(sizebuf* buf, int c)
{
    uint8_t* p = static_cast<uint8_t*>(SZ_GetSpace(buf, 1));
    p[0] = (uint8_t)c;
}

void MSG_PutByte(sizebuf* buf, int c)
{
    uint8_t* p = static_cast<uint8_t*>(SZ_GetSpace(buf, 1));
    p[0] = (uint8_t)c;
}

void MSG_PutShort(sizebuf* buf, int c)
{
    uint8_t* p = static_cast<uint8_t*>(SZ_GetSpace(buf, 2));
    p[0] = (uint8_t)c;
    p[1] = (uint8_t)(c >> 8);
}

void MSG_PutLong(sizebuf* buf, int c)
{
    uint8_t* p = static_cast<uint8_t*>(SZ_GetSpace(buf, 4));
    p[0] = (uint8_t)c;
    p[1] = (uint8_t)(c >> 8);
    p[2] = (uint8_t)(c >> 16);
    p[3] = (uint8_t)(c >> 24);
}

void MSG_PutFloat(sizebuf* buf, float f)
{
    int32_t bits;
    memcpy(&bits, &f, 4);
    bits = LE_Long(bits);
    SZ_Append(buf, &bits, 4);
}

void MSG_PutString(sizebuf* buf, const char* s)
{
    if (!s) {
        SZ_Append(buf, "", 1);
        return;
    }
    SZ_Append(buf, s, (int)strlen(s) + 1);
}

void MSG_PutCoord(sizebuf* buf, float f)
{
    // x 8 is exact in double precision, so no value turns infinite on the way.
    MSG_PutShort(buf, COM_WrapToInt((double)f * 8.0));
}

void MSG_PutAngle(sizebuf* buf, float degrees)
{
    const float k = 0.7111111283302307f;  // 256/360
    float steps = degrees * k;
    int byte = degrees >= 0 ? COM_WrapToInt(steps + 0.5) : COM_WrapToInt(steps - 0.5);
    MSG_PutByte(buf, byte & 255);
}

// ---------------------------------------------------------------------------------------
// Readers: NetReceiveBuffer, from msg_read_pos. A value that would run past the end sets
// msg_bad_read and yields -1 without moving.

void MSG_StartReading()
{
    msg_read_pos = 0;
    msg_bad_read = 0;
}

// Returns the bytes of a value of the given width and advances past them, or null.
static inline const uint8_t* MSG_Take(int width)
{
    if (msg_read_pos < 0 || msg_read_pos + width > NetReceiveBuffer.cursize) {
        msg_bad_read = 1;
        return nullptr;
    }
    const uint8_t* p = NetReceiveBuffer.data + msg_read_pos;
    msg_read_pos += width;
    return p;
}

int MSG_GetChar()
{
    const uint8_t* p = MSG_Take(1);
    return p ? (int)(int8_t)p[0] : -1;
}

int MSG_GetByte()
{
    const uint8_t* p = MSG_Take(1);
    return p ? (int)p[0] : -1;
}

int MSG_GetShort()
{
    const uint8_t* p = MSG_Take(2);
    return p ? (int)(int16_t)(uint16_t)(p[0] | p[1] << 8) : -1;
}

int MSG_GetLong()
{
    const uint8_t* p = MSG_Take(4);
    if (!p)
        return -1;
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

float MSG_GetFloat()
{
    const uint8_t* p = MSG_Take(4);
    if (!p)
        return -1.0f;
    int32_t bits;
    memcpy(&bits, p, 4);
    bits = LE_Long(bits);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

const char* MSG_GetString()
{
    int len = 0;
    // Ends at the end of the message, a 0 or a byte 255 (both consumed), or the limit,
    // which leaves the rest of the text unread.
    while (len < (int)sizeof msg_string_buffer - 1) {
        int c = MSG_GetChar();
        if (c == -1 || c == 0)
            break;
        msg_string_buffer[len++] = (char)c;
    }
    msg_string_buffer[len] = 0;
    return msg_string_buffer;
}

float MSG_GetCoord()
{
    return (float)MSG_GetShort() * 0.125f;
}

float MSG_GetAngle()
{
    return (float)MSG_GetChar() * 1.40625f;
}
