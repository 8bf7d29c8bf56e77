// The command buffer, console commands and aliases.
#pragma once

#include <cstdio>

#include "core/common.h"
#include "core/msg.h"

using CommandHandler = void (*)();

struct CommandRecord {
    CommandRecord* next;
    const char* name;
    CommandHandler handler;  // null: the command is forwarded to the server
};

struct AliasRecord {
    AliasRecord* next;
    char name[32];
    char* value;
};

extern sizebuf command_buffer;
extern int cbuf_wait_pending;
extern int cbuf_wait_count;
// While set, Cbuf_Run asks it about every line before running it: a line it answers 1 for
// is put back at the head of the buffer and ends the run, as a wait does.
extern int (*cbuf_hold_line)(const char* line);
extern CommandRecord* command_list;
extern AliasRecord* alias_list;
extern char cmd_raw_line[2000];
extern int cmd_origin;  // 1: console or command buffer; 0: sent by a client

void Cbuf_Setup();
void Cbuf_AddText(const char* text);
void Cbuf_PrependText(const char* text);
void Cbuf_Run();
// 1 when the text, queued with a newline after it, runs as exactly this one line.
int Cbuf_IsWholeLine(const char* line);
// The length of the first command of the text: where Cbuf_Run ends its line (a newline, or
// a ';' outside quotes), or the whole text.
int Cbuf_FirstLineLength(const char* text);
// The written-form rule of files that are run as commands later (config.cfg, map and menu
// configurations): a line is written only when the command buffer and the tokenizer give it
// back as exactly the intended words, so no text can end its quotes and add commands.
// 1 when the line (without its newline) runs as exactly these words.
int Cmd_ReadsBackAs(const char* line, const char* const* words, int count);
// Writes "[command ]name text[ suffix]" and a newline in the first form that reads back as
// exactly those words when the file is run (the text quoted, bare, then the name quoted too);
// 0 and nothing written when no form does. command and suffix may be null.
int Cmd_WriteReadableLine(FILE* file, const char* command, const char* name, const char* text,
                          const char* suffix = nullptr);

void Cmd_RegisterBaseCommands();
void Cmd_AddCommand(const char* name, CommandHandler handler);
int Cmd_IsCommand(const char* name);
// The command the executor runs for this word (names compared ignoring case), or null.
CommandRecord* Cmd_FindCommand(const char* name);
int Cmd_ArgCount();
const char* Cmd_Arg(unsigned index);
const char* Cmd_ArgsText();
void Cmd_SplitLine(const char* text);
void Cmd_ExecuteLine(const char* text, int origin);
void Cmd_SendToServer();

const char* Cmd_FirstCompletion(const char* prefix);
const char* Cmd_FirstAliasCompletion(const char* prefix);
int Cmd_CountCompletions(const char* prefix);
int Cmd_CountAliasCompletions(const char* prefix);
void Cmd_ListCompletions(const char* prefix);
void Cmd_ListAliasCompletions(const char* prefix);

// Lays completion matches out in cells for the console: begin, add every match in list
// order, end prints the text and a blank line.
struct CompletionCells {
    char text[1024];
    int length;
    int column;
    int width;
};
void Cmd_BeginCells(CompletionCells* cells);
void Cmd_AddCell(CompletionCells* cells, const char* name);
void Cmd_EndCells(CompletionCells* cells);

// Prefix completion over a list of records with a name and a next link (commands, aliases,
// cvars). A name matches when it begins with the prefix (case-sensitive); an empty prefix
// matches nothing for the first match and the count, and everything for the listing.
template <typename Record>
const char* Cmd_FirstMatch(Record* list, const char* prefix)
{
    int length = COM_Strlen(prefix);
    if (length)
        for (Record* record = list; record; record = record->next)
            if (!COM_Strncmp(prefix, record->name, length))
                return record->name;
    return nullptr;
}

template <typename Record>
int Cmd_CountMatches(Record* list, const char* prefix)
{
    int length = COM_Strlen(prefix);
    int count = 0;
    if (length)
        for (Record* record = list; record; record = record->next)
            if (!COM_Strncmp(prefix, record->name, length))
                count++;
    return count;
}

template <typename Record>
void Cmd_ListMatches(Record* list, const char* prefix)
{
    int length = COM_Strlen(prefix);
    CompletionCells cells;
    Cmd_BeginCells(&cells);
    for (Record* record = list; record; record = record->next)
        if (!COM_Strncmp(prefix, record->name, length))
            Cmd_AddCell(&cells, record->name);
    Cmd_EndCells(&cells);
}

char* Z_StrDup(const char* text);
