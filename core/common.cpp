// Common services: program arguments, byte order, strings, numbers, paths, the tokenizer,
// rotating format buffers, CRC-16 and the ring link.
#include "core/common.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/sys.h"

// ---------------------------------------------------------------------------------------
// Program arguments

enum { MAX_ARGS = 50 };

int com_arg_count = 0;
// Room for 50 given arguments, the 7 options that -safe adds and one closing entry: 58.
const char* com_arg_list[58];
char com_joined_args[1024];
int com_talvo_pack = 0;
int com_merrasin_pack = 0;
int com_standard_game = 1;

// Options that -safe adds, turning off the devices that most often fail.
static const char* const safe_args[] = {
    "-stdvid", "-nolan", "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-dibonly",
};

// Stores the argument pointers, not copies, so the texts must outlive every later lookup.
// Arguments past the fiftieth are dropped.
void COM_InitArgs(int count, const char** texts)
{
    if (count < 0)
        count = 0;
    if (count > MAX_ARGS)
        count = MAX_ARGS;

    // The arguments joined with blanks (argument 0 being empty, the text starts with one).
    const int limit = (int)sizeof com_joined_args - 1;
    // Each argument gets a blank after it, so "a" and "b" give "a b ". Text beyond 1023 characters
    // is cut here, while the argument list keeps the full strings.
    int n = 0;
    for (int i = 0; i < count && n < limit; i++) {
        for (const char* s = texts[i]; *s && n < limit; s++)
            com_joined_args[n++] = *s;
        if (n < limit)
            com_joined_args[n++] = ' ';
    }
    com_joined_args[n] = 0;

    int safe = 0;
    com_arg_count = 0;
    for (int i = 0; i < count; i++) {
        com_arg_list[com_arg_count++] = texts[i];
        if (!strcmp(texts[i], "-safe"))
            safe = 1;
    }
    // The added options go only into the list, where COM_FindArg sees them; the joined text was
    // finished above and doesn't show them.
    if (safe) {
        for (const char* option : safe_args)
            com_arg_list[com_arg_count++] = option;
    }
    // This entry isn't counted, so searches stop before it, yet reading one place past the last
    // argument still finds a string.
    com_arg_list[com_arg_count] = " ";

    com_talvo_pack = 0;
    com_merrasin_pack = 0;
    com_standard_game = 1;
    // The lookup needs the list and its count complete. With both options given, both pack flags
    // are set.
    if (COM_FindArg("-talvo")) {
        com_talvo_pack = 1;
        com_standard_game = 0;
    }
    if (COM_FindArg("-merrasin")) {
        com_merrasin_pack = 1;
        com_standard_game = 0;
    }
}

// Returns the position of the exact, case-sensitive match. The search starts at 1, which leaves 0
// free to mean "not found"; argument 0 is never matched.
int COM_FindArg(const char* text)
{
    for (int i = 1; i < com_arg_count; i++) {
        if (com_arg_list[i] && !strcmp(text, com_arg_list[i]))
            return i;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Byte order: what the run-time test of COM_Setup found (1 little-endian, 0 big-endian).

int com_host_little = COM_BUILT_LITTLE;

// Holds the whole command line; clients are told it as a server variable.
static CvarRecord com_cmdline = CVAR("cmdline", "0", 0, 1);

// COM_InitArgs must have run before this, because the joined text it builds becomes the value of
// cmdline. The variable is registered before it is set.
void COM_Setup()
{
    const uint8_t probe[2] = {1, 0};
    int16_t value;
    // The bytes 1, 0 read as 1 on a little-endian machine and as 256 on a big-endian one.
    memcpy(&value, probe, 2);
    com_host_little = value == 1;
    // The conversions are compiled for one order; a machine of the other would read every
    // file wrongly.
    if (com_host_little != COM_BUILT_LITTLE)
        Sys_FatalError("COM_Setup: this program was built for %s-endian machines",
                       COM_BUILT_LITTLE ? "little" : "big");

    Cvar_RegisterVariable(&com_cmdline);
    Cmd_AddCommand("path", COM_Path_f);
    COM_MountFileSystem();
    Cvar_Set("cmdline", com_joined_args);
}

// ---------------------------------------------------------------------------------------
// Strings

void COM_Memcpy(void* dst, const void* src, int n)
{
    if (n <= 0)
        return;
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // memcpy may only be used on blocks that don't overlap. With overlap and the target one byte
    // ahead, the forward loop repeats the first byte: copying 3 bytes of "abcd" one place up gives
    // "aaaa", where memmove would give "aabc".
    if (d + n <= s || s + n <= d) {
        memcpy(d, s, n);
        return;
    }
    // Overlapping blocks: copy forward, as the word and byte loops always did.
    for (int i = 0; i < n; i++)
        d[i] = s[i];
}

void COM_Strcpy(char* dst, const char* src)
{
    while ((*dst++ = *src++)) {
    }
}

// Writes a single terminator and no padding, and only if there is room: with n = 4, "ab" writes
// three bytes, but "abcd" fills all four and leaves dst unterminated.
void COM_Strncpy(char* dst, const char* src, int n)
{
    int i = 0;
    for (; i < n && src[i]; i++)
        dst[i] = src[i];
    if (i < n)
        dst[i] = 0;
}

int COM_Strlen(const char* text)
{
    return (int)strlen(text);
}

char* COM_Strrchr(const char* text, int ch)
{
    return const_cast<char*>(strrchr(text, ch));
}

void COM_Strcat(char* dst, const char* src)
{
    COM_Strcpy(dst + strlen(dst), src);
}

// Tells only equal (0) from different (-1), so the result can't be used for sorting.
int COM_Strcmp(const char* a, const char* b)
{
    return strcmp(a, b) ? -1 : 0;
}

// Reaching n without a difference counts as equal, which makes this a prefix test when n is the
// prefix's length. With n = 0 everything matches; the listing in cmd.h relies on that for an empty
// prefix.
int COM_Strncmp(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; i++) {
        if (a[i] != b[i])
            return -1;
        if (!a[i])
            return 0;
    }
    return 0;
}

// Folds only a to z, whatever the locale; other bytes compare as they are.
static inline int FoldUpper(int c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

int COM_Strncasecmp(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; i++) {
        int ca = FoldUpper((unsigned char)a[i]);
        int cb = FoldUpper((unsigned char)b[i]);
        if (ca != cb)
            return -1;
        if (!ca)
            return 0;
    }
    return 0;
}

int COM_Strcasecmp(const char* a, const char* b)
{
    // The bound merely stands for "whole string": the comparison ends at the terminator long
    // before it for ordinary text.
    return COM_Strncasecmp(a, b, 99999);
}

// ---------------------------------------------------------------------------------------
// Numbers

int COM_HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Integers wrap like 32-bit arithmetic: the value is built unsigned.
int COM_Atoi(const char* text)
{
    // Multiplying by 2^32 - 1 negates modulo 2^32: for "-5", 5 becomes 0xFFFFFFFB, which is -5 as
    // an int. Leading blanks aren't skipped here, so " 5" gives 0.
    uint32_t sign = 1;
    if (*text == '-') {
        sign = (uint32_t)-1;
        text++;
    }

    uint32_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        for (int d; (d = COM_HexDigit((unsigned char)*text)) >= 0; text++)
            value = value * 16 + (uint32_t)d;
        return (int)(value * sign);
    }
    // A quote gives the code of the character after it: 'A is 65. Bytes above 127 come out
    // negative.
    if (text[0] == '\'')
        return (int)((uint32_t)(int)(signed char)text[1] * sign);
    for (; *text >= '0' && *text <= '9'; text++)
        value = value * 10 + (uint32_t)(*text - '0');
    return (int)(value * sign);
}

float COM_Atof(const char* text)
{
    // Unlike COM_Atoi, this skips leading blanks, and the signed comparison makes bytes above 127
    // count as blanks too.
    while (*text && (signed char)*text <= ' ')
        text++;

    double sign = 1;
    if (*text == '-') {
        sign = -1;
        text++;
    }

    double value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        for (int d; (d = COM_HexDigit((unsigned char)*text)) >= 0; text++)
            value = value * 16 + d;
        return (float)(value * sign);
    }
    if (text[0] == '\'')
        return (float)(sign * (signed char)text[1]);

    int digits = 0;
    int point = -1;  // digits before the last point, -1 without one
    // Digits are gathered as if there were no point, then divided by 10 for each digit after the
    // last one: "1.25" is 125 / 10 / 10, and "1.2.3" gives 12.3. Exponents aren't read, so "1e5"
    // is 1.
    for (;; text++) {
        if (*text == '.') {
            point = digits;
        } else if (*text >= '0' && *text <= '9') {
            value = value * 10 + (*text - '0');
            digits++;
        } else {
            break;
        }
    }
    if (point >= 0) {
        for (int i = point; i < digits; i++)
            value /= 10;
    }
    return (float)(value * sign);
}

// Keeps the low 32 bits of the whole part, as integer arithmetic would: 4294967301.0 gives 5 and
// 3000000000.0 gives -1294967296. Converting such values directly to int is undefined in C++,
// hence the range test first. NaN and infinities give 0.
int COM_WrapToInt(double x)
{
    if (x > -2147483648.0 && x < 2147483648.0)
        return (int)x;
    if (!std::isfinite(x))
        return 0;
    double r = std::fmod(std::trunc(x), 4294967296.0);  // exact: |r| < 2^32
    if (r < 0)
        r += 4294967296.0;
    return (int)(uint32_t)r;
}

// ---------------------------------------------------------------------------------------
// Paths

const char* COM_PathTail(const char* path)
{
    const char* tail = path;
    for (const char* s = path; *s; s++) {
        if (*s == '/' || *s == '\\')
            tail = s + 1;
    }
    return tail;
}

// Copies count characters and a terminator, cut to fit outsize.
static void CopyCut(char* out, size_t outsize, const char* src, size_t count)
{
    // Without this test, outsize - 1 would wrap to a huge size.
    if (outsize == 0)
        return;
    if (count > outsize - 1)
        count = outsize - 1;
    memcpy(out, src, count);
    out[count] = 0;
}

void COM_DropExtension(const char* path, char* out, size_t outsize)
{
    // The cut is at the first dot of the whole path, so "maps/e1.v2.bsp" becomes "maps/e1";
    // without a dot everything is copied.
    CopyCut(out, outsize, path, strcspn(path, "."));
}

const char* COM_ExtensionOf(const char* path)
{
    // Shared by all calls: the next one with a dot overwrites the result. It holds at most 7
    // characters, taken from after the first dot, so "a.tar.gz" gives "tar.gz".
    static char extension[8];
    const char* dot = strchr(path, '.');
    if (!dot)
        return "";
    CopyCut(extension, sizeof extension, dot + 1, strnlen(dot + 1, sizeof extension - 1));
    return extension;
}

void COM_BaseName(const char* path, char* out, size_t outsize)
{
    // Takes what lies between the last dot and the slash before it: in "progs/player.mdl" the dot
    // is at 12 and the slash at 5, giving the 6 characters "player". Without a dot, dot is 0 and
    // slash -1, which ends in the "?model?" case below.
    const char* last_dot = strrchr(path, '.');
    ptrdiff_t dot = last_dot ? last_dot - path : 0;
    // The start of the path counts as a slash in front of the first character.
    ptrdiff_t slash = dot - 1;
    while (slash >= 0 && path[slash] != '/')
        slash--;
    if (dot - slash < 2) {
        CopyCut(out, outsize, "?model?", 7);
        return;
    }
    CopyCut(out, outsize, path + slash + 1, (size_t)(dot - slash - 1));
}

void COM_AddExtensionIfMissing(char* path, size_t pathsize, const char* extension)
{
    size_t len = strlen(path);
    // The first character itself is not examined.
    for (size_t i = len; i-- > 1;) {
        // A dot in a directory name doesn't count, so "v1.0/demo" still gets the extension.
        if (path[i] == '/')
            break;
        if (path[i] == '.')
            return;
    }
    // With no room for even one more character the path stays as it is; otherwise the extension is
    // cut to fit, so "demo" in 7 bytes with ".dem" becomes "demo.d".
    if (len + 1 >= pathsize)
        return;
    CopyCut(path + len, pathsize - len, extension, strlen(extension));
}

// ---------------------------------------------------------------------------------------
// Tokens

char com_parsed_token[1024];
// Both flags describe the latest COM_ParseToken call. This one tells an empty quoted token from no
// token, as both leave the buffer empty.
int com_token_quoted = 0;
int com_token_cut = 0;

static inline int IsBlank(char c)
{
    // The signed comparison makes the terminator and bytes above 127 blank as well, so a loop that
    // skips blanks must test for the end itself.
    return (signed char)c <= ' ';
}

static inline int IsSingleToken(char c)
{
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

// A token longer than the buffer keeps its first 1023 characters; the rest of it is
// skipped all the same.
const char* COM_ParseToken(const char* text)
{
    const int limit = (int)sizeof com_parsed_token - 1;
    int len = 0;
    com_parsed_token[0] = 0;
    com_token_quoted = 0;
    com_token_cut = 0;
    // Null is accepted so that the result of one call can be passed straight to the next until the
    // text runs out.
    if (!text)
        return nullptr;

    for (;;) {
        while (*text && IsBlank(*text))
            text++;
        if (!*text)
            return nullptr;
        if (text[0] == '/' && text[1] == '/') {
            while (*text && *text != '\n')
                text++;
            // Blanks or another comment may follow, so skipping starts over.
            continue;
        }
        break;
    }

    if (*text == '"') {
        com_token_quoted = 1;
        text++;
        for (; *text && *text != '"'; text++) {
            if (len < limit)
                com_parsed_token[len++] = *text;
            else
                com_token_cut = 1;
        }
        com_parsed_token[len] = 0;
        // Steps over the closing quote. If it is missing, the token runs to the end of the text,
        // and the pointer stays on the terminator for the next call to return null.
        return *text ? text + 1 : text;
    }

    if (IsSingleToken(*text)) {
        com_parsed_token[0] = *text;
        com_parsed_token[1] = 0;
        return text + 1;
    }

    // The terminator counts as blank, so this loop also stops at the end of the text. A quote or
    // "//" inside a word doesn't end it: a//b is one token, while x:1 is three.
    for (; !IsBlank(*text) && !IsSingleToken(*text); text++) {
        if (len < limit)
            com_parsed_token[len++] = *text;
        else
            com_token_cut = 1;
    }
    com_parsed_token[len] = 0;
    return text;
}

// ---------------------------------------------------------------------------------------
// Rotating format buffers: a result is cut to 1023 characters.

static char temp_format_buffers[8][1024];
static int temp_format_next = 0;

char* COM_TempFormat(const char* fmt, ...)
{
    char* out = temp_format_buffers[temp_format_next];
    // The mask works because the buffer count is a power of two. A result lasts until the eighth
    // call after it, so callers that keep one longer must copy it.
    temp_format_next = (temp_format_next + 1) & 7;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(out, sizeof temp_format_buffers[0], fmt, ap);
    va_end(ap);
    return out;
}

// ---------------------------------------------------------------------------------------
// CRC-16/CCITT-FALSE

struct CrcTable {
    uint16_t entry[256];
    // Runs at compile time through the constexpr table below. Each entry is the effect of one byte
    // shifted through 8 steps: for i = 1, seven shifts turn 0x0100 into 0x8000, and the eighth
    // drops that bit and leaves 0x1021.
    constexpr CrcTable() : entry()
    {
        for (int i = 0; i < 256; i++) {
            uint16_t r = (uint16_t)(i << 8);
            for (int bit = 0; bit < 8; bit++)
                r = (uint16_t)(r & 0x8000 ? r << 1 ^ 0x1021 : r << 1);
            entry[i] = r;
        }
    }
};
static constexpr CrcTable crc_table;

void CRC_Start(uint16_t* crc)
{
    *crc = 0xFFFF;
}

// The register's high byte combined with the new byte picks the table entry, and the cast drops
// what was shifted out. From 0xFFFF, byte 0xFF picks entry 0 and gives 0xFF00.
void CRC_AddByte(uint16_t* crc, uint8_t byte)
{
    *crc = (uint16_t)(*crc << 8 ^ crc_table.entry[(*crc >> 8 ^ byte) & 0xFF]);
}

// Gives the same value as CRC_Start followed by CRC_AddByte for each byte in order; a length of 0
// gives 0xFFFF.
uint16_t CRC_OfBlock(const uint8_t* data, int length)
{
    uint16_t crc;
    CRC_Start(&crc);
    for (int i = 0; i < length; i++)
        CRC_AddByte(&crc, data[i]);
    return crc;
}

// ---------------------------------------------------------------------------------------
// Ring links

void Link_Clear(RingLink* link)
{
    // A link pointing to itself is an empty ring, so the functions below need no null tests.
    link->prev = link->next = link;
}

// Only the neighbours change; the removed link still points into the ring until it is cleared or
// inserted again.
void Link_Remove(RingLink* link)
{
    link->next->prev = link->prev;
    link->prev->next = link->next;
}

// The link must not be in a ring already, or its old neighbours would keep pointing to it.
// Inserting before a ring's head puts it at the end.
void Link_InsertBefore(RingLink* link, RingLink* at)
{
    link->next = at;
    // at->prev has to be read before the last line overwrites it.
    link->prev = at->prev;
    link->prev->next = link;
    link->next->prev = link;
}
