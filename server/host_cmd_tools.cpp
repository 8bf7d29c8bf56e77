// The host's tool commands: the model viewer that drives a "viewthing" entity, the start-demo
// loop, the file listings, the per-map configuration writer, the cheats and the protocol
// upgrade every client asks for at sign-on.
#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "models/alias.h"
#include "models/model.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/vm.h"

const char* host_cheater_name = "";

CvarRecord telecheat_x = CVAR("telecheat_x", "0", 0, 0);
CvarRecord telecheat_y = CVAR("telecheat_y", "0", 0, 0);
CvarRecord telecheat_z = CVAR("telecheat_z", "0", 0, 0);
CvarRecord demopause = CVAR("demopause", "0", 0, 0);

// ---------------------------------------------------------------------------------------
// The model viewer

Edict* Host_FindViewThing()
{
    for (int i = 0; server_state.edicts && i < server_state.edict_count; i++) {
        Edict* ed = EDICT_NUM(i);
        const char* classname = PR_TryString(ED_Vars(ed)->classname);
        if (classname && !strcmp(classname, "viewthing"))
            return ed;
    }
    Con_Message("No viewthing on map\n");
    return nullptr;
}

// The entry of the client's model list the viewthing is drawn with; null when its model
// number names no entry.
static Model** Host_ViewThingModelSlot(Edict* viewthing)
{
    const float number = ED_Vars(viewthing)->model_number;
    if (!(number >= 0 && number < CL_MAX_MODEL_PRECACHE))
        return nullptr;
    return &cl.model_precache[(int)number];
}

void Host_SetViewThingModel_f()
{
    Edict* viewthing = Host_FindViewThing();
    if (!viewthing)
        return;
    Model* model = Mod_GetModel(Cmd_Arg(1), 0);
    if (!model) {
        Con_Message("Can't load %s\n", Cmd_Arg(1));
        return;
    }
    ED_Vars(viewthing)->anim_frame = 0;
    if (Model** slot = Host_ViewThingModelSlot(viewthing))
        *slot = model;
}

// The viewthing and the model it is drawn with; false when either is missing.
static bool Host_ViewThingAndModel(Edict** viewthing, Model** model)
{
    *viewthing = Host_FindViewThing();
    if (!*viewthing)
        return false;
    Model** slot = Host_ViewThingModelSlot(*viewthing);
    *model = slot ? *slot : nullptr;
    return *model != nullptr;
}

// A frame number held to the model's frames.
static int Host_ClampFrame(int frame, const Model* model)
{
    if (frame >= model->numframes)
        frame = model->numframes - 1;
    return frame < 0 ? 0 : frame;
}

void Host_SetViewThingFrame_f()
{
    Edict* viewthing;
    Model* model;
    if (!Host_ViewThingAndModel(&viewthing, &model))
        return;
    ED_Vars(viewthing)->anim_frame = (float)Host_ClampFrame(COM_Atoi(Cmd_Arg(1)), model);
}

void Host_ShowFrameName(Model* model, int frame)
{
    // Only the first generation's frame table is laid out as the alias frame records.
    if (model->type != MOD_ALIAS || model->generation != 1)
        return;
    const AliasModelHeader* header = static_cast<const AliasModelHeader*>(Mod_Extradata(model));
    if (frame < 0 || frame >= header->numframes)
        return;
    char name[sizeof header->frames[0].name + 1];
    memcpy(name, header->frames[frame].name, sizeof header->frames[0].name);
    name[sizeof name - 1] = 0;
    Con_Message("frame %i: %s\n", frame, name);
}

static void Host_StepViewThingFrame(int step)
{
    Edict* viewthing;
    Model* model;
    if (!Host_ViewThingAndModel(&viewthing, &model))
        return;
    EntityFields* v = ED_Vars(viewthing);
    const int frame = Host_ClampFrame(PR_FloatToInt(v->anim_frame) + step, model);
    v->anim_frame = (float)frame;
    Host_ShowFrameName(model, frame);
}

void Host_NextViewThingFrame_f()
{
    Host_StepViewThingFrame(1);
}

void Host_PrevViewThingFrame_f()
{
    Host_StepViewThingFrame(-1);
}

// ---------------------------------------------------------------------------------------
// The start-demo loop

constexpr int HOST_MAX_START_DEMOS = 8;

void Host_SetDemoLoop_f()
{
    if (client_session.state == 0) {
        if (!server_state.active)
            Cbuf_AddText("map start\n");
        return;
    }
    int count = Cmd_ArgCount() - 1;
    if (count > HOST_MAX_START_DEMOS) {
        Con_Message("Max %i demos in demoloop\n", HOST_MAX_START_DEMOS);
        count = HOST_MAX_START_DEMOS;
    }
    Con_Message("\n%i demo(s) in loop\n", count);
    for (int i = 1; i <= count; i++)
        snprintf(client_session.start_demos[i - 1], sizeof client_session.start_demos[0], "%s", Cmd_Arg(i));

    if (!server_state.active && client_session.start_demo_index != -1 && !client_session.playing_back) {
        client_session.start_demo_index = 0;
        CL_PlayNextStartDemo();
    } else {
        client_session.start_demo_index = -1;
    }
}

void Host_RestartDemoLoop_f()
{
    if (client_session.state == 0)
        return;
    if (client_session.start_demo_index == -1)
        client_session.start_demo_index = 1;
    CL_DropConnection_f();
    CL_PlayNextStartDemo();
}

void Host_StopDemoPlayback_f()
{
    if (client_session.state == 0 || !client_session.playing_back)
        return;
    CL_EndDemoPlayback();
    CL_DropConnection();
}

// ---------------------------------------------------------------------------------------
// File listings

// Whether a file name matches the name part of a listing pattern: "*" stands for any run of
// characters, letters compare ignoring case, and a pattern ending in a dot ("*.") matches
// only names without one.
static bool Host_NameMatches(const char* pattern, const char* name)
{
    const size_t length = strlen(pattern);
    if (length && pattern[length - 1] == '.' && !memchr(pattern, '.', length - 1)) {
        if (strchr(name, '.'))
            return false;
        char stem[256];
        snprintf(stem, sizeof stem, "%.*s", (int)(length - 1), pattern);
        return Host_NameMatches(stem, name);
    }
    for (; *pattern; pattern++, name++) {
        if (*pattern == '*') {
            for (const char* rest = name;; rest++) {
                if (Host_NameMatches(pattern + 1, rest))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*name || tolower((unsigned char)*pattern) != tolower((unsigned char)*name))
            return false;
    }
    return !*name;
}

int Host_ListFiles(const char* pattern)
{
    const char* slash = strrchr(pattern, '/');
    char directory[1024];
    if (slash)
        snprintf(directory, sizeof directory, "%.*s", (int)(slash - pattern), pattern);
    else
        snprintf(directory, sizeof directory, ".");
    const char* name_pattern = slash ? slash + 1 : pattern;

    int count = 0;
    if (DIR* dir = opendir(directory)) {
        while (const dirent* entry = readdir(dir)) {
            if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..") ||
                !Host_NameMatches(name_pattern, entry->d_name))
                continue;
            // Three to a line in cells of 16 characters.
            count++;
            const int blanks = 16 - (int)strlen(entry->d_name);
            if (count % 3 == 0)
                Con_Message("%s\n", entry->d_name);
            else
                Con_Message("%s%*s", entry->d_name, blanks > 0 ? blanks : 0, "");
        }
        closedir(dir);
    }
    Con_Message("\n");
    return count;
}

// A header of the listings: the title, then a bar of the console font's bar characters.
static void Host_ListingHeader(const char* title, int bar_length)
{
    char bar[64];
    bar[0] = 0x1D;
    memset(bar + 1, 0x1E, bar_length);
    bar[bar_length + 1] = 0x1F;
    bar[bar_length + 2] = 0;
    Con_Message("\n\n%s %s\n\n", title, bar);
}

void Host_ListDirectories_f()
{
    Host_ListingHeader("Directories", 25);
    Host_ListFiles("*.");
}

void Host_ListConfigs_f()
{
    Host_ListingHeader("Cfg", 25);
    Host_ListFiles("*.cfg");
}

void Host_ListMapFiles_f()
{
    Host_ListingHeader("Map List", 26);
    char pattern[sizeof com_game_dir + 16];
    snprintf(pattern, sizeof pattern, "%s/maps/*.bsp", com_game_dir);
    Host_ListFiles(pattern);
}

void Host_ListDemos_f()
{
    Host_ListingHeader("Dem List", 26);
    char pattern[sizeof com_game_dir + 16];
    snprintf(pattern, sizeof pattern, "%s/*.dem", com_game_dir);
    Host_ListFiles(pattern);
}

void Host_PrintRule_f()
{
    char bar[32];
    bar[0] = 0x1D;
    memset(bar + 1, 0x1E, 26);
    bar[27] = 0x1F;
    bar[28] = 0;
    Con_Message("%s\n", bar);
}

// ---------------------------------------------------------------------------------------
// The map configuration: maps/cfgs/<map>.cfg, which the client runs when it enters the map.

// One line of the map configuration, from its form (a format of the one text, ending in a
// line feed) or the quoted form when the bare one would not run as exactly the command and
// its argument. A line that reads back in neither form is not written. An empty text keeps
// the bare form: it sets nothing when it runs.
static void Host_WriteMapConfigLine(FILE* file, const char* form, const char* quoted_form,
                                    const char* command, const char* argument, const char* text)
{
    const char* words[2] = {command, argument};
    for (const char* candidate : {form, quoted_form}) {
        char line[1024];
        const int n = snprintf(line, sizeof line, candidate, text);
        if (n < 1 || (size_t)n >= sizeof line)
            break;
        line[n - 1] = 0;  // checked without its line feed
        if (!text[0] || Cmd_ReadsBackAs(line, words, 2)) {
            fprintf(file, "%s\n", line);
            return;
        }
    }
    Con_Message("Host_SaveMapConfig_f: %s not saved: its text cannot be read back\n", command);
}

// A cvar's line: its form with the text bare, or in quotes.
static void Host_WriteMapConfigCvar(FILE* file, const char* form, const char* name)
{
    // The forms end in "%s\n".
    char quoted[64];
    snprintf(quoted, sizeof quoted, "%.*s\"%%s\"\n", (int)strlen(form) - 3, form);
    const char* text = Cvar_GetString(name);
    Host_WriteMapConfigLine(file, form, quoted, name, text, text);
}

void Host_SaveMapConfig_f()
{
    static const struct {
        const char* form;
        const char* cvar;
    } lines[] = {
        {"gl_fogenable\t\t%s\n", "gl_fogenable"},
        {"gl_fogred\t\t\t%s\n", "gl_fogred"},
        {"gl_foggreen\t\t%s\n", "gl_foggreen"},
        {"gl_fogblue\t\t\t%s\n", "gl_fogblue"},
        {"gl_fogstart\t\t%s\n", "gl_fogstart"},
        {"gl_fogend\t\t\t%s\n", "gl_fogend"},
        {"r_wateralpha\t\t%s\n", "r_wateralpha"},
        {"sv_skyvalue\t\t%s\n", "sv_skyvalue"},
        {"sv_skydim\t\t\t%s\n", "sv_skydim"},
        {"sv_skyspeedscale\t%s\n", "sv_skyspeedscale"},
        {"sv_skyflattern\t\t%s\n", "sv_skyflattern"},
        {"r_autolava\t\t%s\n", "r_autolava"},
        {"r_autotele\t\t%s\n", "r_autotele"},
        {"r_autosnow\t\t%s\n", "r_autosnow"},
        {"r_autorain\t\t%s\n", "r_autorain"},
        {"r_autometeor\t%s\n", "r_autometeor"},
        {"r_autofogwater\t%s\n", "r_autofogwater"},
        {"r_autobubbleglobal\t%s\n", "r_autobubbleglobal"},
        {"r_autolightday\t%s\n", "r_autolightday"},
        {"r_autozing\t\t%s\n", "r_autozing"},
        {"r_autofluor\t%s\n", "r_autofluor"},
        {"r_autosteam  %s\n", "r_autosteam"},
        {"gl_sun\t\t\t%s\n", "gl_sun"},
        {"gl_sun_x\t\t%s\n", "gl_sun_x"},
        {"gl_sun_y\t\t%s\n", "gl_sun_y"},
        {"gl_sun_z\t\t%s\n", "gl_sun_z"},
    };

    if (!server_state.active) {
        Con_Message("No map loaded.\n");
        return;
    }
    char path[sizeof com_game_dir + SV_MAP_NAME_SIZE + 16];
    snprintf(path, sizeof path, "%s/maps/cfgs/%s.cfg", com_game_dir, server_state.map_name);
    Con_Message("%s--\n", path);
    FILE* file = Sys_OpenTextFile(path);
    if (!file) {
        Con_Message("\nCouldn't save map settings.\n");
        return;
    }
    Con_Message("\nSaved map settings.\n");

    fprintf(file, "// Autogenerated\n");
    for (const auto& line : lines)
        Host_WriteMapConfigCvar(file, line.form, line.cvar);
    if (sky_box_name[0])
        Host_WriteMapConfigLine(file, "loadsky %s\n", "loadsky \"%s\"\n", "loadsky", sky_box_name, sky_box_name);
    // The player's own settings for the map, run after these.
    char user_config[SV_MAP_NAME_SIZE + 16];
    snprintf(user_config, sizeof user_config, "%s.user.cfg", server_state.map_name);
    Host_WriteMapConfigLine(file, "exec  %s.user.cfg\n", "exec  \"%s.user.cfg\"\n", "exec", user_config,
                            server_state.map_name);
    fclose(file);
}

void Host_WriteCvarLine(FILE* file, const char* name)
{
    CvarRecord* var = Cvar_Find(name);
    if (var && !Cmd_WriteReadableLine(file, nullptr, var->name, var->string))
        Con_Message("Host_WriteCvarLine: %s not saved: its text cannot be read back\n", var->name);
}

// ---------------------------------------------------------------------------------------
// Cheats

int Host_CheaterNameIs(const char* text)
{
    return host_cheater_name && !strcmp(host_cheater_name, text);
}

// The entity the cheats act on: this_entity, while a map runs outside deathmatch and it
// names an edict in use; its player name becomes the cheater's name. Null otherwise.
static EntityFields* Host_CheatTarget()
{
    if (!server_state.active || pr_engine_globals->deathmatch_mode != 0)
        return nullptr;
    Edict* ed = ED_TryRef(pr_engine_globals->this_entity);
    if (!ed || pr_engine_globals->this_entity / server_edict_size >= server_state.edict_count || ed->is_free)
        return nullptr;
    EntityFields* v = ED_Vars(ed);
    const char* name = PR_TryString(v->player_name);
    host_cheater_name = name ? name : "";
    return v;
}

void Host_CheatHealth_f()
{
    EntityFields* v = Host_CheatTarget();
    if (!v)
        return;
    Con_Message("Cheater! %s\n", host_cheater_name);
    if (Host_CheaterNameIs("GameSpy"))
        v->health_value = -300;
    else if (Host_CheaterNameIs("Tornvalde"))
        v->health_value = 1;
    else
        v->health_value += 1;
}

void Host_CheatJump_f()
{
    EntityFields* v = Host_CheatTarget();
    if (!v)
        return;
    Con_Message("Cheater! %s\n", host_cheater_name);
    v->linear_velocity[2] = 500;
}

void Host_TeleCheat_f()
{
    EntityFields* v = Host_CheatTarget();
    if (!v)
        return;
    if (telecheat_x.value != 0 || telecheat_y.value != 0 || telecheat_z.value != 0) {
        v->position[0] = telecheat_x.value;
        v->position[1] = telecheat_y.value;
        v->position[2] = telecheat_z.value;
        Con_Message("[%s] Teleported! %f %f %f\n", host_cheater_name, telecheat_x.value,
                    telecheat_y.value, telecheat_z.value);
        return;
    }
    Con_Message("[%s] Drop teleport landing!\n", host_cheater_name);
    // Each text made before any is set: setting one may run code that reads the others.
    char texts[3][64];
    for (int i = 0; i < 3; i++)
        snprintf(texts[i], sizeof texts[i], "%f", v->position[i]);
    Cvar_Set("telecheat_x", texts[0]);
    Cvar_Set("telecheat_y", texts[1]);
    Cvar_Set("telecheat_z", texts[2]);
}

void Host_TeleClear_f()
{
    if (!server_state.active || pr_engine_globals->deathmatch_mode != 0)
        return;
    Cvar_SetFloat("telecheat_x", 0);
    Cvar_SetFloat("telecheat_y", 0);
    Cvar_SetFloat("telecheat_z", 0);
}

// ---------------------------------------------------------------------------------------
// The protocol upgrade

void Host_Upgrade_f()
{
    // Asked by a client of its own slot; a line typed here names no client.
    if (cmd_origin == 1 || !host_client)
        return;
    const char* word = Cmd_Arg(1);
    if (strlen(word) >= 200)
        return;
    Con_Message("Upgrade command: [%s]\n", word);
    if (!strcmp(word, "query_impaim")) {
        Con_Message("--> Upgrade impaim \n");
        const char* text = "impaim 1;echo ->Client; Upgrade to Impaim.\n";
        if (!SV_MessageTakes(&host_client->message, 1 + (int)strlen(text) + 1))
            return;
        MSG_PutByte(&host_client->message, svc_stufftext);
        MSG_PutString(&host_client->message, text);
    } else if (!strcmp(word, "ProtoUp1") && host_client->protocol_level <= PROTOCOL_STANDARD &&
               SV_MessageTakes(&host_client->message, SvcFixedSize(svc_version))) {
        host_client->protocol_level = PROTOCOL_UPGRADED;
        Con_Message("--> '%s' upgrade to proto %d\n", host_client->name, PROTOCOL_UPGRADED);
        MSG_PutByte(&host_client->message, svc_version);
        MSG_PutLong(&host_client->message, PROTOCOL_UPGRADED);
    }
}
