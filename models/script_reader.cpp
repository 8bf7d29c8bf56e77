/*
 * Cuts a length-limited stream into whitespace-separated tokens, kept one at a time in a single
 * buffer. Number () may leave all or part of that buffer pending, and Next () serves what is
 * pending before it takes more bytes. As reading on overwrites the buffer, a caller copies a word
 * it still needs. Script_Open supplies the stream and its length, and the reader then owns the
 * stream.
 */
#include "models/script_reader.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/common.h"
#include "core/filesys.h"

ScriptReader::ScriptReader(FILE* stream, int length) : stream_(stream), remaining_(length > 0 ? length : 0)
{
    token_[0] = 0;
}

ScriptReader::~ScriptReader()
{
    if (stream_)
        fclose(stream_);
}

int ScriptReader::ReadByte()
{
    if (remaining_ <= 0 || !stream_)
        return -1;
    int c = getc(stream_);
    if (c == EOF) {
        // A stream shorter than its stated length ends for good here: later calls stop at the test
        // above.
        remaining_ = 0;
        return -1;
    }
    remaining_--;
    return c;
}

static bool ScriptSpace(int c)
{
    // A zero byte separates tokens like a blank.
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool ScriptReader::Next()
{
    if (pending_at_ >= 0) {
        // Source and target overlap; the + 1 moves the terminating zero too.
        memmove(token_, token_ + pending_at_, strlen(token_ + pending_at_) + 1);
        pending_at_ = -1;
        return true;
    }
    int c;
    do
        c = ReadByte();
    while (c >= 0 && ScriptSpace(c));
    if (c < 0) {
        token_[0] = 0;
        return false;
    }
    int n = 0;
    for (; c >= 0 && !ScriptSpace(c); c = ReadByte())
        if (n < SCRIPT_TOKEN_MAX)
            token_[n++] = static_cast<char>(c);
    token_[n] = 0;
    return true;
}

bool ScriptReader::Is(const char* keyword) const
{
    return COM_Strcasecmp(token_, keyword) == 0;
}

const char* ScriptReader::Word()
{
    if (!Next())
        return "";
    return token_;
}

float ScriptReader::Number()
{
    if (!Next())
        return 0;
    char* end = nullptr;
    float value = strtof(token_, &end);
    if (end == token_) {
        pending_at_ = 0;
        return 0;
    }
    // For "12px" the value is 12 and pending_at_ becomes 2, so the next token is "px".
    if (*end)
        pending_at_ = static_cast<int>(end - token_);
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return value > 0 ? FLT_MAX : -FLT_MAX;
    return value;
}

FILE* Script_Open(const char* first, const char* fallback, int* length)
{
    FILE* stream = nullptr;
    *length = COM_FindFileStream(first, &stream);
    if (!stream)
        *length = COM_FindFileStream(fallback, &stream);
    return stream;
}

void Script_CopyName(char* field, int size, const char* word)
{
    snprintf(field, static_cast<size_t>(size), "%s", word);
}
