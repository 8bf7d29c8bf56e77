// The command buffer, console commands and aliases.
//
// Command text is queued in one 32768-byte buffer, cut into lines by Cbuf_Run, split into at
// most 80 arguments and run as a command, an alias or a cvar query or assignment.
//
// Overflows: text that does not fit the buffer, appended or inserted, is dropped whole with a
// console line and the queued text stays as it was; so does a line longer than 1023
// characters. Command text comes from scripts and from servers, so none of this is fatal.
#include "core/cmd.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "ui/ui.h"

enum {
    CBUF_SIZE = 32768,
    CMD_MAX_ARGS = 80,
    CMD_LINE_SIZE = 1024,     // a queued line holds at most 1023 characters
    ALIAS_VALUE_SIZE = 1024,  // an alias value holds at most 1023 characters
    CMD_PATH_SIZE = MAX_GAME_PATH + 32,  // a game path and a suffix
    // Lines one Cbuf_Run may execute: an alias that queues itself without a wait would
    // otherwise never return.
    CBUF_MAX_LINES_PER_RUN = 65536,
};

sizebuf command_buffer = {};
int cbuf_wait_pending = 0;
int cbuf_wait_count = 0;
int (*cbuf_hold_line)(const char* line) = nullptr;
CommandRecord* command_list = nullptr;
AliasRecord* alias_list = nullptr;
char cmd_raw_line[2000];
int cmd_origin = 1;

// The current line's arguments. Each token is at most 1023 characters, so the storage holds
// every argument of a line without allocating.
static int cmd_arg_count = 0;
static const char* cmd_args[CMD_MAX_ARGS];
static const char* cmd_args_text = nullptr;
static char cmd_arg_storage[CMD_MAX_ARGS * sizeof com_parsed_token];
static const char cmd_empty_text[] = "";

char* Z_StrDup(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(Z_Malloc(static_cast<int>(length + 1)));
    memcpy(copy, text, length + 1);
    return copy;
}

// ---------------------------------------------------------------------------------------
// The command buffer

void Cbuf_Setup()
{
    SZ_AllocStorage(&command_buffer, CBUF_SIZE);
}

void Cbuf_AddText(const char* text)
{
    size_t length = strlen(text);
    if (length + command_buffer.cursize >= static_cast<size_t>(command_buffer.maxsize)) {
        Con_Message("Cbuf_AddText: overflow\n");
        return;
    }
    SZ_Append(&command_buffer, text, static_cast<int>(length));
}

void Cbuf_PrependText(const char* text)
{
    if (command_buffer.cursize == 0) {
        Cbuf_AddText(text);
        return;
    }
    size_t length = strlen(text);
    size_t room = static_cast<size_t>(command_buffer.maxsize);
    if (length >= room) {
        Con_Message("Cbuf_AddText: overflow\n");
        return;
    }
    if (length + command_buffer.cursize >= room) {
        Con_Message("Cbuf_PrependText: overflow\n");
        return;
    }
    uint8_t* data = command_buffer.data;
    memmove(data + length, data, command_buffer.cursize);
    memcpy(data, text, length);
    command_buffer.cursize += static_cast<int>(length);
}

namespace {

// Where a queued line ends: a double quote counts only until a single quote has counted on
// this line, and the other way round; the line is quoted while either count is odd.
struct CbufQuotes {
    int double_quotes = 0;
    int single_quotes = 0;

    void Count(char c)
    {
        if (c == '"' && !single_quotes)
            double_quotes++;
        else if (c == '\'' && !double_quotes)
            single_quotes++;
    }
    bool Quoted() const { return (double_quotes & 1) || (single_quotes & 1); }
};

}  // namespace

int Cbuf_IsWholeLine(const char* line)
{
    CbufQuotes quotes;
    size_t length = 0;
    for (const char* c = line; *c; c++, length++) {
        quotes.Count(*c);
        if (*c == '\n' || (*c == ';' && !quotes.Quoted()))
            return 0;
    }
    return length < CMD_LINE_SIZE && !quotes.Quoted();
}

int Cbuf_FirstLineLength(const char* text)
{
    CbufQuotes quotes;
    int length = 0;
    for (; text[length]; length++) {
        quotes.Count(text[length]);
        if (text[length] == '\n' || (text[length] == ';' && !quotes.Quoted()))
            break;
    }
    return length;
}

// config.cfg is run as command text at the next start, so every line must read back as
// exactly its words. The tokenizer knows no escapes, so each line is tried in the usual form
// (a bare name, the text in double quotes) and then the other forms, and kept only when the
// command buffer and the tokenizer give it back as exactly these words.

int Cmd_ReadsBackAs(const char* line, const char* const* words, int count)
{
    if (!Cbuf_IsWholeLine(line))
        return 0;
    const char* p = line;
    for (int i = 0; i < count; i++) {
        p = COM_ParseToken(p);
        if (!p || strcmp(com_parsed_token, words[i]) != 0)
            return 0;
    }
    return COM_ParseToken(p) == nullptr;
}

int Cmd_WriteReadableLine(FILE* file, const char* command, const char* name, const char* text,
                          const char* suffix)
{
    static const char* const forms[] = {"%s%s%s \"%s\"%s%s", "%s%s%s %s%s%s", "%s%s\"%s\" \"%s\"%s%s",
                                        "%s%s\"%s\" %s%s%s"};
    const char* words[4] = {command, name, text, suffix};
    const int first = command ? 0 : 1;
    const int count = (suffix ? 4 : 3) - first;
    char line[2048];
    for (const char* form : forms) {
        int n = snprintf(line, sizeof line, form, command ? command : "", command ? " " : "", name, text,
                         suffix ? " " : "", suffix ? suffix : "");
        if (n < 0 || (size_t)n >= sizeof line)
            return 0;
        if (Cmd_ReadsBackAs(line, words + first, count)) {
            fprintf(file, "%s\n", line);
            return 1;
        }
    }
    return 0;
}

void Cbuf_Run()
{
    char line[CMD_LINE_SIZE];
    int lines_run = 0;

    while (command_buffer.cursize) {
        char* text = reinterpret_cast<char*>(command_buffer.data);
        int size = command_buffer.cursize;

        CbufQuotes quotes;
        int end;
        for (end = 0; end < size; end++) {
            char c = text[end];
            quotes.Count(c);
            if (c == ';' && !quotes.Quoted())
                break;
            if (c == '\n') {
                if (!quotes.Quoted())
                    break;
                text[end] = ' ';
            }
        }

        int too_long = end >= CMD_LINE_SIZE;
        if (!too_long) {
            memcpy(line, text, end);
            line[end] = 0;
        }
        if (end == size) {
            command_buffer.cursize = 0;
        } else {
            end++;
            command_buffer.cursize -= end;
            memmove(text, text + end, command_buffer.cursize);
        }

        if (!too_long && cbuf_hold_line && cbuf_hold_line(line)) {
            // Back at the head of the buffer, for the next run.
            char held[CMD_LINE_SIZE + 1];
            const size_t length = strlen(line);
            memcpy(held, line, length);
            held[length] = '\n';
            held[length + 1] = 0;
            Cbuf_PrependText(held);
            break;
        }
        if (too_long)
            Con_Message("Cbuf_Run: line of more than %d characters dropped\n", CMD_LINE_SIZE - 1);
        else
            Cmd_ExecuteLine(line, 1);

        if (cbuf_wait_pending) {
            if (--cbuf_wait_count <= 0)
                cbuf_wait_pending = 0;
            break;
        }
        if (++lines_run >= CBUF_MAX_LINES_PER_RUN && command_buffer.cursize) {
            Con_Message("Cbuf_Run: %d lines without a wait, %d bytes of command text dropped\n",
                        lines_run, command_buffer.cursize);
            SZ_Empty(&command_buffer);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Splitting and executing lines

int Cmd_ArgCount()
{
    return cmd_arg_count;
}

const char* Cmd_Arg(unsigned index)
{
    if (index >= static_cast<unsigned>(cmd_arg_count))
        return cmd_empty_text;
    return cmd_args[index];
}

const char* Cmd_ArgsText()
{
    return cmd_args_text;
}

void Cmd_SplitLine(const char* text)
{
    cmd_arg_count = 0;
    cmd_args_text = nullptr;
    size_t raw_length = strnlen(text, sizeof cmd_raw_line);
    if (raw_length < sizeof cmd_raw_line)
        memcpy(cmd_raw_line, text, raw_length + 1);

    size_t stored = 0;
    int in_quote = 0;
    int single_quote = 0;
    for (;;) {
        while (*text && static_cast<signed char>(*text) <= 32 && *text != '\n')
            text++;

        if (*text == '"') {
            if (!in_quote) {
                in_quote = 1;
                single_quote = 0;
            } else if (!single_quote) {
                in_quote = 0;
            }
        } else if (*text == '\'') {
            if (!in_quote) {
                in_quote = 1;
                single_quote = 1;
            } else if (single_quote) {
                in_quote = 0;
                single_quote = 0;
            }
        }

        if (*text == '\n' && !(in_quote && single_quote))
            return;
        if (!*text)
            return;

        if (cmd_arg_count == 1)
            cmd_args_text = text;

        text = COM_ParseToken(text);
        if (!text)
            return;

        if (cmd_arg_count < CMD_MAX_ARGS) {
            size_t length = strnlen(com_parsed_token, sizeof com_parsed_token - 1);
            char* copy = cmd_arg_storage + stored;
            memcpy(copy, com_parsed_token, length);
            copy[length] = 0;
            stored += length + 1;
            cmd_args[cmd_arg_count++] = copy;
        }
    }
}

CommandRecord* Cmd_FindCommand(const char* name)
{
    for (CommandRecord* cmd = command_list; cmd; cmd = cmd->next)
        if (!COM_Strcasecmp(name, cmd->name))
            return cmd;
    return nullptr;
}

static AliasRecord* Cmd_FindAlias(const char* name)
{
    for (AliasRecord* alias = alias_list; alias; alias = alias->next)
        if (!COM_Strcasecmp(name, alias->name))
            return alias;
    return nullptr;
}

void Cmd_ExecuteLine(const char* text, int origin)
{
    cmd_origin = origin;
    Cmd_SplitLine(text);
    if (!cmd_arg_count)
        return;
    const char* word = cmd_args[0];

    if (CommandRecord* cmd = Cmd_FindCommand(word)) {
        if (cmd->handler)
            cmd->handler();
        else
            Cmd_SendToServer();
        return;
    }

    if (AliasRecord* alias = Cmd_FindAlias(word)) {
        Cbuf_PrependText(alias->value);
        return;
    }

    if (Cvar_TryLine())
        return;

    if (!COM_Strcmp(word, "OnConnect"))
        Con_DevMessage("%s alias not set\n", word);
    else
        Con_Message("Unknown command \"%s\"\n", word);
}

// ---------------------------------------------------------------------------------------
// Registration

int Cmd_IsCommand(const char* name)
{
    for (CommandRecord* cmd = command_list; cmd; cmd = cmd->next)
        if (!COM_Strcmp(name, cmd->name))
            return 1;
    return 0;
}

void Cmd_AddCommand(const char* name, CommandHandler handler)
{
    if (host_ready)
        Sys_FatalError("Cmd_AddCommand after host_initialized");

    CvarRecord* var = Cvar_Find(name);
    if (var && var->string && var->string[0]) {
        Con_Message("Cmd_AddCommand: %s already defined as a var\n", name);
        return;
    }
    if (Cmd_IsCommand(name)) {
        Con_Message("Cmd_AddCommand: %s already defined\n", name);
        return;
    }

    CommandRecord* cmd = static_cast<CommandRecord*>(Hunk_AllocUnnamed(sizeof(CommandRecord)));
    cmd->name = name;
    cmd->handler = handler;
    cmd->next = command_list;
    command_list = cmd;
}

// ---------------------------------------------------------------------------------------
// Forwarding to the server

void Cmd_SendToServer()
{
    const char* word = Cmd_Arg(0);
    if (client_session.state != 2) {
        Con_Message("Can't \"%s\", not connected\n", word);
        return;
    }
    Con_DevMessage("Sending cmd '%s' to server...\n", word);
    if (client_session.playing_back)
        return;

    // The cmd command sends only its arguments: the server knows no command "cmd".
    int own_word = COM_Strcasecmp(word, "cmd") != 0;
    const char* rest = cmd_arg_count > 1 ? cmd_args_text : nullptr;
    int quoted = 0;
    if (rest && own_word && (!COM_Strcasecmp(word, "say") || !COM_Strcasecmp(word, "say_team"))) {
        rest = CL_ParseMacroString(rest);
        unsigned char first = static_cast<unsigned char>(rest[0]);
        quoted = first < 32 || first > 127;
    }
    if (!own_word && !rest)
        return;

    // The command byte, the text and one terminator must fit the message.
    size_t need = 2;
    if (own_word)
        need += strlen(word) + (rest ? 1 : 0);
    if (rest)
        need += strlen(rest) + (quoted ? 2 : 0);
    sizebuf* message = &client_session.message;
    if (need > static_cast<size_t>(message->maxsize - message->cursize)) {
        Con_Message("Cmd_SendToServer: \"%s\" is too long to send\n", word);
        return;
    }

    MSG_PutByte(message, 4);
    if (own_word) {
        SZ_AppendText(message, word);
        if (rest)
            SZ_AppendText(message, " ");
    }
    if (rest) {
        if (quoted)
            SZ_AppendText(message, "\"");
        SZ_AppendText(message, rest);
        if (quoted)
            SZ_AppendText(message, "\"");
    }
}

// ---------------------------------------------------------------------------------------
// Completion

const char* Cmd_FirstCompletion(const char* prefix)
{
    return Cmd_FirstMatch(command_list, prefix);
}

const char* Cmd_FirstAliasCompletion(const char* prefix)
{
    return Cmd_FirstMatch(alias_list, prefix);
}

int Cmd_CountCompletions(const char* prefix)
{
    return Cmd_CountMatches(command_list, prefix);
}

int Cmd_CountAliasCompletions(const char* prefix)
{
    return Cmd_CountMatches(alias_list, prefix);
}

void Cmd_ListCompletions(const char* prefix)
{
    Cmd_ListMatches(command_list, prefix);
}

void Cmd_ListAliasCompletions(const char* prefix)
{
    Cmd_ListMatches(alias_list, prefix);
}

static void Cmd_FlushCells(CompletionCells* cells)
{
    if (!cells->length)
        return;
    cells->text[cells->length] = 0;
    Con_Message("%s", cells->text);
    cells->length = 0;
}

static void Cmd_PutCellChar(CompletionCells* cells, char c)
{
    if (cells->length >= static_cast<int>(sizeof cells->text) - 1)
        Cmd_FlushCells(cells);
    cells->text[cells->length++] = c;
}

void Cmd_BeginCells(CompletionCells* cells)
{
    cells->length = 0;
    cells->column = 0;
    cells->width = vid_state.width / 8 - 3;
}

void Cmd_AddCell(CompletionCells* cells, const char* name)
{
    int length = COM_Strlen(name);
    cells->column += length;
    // Keep a cell together in one print where it fits.
    if (cells->length + length + 20 >= static_cast<int>(sizeof cells->text))
        Cmd_FlushCells(cells);
    for (int i = 0; i < length; i++)
        Cmd_PutCellChar(cells, name[i]);
    for (int i = length; i < 20; i++) {
        if (cells->column < cells->width)
            Cmd_PutCellChar(cells, ' ');
        cells->column++;
    }
    if (cells->column > cells->width - 24) {
        while (cells->column < cells->width) {
            Cmd_PutCellChar(cells, ' ');
            cells->column++;
        }
    }
    if (cells->column >= cells->width)
        cells->column = 0;
}

void Cmd_EndCells(CompletionCells* cells)
{
    Cmd_PutCellChar(cells, '\n');
    Cmd_PutCellChar(cells, '\n');
    Cmd_FlushCells(cells);
}

// ---------------------------------------------------------------------------------------
// Game paths named by commands

// Scripts, key bindings and servers name files: they must stay inside the game tree.
static int Cmd_CheckFileName(const char* function, const char* name)
{
    if (COM_CheckGamePath(name))
        return 1;
    Con_Message("%s: refused game path %s\n", function, name);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The base commands

static void Cmd_List_f()
{
    int held = screen_updates_disabled;
    screen_updates_disabled = 1;

    const char* prefix = Cmd_ArgCount() > 1 ? Cmd_Arg(1) : nullptr;
    int prefix_length = prefix ? COM_Strlen(prefix) : 0;
    int count = 0;
    for (CommandRecord* cmd = command_list; cmd; cmd = cmd->next) {
        if (prefix && COM_Strncmp(prefix, cmd->name, prefix_length))
            continue;
        Con_Message("   %s\n", cmd->name);
        count++;
    }
    Con_Message("%i commands", count);
    if (prefix)
        Con_Message(" beginning with \"%s\"", prefix);
    Con_Message("\n");

    screen_updates_disabled = held;
}

static void Cmd_Unalias_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("unalias <name> : delete alias\n");
        return;
    }
    const char* name = Cmd_Arg(1);
    for (AliasRecord** link = &alias_list; *link; link = &(*link)->next) {
        AliasRecord* alias = *link;
        if (!COM_Strcmp(name, alias->name)) {
            *link = alias->next;
            Z_Free(alias->value);
            Z_Free(alias);
            return;
        }
    }
}

static void Cmd_UnaliasAll_f()
{
    while (alias_list) {
        AliasRecord* alias = alias_list;
        alias_list = alias->next;
        Z_Free(alias->value);
        Z_Free(alias);
    }
}

static void Cmd_StuffCmds_f()
{
    if (Cmd_ArgCount() != 1) {
        Con_Message("stuffcmds : execute command line parameters\n");
        return;
    }

    size_t total = 0;
    for (int i = 1; i < com_arg_count; i++)
        total += strlen(com_arg_list[i]) + 1;
    if (!total)
        return;

    char* joined = static_cast<char*>(Z_Malloc(static_cast<int>(total + 1)));
    joined[0] = 0;
    size_t length = 0;
    for (int i = 1; i < com_arg_count; i++) {
        if (i > 1)
            joined[length++] = ' ';
        size_t part = strlen(com_arg_list[i]);
        memcpy(joined + length, com_arg_list[i], part);
        length += part;
    }
    joined[length] = 0;

    // An argument that begins with '+' starts a command, which runs up to the next argument
    // that begins with '+' or '-': the signs inside an argument ("+exec my-game.cfg",
    // "+name Jean-Luc") belong to it.
    auto begins_argument = [&](size_t i) {
        return (joined[i] == '+' || joined[i] == '-') && (i == 0 || joined[i - 1] == ' ');
    };
    char* commands = static_cast<char*>(Z_Malloc(static_cast<int>(length + 2)));
    size_t out = 0;
    for (size_t i = 0; i < length; i++) {
        if (joined[i] != '+' || !begins_argument(i))
            continue;
        i++;
        while (i < length && !begins_argument(i))
            commands[out++] = joined[i++];
        commands[out++] = '\n';
        i--;
    }
    commands[out] = 0;

    if (out)
        Cbuf_PrependText(commands);
    Z_Free(commands);
    Z_Free(joined);
}

// The settings a client saved (config.cfg) set its bindings and every archived cvar, most of
// them the client's own: a dedicated server has none of those, so it takes only the lines
// that name a command, an alias or a cvar it has, and says in one line how many it left out
// instead of reporting each as an unknown command.
static std::string Cmd_ServerSettingsOf(const char* text)
{
    std::string known;
    int skipped = 0;
    while (*text) {
        const int length = Cbuf_FirstLineLength(text);
        const std::string line(text, (size_t)length);
        text += length;
        if (*text)
            text++;  // the newline or ';' that ended the line
        const char* rest = COM_ParseToken(line.c_str());
        if (!rest)
            continue;  // a blank or comment line
        if (Cmd_FindCommand(com_parsed_token) || Cmd_FindAlias(com_parsed_token) ||
            Cvar_Find(com_parsed_token)) {
            known += line;
            known += '\n';
        } else {
            skipped++;
        }
    }
    if (skipped)
        Con_Message("%s: %d settings of a client left out\n", HOST_CONFIG_NAME, skipped);
    return known;
}

static void Cmd_Exec_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("exec <filename> : execute a script file\n");
        Con_Message("%d ,exec <%s>\n", Cmd_ArgCount(), Cmd_Arg(1));
        return;
    }
    const char* name = Cmd_Arg(1);
    if (!Cmd_CheckFileName("Cmd_Exec_f", name))
        return;

    int mark = Hunk_LowMark();
    char path[CMD_PATH_SIZE];
    snprintf(path, sizeof path, "%s", name);
    unsigned char* script = COM_LoadFileToHunk(path);
    if (!script) {
        // A name without a dot is tried again as a .cfg file.
        snprintf(path, sizeof path, strchr(name, '.') ? "%s" : "%s.cfg", name);
        script = COM_LoadFileToHunk(path);
        if (!script) {
            Con_Message("couldn't exec %s\n", path);
            return;
        }
    }
    const char* text = reinterpret_cast<const char*>(script);
    if (sys_dedicated_mode && !strcmp(path, HOST_CONFIG_NAME)) {
        const std::string known = Cmd_ServerSettingsOf(text);
        Cbuf_PrependText(known.c_str());
    } else {
        Cbuf_PrependText(text);
    }
    Hunk_FreeToLowMark(mark);
}

static void Cmd_Menu_f()
{
    const char* name = Cmd_Arg(1);
    if (!Cmd_CheckFileName("Cmd_Menu_f", name))
        return;

    // Menu files are game paths: the menu name, then the same under the game directory's
    // menu folder (the search path holds the game directory itself).
    char path[CMD_PATH_SIZE];
    int mark = Hunk_LowMark();
    snprintf(path, sizeof path, "%s.menu.txt", name);
    unsigned char* menu = COM_LoadFileToHunk(path);
    if (!menu) {
        snprintf(path, sizeof path, "menu/%s.menu.txt", name);
        menu = COM_LoadFileToHunk(path);
    }
    if (!menu) {
        // The report names the last place tried, in the game directory.
        char tried[sizeof com_game_dir + CMD_PATH_SIZE];
        snprintf(tried, sizeof tried, "%s/menu/%s.menu.txt", com_game_dir, name);
        Con_Message("no.. %s file\n", tried);
        Con_DevMessage("couldn't exec %s\n", tried);
        return;
    }
    Cvar_Set(menu_mode.name, "1");
    Cbuf_PrependText(reinterpret_cast<const char*>(menu));
    Hunk_FreeToLowMark(mark);
}

static void Cmd_Echo_f()
{
    for (int i = 1; i < cmd_arg_count; i++) {
        const char* text = cmd_args[i];
        if (cl_parsesay.value)
            text = CL_ParseMacroString(text);
        Con_Message("%s ", text);
    }
    Con_Message("\n");
}

static void Cmd_Alias_f()
{
    if (Cmd_ArgCount() == 1) {
        Con_Message("Current alias commands:\n");
        for (AliasRecord* alias = alias_list; alias; alias = alias->next)
            Con_Message("%s : %s\n", alias->name, alias->value);
        return;
    }

    const char* name = Cmd_Arg(1);
    if (strlen(name) >= sizeof alias_list->name) {
        Con_Message("Alias name is too long\n");
        return;
    }

    char value[ALIAS_VALUE_SIZE];
    size_t length = 0;
    for (int i = 2; i < cmd_arg_count; i++) {
        size_t part = strlen(cmd_args[i]);
        if (length + part + 1 >= sizeof value - 1) {
            Con_Message("Cmd_Alias_f: the text of %s is too long\n", name);
            return;
        }
        memcpy(value + length, cmd_args[i], part);
        length += part;
        value[length++] = ' ';
    }
    value[length++] = '\n';
    value[length] = 0;

    AliasRecord* alias = alias_list;
    while (alias && COM_Strcmp(name, alias->name))
        alias = alias->next;
    if (alias) {
        Z_Free(alias->value);
    } else {
        alias = static_cast<AliasRecord*>(Z_Malloc(sizeof(AliasRecord)));
        memset(alias, 0, sizeof *alias);
        strcpy(alias->name, name);
        alias->next = alias_list;
        alias_list = alias;
    }
    alias->value = Z_StrDup(value);
}

static void Cmd_Wait_f()
{
    cbuf_wait_pending = 1;
    cbuf_wait_count = 1;
    if (Cmd_ArgCount() > 1) {
        const char* text = Cmd_Arg(1);
        char* end;
        long count = strtol(text, &end, 10);
        if (end != text) {
            if (count > INT_MAX)
                count = INT_MAX;
            // A count below 1 would never run out.
            cbuf_wait_count = count < 1 ? 1 : static_cast<int>(count);
        }
    }
}

static void Cmd_PrintTxt_f()
{
    if (cmd_origin != 1)
        return;
    if (Cmd_ArgCount() != 2) {
        Con_Message("printtxt <txtfile> : prints a text file\n");
        return;
    }
    const char* name = Cmd_Arg(1);
    if (!Cmd_CheckFileName("Cmd_PrintTxt_f", name))
        return;

    char file_name[CMD_PATH_SIZE];
    snprintf(file_name, sizeof file_name, "%s", name);
    COM_AddExtensionIfMissing(file_name, sizeof file_name, ".txt");
    char path[sizeof com_game_dir + CMD_PATH_SIZE + 1];
    snprintf(path, sizeof path, "%s/%s", com_game_dir, file_name);

    FILE* file = fopen(path, "r");
    if (!file) {
        Con_Message("ERROR: couldn't open %s\n", file_name);
        return;
    }
    Con_Message("\n");
    char piece[256];
    char expanded[sizeof piece * 8];  // every character a tab: eight blanks each
    while (fgets(piece, sizeof piece, file)) {
        size_t out = 0;
        for (const char* c = piece; *c; c++) {
            if (*c == '\t') {
                do
                    expanded[out++] = ' ';
                while (out % 8);
            } else {
                expanded[out++] = *c;
            }
        }
        expanded[out] = 0;
        Con_Message("%s", expanded);
    }
    Con_Message("\n\n");
    fclose(file);
}

void Cmd_RegisterBaseCommands()
{
    Cmd_AddCommand("cmdlist", Cmd_List_f);
    Cmd_AddCommand("unalias", Cmd_Unalias_f);
    Cmd_AddCommand("unaliasall", Cmd_UnaliasAll_f);
    Cmd_AddCommand("stuffcmds", Cmd_StuffCmds_f);
    Cmd_AddCommand("exec", Cmd_Exec_f);
    Cmd_AddCommand("menu", Cmd_Menu_f);
    Cmd_AddCommand("echo", Cmd_Echo_f);
    Cmd_AddCommand("alias", Cmd_Alias_f);
    Cmd_AddCommand("cmd", Cmd_SendToServer);
    Cmd_AddCommand("wait", Cmd_Wait_f);
    Cmd_AddCommand("printtxt", Cmd_PrintTxt_f);
}
