// Saved games: a single-player game written to <game directory>/<name>.sav and read back.
//
// The file (SavegameFile) is text: the version, a 39-character comment for the menus, the player's 16
// level parameters, the skill, the map, the server time and the 255 light styles, one to a
// line, then the saved globals and every edict as entity-text blocks in braces.
//
// A saved game is outside input. Loading reads it twice: the first pass checks all of it
// (numbers, line lengths, every block's braces and pairs, the number of edicts) while the
// running game is untouched, so a damaged file is refused with nothing lost; only then is
// the map spawned and the second pass reads the file into it.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

namespace {

constexpr int SAVEGAME_VERSION = 5;
constexpr int SAVE_COMMENT_LENGTH = 39;
constexpr int SAVE_LINE_LIMIT = 32767;  // the characters of a comment or light-style line
// A block longer than this without its closing brace is refused. It is wide enough for an
// entity of many long texts: the writer cuts each text to what the tokenizer keeps.
constexpr int SAVE_BLOCK_LIMIT = (1 << 20) - 1;
constexpr int SAVE_HEADER_LINES = 21;  // up to the server time; the light styles follow

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using SaveFile = std::unique_ptr<FILE, FileCloser>;

char save_line[SAVE_LINE_LIMIT + 2];
char save_block[SAVE_BLOCK_LIMIT + 1];

// ---------------------------------------------------------------------------------------
// Writing

// The shortest text that reads back as the same double.
void SV_DoubleText(double value, char* out, size_t size)
{
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(out, size, "%.*g", digits, value);
        if (strtod(out, nullptr) == value)
            return;
    }
}

void SV_WriteFloatLine(FILE* file, float value)
{
    char text[32];
    PR_FloatForSave(value, text, sizeof text);
    fprintf(file, "%s\n", text);
}

// A light style as one line: the text up to a line break, at most a line's length.
void SV_WriteStyleLine(FILE* file, const char* style)
{
    const size_t length = strcspn(style, "\r\n");
    fprintf(file, "%.*s\n", (int)(length < SAVE_LINE_LIMIT ? length : SAVE_LINE_LIMIT), style);
}

// ---------------------------------------------------------------------------------------
// Reading

// The next line without its line break (and a carriage return before it); -1 at the end of
// the file, -2 for a line longer than the limit.
int SV_ReadLine(FILE* file, int limit)
{
    int n = 0;
    int c;
    while ((c = getc(file)) != EOF && c != '\n') {
        if (n == limit + 1)
            continue;  // over the limit: the rest of the line is skipped
        save_line[n++] = (char)c;
    }
    if (c == EOF && n == 0)
        return -1;
    if (n && save_line[n - 1] == '\r')
        n--;
    if (n > limit)
        return -2;
    save_line[n] = 0;
    return n;
}

// The line's text without the blanks around it.
const char* SV_Trimmed(char* text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = strlen(text);
    while (n && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = 0;
    return text;
}

// A whole line read as a number; false when it holds anything else.
bool SV_LineAsInt(long* out)
{
    const char* text = SV_Trimmed(save_line);
    char* end;
    errno = 0;
    *out = strtol(text, &end, 10);
    return end != text && !*end && errno == 0;
}

bool SV_LineAsFloat(float* out)
{
    const char* text = SV_Trimmed(save_line);
    char* end;
    *out = strtof(text, &end);
    return end != text && !*end;
}

bool SV_LineAsDouble(double* out)
{
    const char* text = SV_Trimmed(save_line);
    char* end;
    *out = strtod(text, &end);
    return end != text && !*end;
}

bool SV_BadLine(int line)
{
    Con_Message("Host_Load_f: line %i of the saved game is damaged\n", line);
    return false;
}

}  // namespace

bool SV_ReadSaveHeader(FILE* file, SaveHeader* header)
{
    long version;
    if (SV_ReadLine(file, SAVE_LINE_LIMIT) < 0 || !SV_LineAsInt(&version))
        return SV_BadLine(1);
    if (version != SAVEGAME_VERSION) {
        Con_Message("Savegame is version %i, not %i\n", (int)version, SAVEGAME_VERSION);
        return false;
    }
    if (SV_ReadLine(file, SAVE_LINE_LIMIT) < 0)  // the comment, for the menus only
        return SV_BadLine(2);
    for (int i = 0; i < SV_NUM_LEVEL_PARMS; i++)
        if (SV_ReadLine(file, SAVE_LINE_LIMIT) < 0 || !SV_LineAsFloat(&header->level_parms[i]))
            return SV_BadLine(3 + i);
    if (SV_ReadLine(file, SAVE_LINE_LIMIT) < 0 || !SV_LineAsFloat(&header->skill) ||
        !std::isfinite(header->skill))
        return SV_BadLine(19);
    if (SV_ReadLine(file, SAVE_MAP_NAME_LIMIT) < 0)
        return SV_BadLine(20);
    snprintf(header->map_name, sizeof header->map_name, "%s", SV_Trimmed(save_line));
    if (!COM_CheckGamePath(header->map_name) || strlen(header->map_name) > (size_t)SV_MAX_MAP_NAME)
        return SV_BadLine(20);
    if (SV_ReadLine(file, SAVE_LINE_LIMIT) < 0 || !SV_LineAsDouble(&header->time) ||
        !std::isfinite(header->time))
        return SV_BadLine(21);
    return true;
}

namespace {

// The characters that end a token of the tokenizer, and the ones that are tokens alone.
bool SV_IsBlank(int c)
{
    return (signed char)c <= ' ';
}

bool SV_IsSingleToken(int c)
{
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

// Reads one block into save_block: the characters up to and including the "}" that the
// tokenizer reads as a closing brace (so not one inside quotes, a word or a comment), or to
// the end of the file or a zero byte. -1 when SAVE_BLOCK_LIMIT characters hold no end.
int SV_ReadBlock(FILE* file)
{
    enum { BETWEEN, WORD, QUOTED, COMMENT } state = BETWEEN;
    int n = 0;
    for (int c; (c = getc(file)) != EOF && c != 0;) {
        if (n == SAVE_BLOCK_LIMIT)
            return -1;
        save_block[n++] = (char)c;
        if (state == QUOTED) {
            if (c == '"')
                state = BETWEEN;
            continue;
        }
        if (state == COMMENT) {
            if (c == '\n')
                state = BETWEEN;
            continue;
        }
        if (SV_IsBlank(c)) {
            state = BETWEEN;
            continue;
        }
        if (state == WORD && !SV_IsSingleToken(c))
            continue;
        // A token begins here.
        if (c == '}')
            break;
        if (SV_IsSingleToken(c)) {
            state = BETWEEN;
        } else if (c == '"') {
            state = QUOTED;
        } else if (c == '/') {
            const int next = getc(file);
            if (next != EOF)
                ungetc(next, file);
            state = next == '/' ? COMMENT : WORD;
        } else {
            state = WORD;
        }
    }
    save_block[n] = 0;
    return n;
}

// The body of the block after its opening brace, as the entity-text readers take it; null
// when the file has no more blocks. A damaged block gives its error text in *error.
const char* SV_NextBlock(FILE* file, const char** error)
{
    *error = nullptr;
    if (SV_ReadBlock(file) < 0) {
        *error = "Loadgame buffer overflow";
        return nullptr;
    }
    const char* body = COM_ParseToken(save_block);
    if (!body)
        return nullptr;
    if (com_token_quoted || strcmp(com_parsed_token, "{") != 0) {
        *error = "First token isn't a brace";
        return nullptr;
    }
    return body;
}

// Checks a block body as the entity-text readers will read it: pairs of tokens up to a
// closing brace. The error text of what they would stop at, or null.
const char* SV_CheckPairs(const char* text)
{
    for (;;) {
        text = COM_ParseToken(text);
        if (!text)
            return "ED_ParseEntity: EOF without closing brace";
        if (ED_AtClosingBrace())
            return nullptr;
        text = COM_ParseToken(text);
        if (!text)
            return "ED_ParseEntity: EOF without closing brace";
        if (ED_AtClosingBrace())
            return "ED_ParseEntity: closing brace without data";
    }
}

// The engine's effect code of an edict block, kept in it under a key that the entity-text
// reader passes over (it begins with "_"); 0 when the block has none. The block's pairs have
// been checked.
int SV_SavedEffectCode(const char* text)
{
    for (;;) {
        text = COM_ParseToken(text);
        if (!text || ED_AtClosingBrace())
            return 0;
        const bool effect = !strcmp(com_parsed_token, ED_EFFECT_CODE_KEY);
        text = COM_ParseToken(text);
        if (!text)
            return 0;
        if (effect)
            return COM_Atoi(com_parsed_token);
    }
}

bool SV_Refuse(const char* text)
{
    Con_Message("%s\n", text);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// What the load command and the saved-game fuzz harness share

bool SV_CheckSaveFile(FILE* file)
{
    SaveHeader header;
    if (!SV_ReadSaveHeader(file, &header))
        return false;
    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++) {
        const int length = SV_ReadLine(file, SAVE_LINE_LIMIT);
        if (length == -1) {
            Con_Message("Host_Load_f: the saved game ends in its light styles\n");
            return false;
        }
        if (length < 0)
            return SV_BadLine(SAVE_HEADER_LINES + 1 + i);
    }
    int blocks = 0;
    for (;;) {
        const char* error;
        const char* body = SV_NextBlock(file, &error);
        if (!body) {
            if (error)
                return SV_Refuse(error);
            break;
        }
        if (const char* pairs = SV_CheckPairs(body))
            return SV_Refuse(pairs);
        blocks++;
    }
    // The globals, the world and the players' edicts must all be there.
    const int edicts = blocks - 1;
    if (edicts < server_session.maxclients + 1) {
        Con_Message("Host_Load_f: the saved game holds %i edicts, too few for the world and the players\n",
                    edicts < 0 ? 0 : edicts);
        return false;
    }
    if (edicts > MAX_EDICTS) {
        Con_Message("Host_Load_f: the saved game holds %i edicts, more than %i\n", edicts, MAX_EDICTS);
        return false;
    }
    return true;
}

void SV_ReadSaveBody(FILE* file)
{
    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++) {
        const int length = SV_ReadLine(file, SAVE_LINE_LIMIT);
        if (length < 0)
            Host_Error("Host_Load_f: the saved game changed while it was read");
        char* copy = (char*)Hunk_AllocName(length + 1, "lightstyles");
        memcpy(copy, save_line, (size_t)length + 1);
        server_state.light_styles[i] = copy;
    }

    const int previous_count = server_state.edict_count;
    int entity = -1;  // the globals come first
    for (;;) {
        const char* error;
        const char* body = SV_NextBlock(file, &error);
        if (!body) {
            if (error)
                Host_Error("%s", error);
            break;
        }
        if (SV_CheckPairs(body) || entity >= MAX_EDICTS)
            Host_Error("Host_Load_f: the saved game changed while it was read");
        if (entity == -1) {
            ED_ParseGlobals(body);
        } else {
            Edict* ed = EDICT_NUM(entity);
            // What the map's own spawn linked must not stay in the area tree.
            SV_AreaUnlink(ed);
            memset(ED_FieldArea(ed), 0, (size_t)(server_edict_size - ED_ENGINE_SIZE));
            ed->is_free = 0;
            // Not what the map's own spawn gave the edict of this number: what was saved.
            ed->effect_code = SV_SavedEffectCode(body);
            ED_ParseEdictFresh(body, ed);
            if (!ed->is_free)
                SV_AreaLink(ed, 0);
        }
        entity++;
    }
    server_state.edict_count = entity < 0 ? 0 : entity;
    // Edicts the map's spawn made beyond the saved ones are gone.
    for (int e = server_state.edict_count; e < previous_count; e++) {
        Edict* ed = EDICT_NUM(e);
        SV_AreaUnlink(ed);
        ed->is_free = 1;
    }
}

// ---------------------------------------------------------------------------------------
// The comment and the commands

void SV_BuildSaveComment(char text[40])
{
    memset(text, ' ', SAVE_COMMENT_LENGTH);
    text[SAVE_COMMENT_LENGTH] = 0;
    const size_t title = strnlen(cl.level_name, sizeof cl.level_name);
    memcpy(text, cl.level_name, title < SAVE_COMMENT_LENGTH ? title : SAVE_COMMENT_LENGTH);
    char kills[32];
    snprintf(kills, sizeof kills, "kills:%3i/%3i", cl.stats[STAT_MONSTERS], cl.stats[STAT_TOTAL_MONSTERS]);
    const size_t room = SAVE_COMMENT_LENGTH - 22;
    const size_t length = strlen(kills);
    memcpy(text + 22, kills, length < room ? length : room);
    // The line is read back as one word: nothing that would end it may stand in it.
    for (int i = 0; i < SAVE_COMMENT_LENGTH; i++)
        if ((unsigned char)text[i] <= ' ' || text[i] == 0x7F)
            text[i] = '_';
}

// The path of a saved game; false (after a console message) when the name cannot be one.
static bool SV_SavePath(const char* function, const char* name, char* path, size_t size)
{
    if (strstr(name, "..")) {
        Con_Message("Relative pathnames are not allowed.\n");
        return false;
    }
    const int n = snprintf(path, size, "%s/%s", com_game_dir, name);
    if (n < 0 || (size_t)n + 4 >= size) {
        Con_Message("%s: the name is too long\n", function);
        return false;
    }
    COM_AddExtensionIfMissing(path, size, ".sav");
    return true;
}

void Host_Save_f()
{
    if (cmd_origin != 1)
        return;
    if (!server_state.active) {
        Con_Message("Not playing a local game.\n");
        return;
    }
    if (cl.intermission) {
        Con_Message("Can't save in intermission.\n");
        return;
    }
    if (server_session.maxclients != 1) {
        Con_Message("Can't save multiplayer games.\n");
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Con_Message("save <savename> : save a game\n");
        return;
    }
    if (strstr(Cmd_Arg(1), "..")) {
        Con_Message("Relative pathnames are not allowed.\n");
        return;
    }
    for (int i = 0; i < server_session.maxclients; i++) {
        const ClientSlot* slot = &server_session.clients[i];
        if (slot->active && slot->edict && ED_Vars(slot->edict)->health_value <= 0) {
            Con_Message("Can't savegame with a dead player\n");
            return;
        }
    }
    char path[sizeof com_game_dir + 256];
    if (!SV_SavePath("Host_Save_f", Cmd_Arg(1), path, sizeof path))
        return;

    PR_SelectProgset(&progset_progs);
    Con_Message("Saving game to %s...\n", path);
    FILE* file = fopen(path, "w");
    if (!file) {
        Con_Message("ERROR: couldn't open.\n");
        return;
    }

    fprintf(file, "%i\n", SAVEGAME_VERSION);
    char comment[40];
    SV_BuildSaveComment(comment);
    fprintf(file, "%s\n", comment);
    for (float parm : server_session.clients[0].level_parms)
        SV_WriteFloatLine(file, parm);
    fprintf(file, "%d\n", sv_current_skill);
    fprintf(file, "%s\n", server_state.map_name);
    char time[40];
    SV_DoubleText(server_state.time, time, sizeof time);
    fprintf(file, "%s\n", time);
    for (const char* style : server_state.light_styles)
        SV_WriteStyleLine(file, style ? style : "m");

    ED_WriteSavedGlobals(file);
    Con_Message("Num edicts %d\n", server_state.edict_count);
    for (int i = 0; i < server_state.edict_count; i++) {
        const long start = ftell(file);
        ED_Write(file, EDICT_NUM(i));
        fflush(file);
        if (ftell(file) - start > SAVE_BLOCK_LIMIT)
            Con_Message("Host_Save_f: edict %i is too long to be loaded again\n", i);
    }
    const int failed = ferror(file);
    if (fclose(file) || failed)
        Con_Message("Cant close save file!\n");
    else
        Con_Message("done.\n");
}

void Host_Load_f()
{
    if (cmd_origin != 1)
        return;
    if (Cmd_ArgCount() != 2) {
        Con_Message("load <savename> : load a game\n");
        return;
    }
    client_session.start_demo_index = -1;
    char path[sizeof com_game_dir + 256];
    if (!SV_SavePath("Host_Load_f", Cmd_Arg(1), path, sizeof path))
        return;
    Con_Message("Loading game from %s...\n", path);
    SaveFile file(fopen(path, "r"));
    if (!file) {
        Con_Message("ERROR: couldn't open.\n");
        return;
    }
    SaveHeader header;
    if (!SV_CheckSaveFile(file.get()))
        return;
    rewind(file.get());
    if (!SV_ReadSaveHeader(file.get(), &header))
        return;

    sv_current_skill = PR_FloatToInt(header.skill + 0.1f);
    Cvar_SetFloat("skill", (float)sv_current_skill);

    CL_DropConnection_f();
    SpawnServer(header.map_name);
    if (!server_state.active) {
        Con_Message("Couldn't load map\n");
        return;
    }
    server_state.paused = 1;
    server_state.loading_saved_game = 1;

    SV_ReadSaveBody(file.get());
    server_state.time = header.time;
    file.reset();

    memcpy(server_session.clients[0].level_parms, header.level_parms, sizeof header.level_parms);

    if (client_session.state != 0) {
        CL_EstablishConnection("local");
        Host_Rejoin_f();
    }
    PR_CallProgsetFunction("RestoreGame", &progset_progs);
}
