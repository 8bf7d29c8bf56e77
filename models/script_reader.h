// The one syntax of the engine's script files (scripts/textures.txt, scripts/models.txt,
// scripts/crosshair.txt, scripts/skybox.txt): whitespace-separated tokens, an entry name,
// then a body between "{" and "}" with keywords compared ignoring case.
//
// The reader takes tokens straight from the file's stream, never past the length the file
// search reported (a file inside a pack archive ends there). A token longer than
// SCRIPT_TOKEN_MAX characters is cut; the rest of it is skipped.
#pragma once

#include <cstdio>

enum { SCRIPT_TOKEN_MAX = 255 };

class ScriptReader {
public:
    // Reads length bytes of the stream; the reader closes it.
    ScriptReader(FILE* stream, int length);
    ~ScriptReader();
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    // The next token; false at the end of the text.
    bool Next();
    const char* token() const { return token_; }
    // The current token equals the keyword, ignoring case.
    bool Is(const char* keyword) const;
    // The next token as a word argument; empty at the end of the text.
    const char* Word();
    // The next token as a number argument, read from its beginning as "%f" reads it. A token
    // that does not begin with a number gives 0 and is read again as the next token; what
    // follows the number in its token is read as the next token too. Values beyond the float
    // range are its ends; "nan" gives 0.
    float Number();

private:
    int ReadByte();

    FILE* stream_;
    long remaining_;
    char token_[SCRIPT_TOKEN_MAX + 1];
    int pending_at_ = -1;  // where the next token begins inside token_, -1 for none
};

// Reads the entries of a script to its end. Outside a body, "{" opens one (open ()) and any
// other token names the entry (name (token)); inside, "}" closes it (close ()) and any other
// token goes to keyword (), which reads the keyword's arguments from the reader and ignores
// tokens that are no keyword.
template <class Name, class Open, class Close, class Keyword>
void Script_ReadEntries(ScriptReader& in, Name name, Open open, Close close, Keyword keyword)
{
    bool body = false;
    while (in.Next()) {
        if (!body) {
            if (in.Is("{")) {
                body = true;
                open();
            } else {
                name(in.token());
            }
        } else if (in.Is("}")) {
            body = false;
            close();
        } else {
            keyword();
        }
    }
}

// Entry index of a table filled from index 1, or for an index past its end a spare entry,
// emptied, where further entries of the file are read and forgotten.
template <class Entry, int N>
Entry* Script_TableEntry(Entry (&table)[N], int index, Entry* spare)
{
    if (index < N)
        return &table[index];
    *spare = Entry{};
    return spare;
}

// Opens a script: the game file named first, else the one named fallback. Returns the
// stream (null when neither is found) and its length.
FILE* Script_Open(const char* first, const char* fallback, int* length);

// Copies a word into a field of size bytes, cut to fit.
void Script_CopyName(char* field, int size, const char* word);
