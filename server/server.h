// The server: its records (the map now running, what outlives a map, the client slots), its
// console variables, new connections and their greeting, and map spawning. Parts not built
// yet are empty hooks (server_hooks.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

#include "client/protocol.h"
#include "core/cvar.h"
#include "core/msg.h"

struct ksocket;
struct Edict;
struct Model;
struct trace;

constexpr int SV_MAX_MODELS = 256;       // entries of the model list
constexpr int SV_MAX_SOUNDS = 256;       // entries of the sound list
constexpr int SV_MAX_LIGHTSTYLES = 255;  // light styles 0 .. 254
constexpr int SV_MAP_NAME_SIZE = 64;     // the map name and map path fields
// The longest map name a spawn takes: "maps/tfc/<name>.bsp" must fit the map path field.
constexpr int SV_MAX_MAP_NAME = SV_MAP_NAME_SIZE - (int)sizeof("maps/tfc/.bsp");
constexpr int SV_DATAGRAM_SIZE = 8000;
constexpr int SV_SIGNON_SIZE = 32768;
constexpr int SV_CLIENT_MESSAGE_SIZE = 64000;
constexpr int SV_NUM_PING_TIMES = 16;
constexpr int SV_NUM_LEVEL_PARMS = 16;
constexpr double SV_VERSION = 1.09;  // the version the welcome, version and status announce

// The map now running. Cleared at every spawn and by Host_FreeLevelMemory.
struct ServerState {
    int active;              // 1 while a map runs
    int paused;
    int loading_saved_game;  // 1 while a saved game is restored
    double time;             // server time; 1.0 after the spawn
    int check_client;        // client of the game logic's visibility check
    double check_client_time;
    char map_name[SV_MAP_NAME_SIZE];  // the name the spawn was given
    char map_path[SV_MAP_NAME_SIZE];  // "maps/<name>.bsp" as found
    Model* world_model;
    const char* model_names[SV_MAX_MODELS];  // 0 "", 1 the map, then its submodels; null ends the list
    Model* models[SV_MAX_MODELS];            // the loaded model of each model name
    const char* sound_names[SV_MAX_SOUNDS];  // 0 ""; null ends the list
    const char* light_styles[SV_MAX_LIGHTSTYLES];  // null: unset
    int edict_count;  // edicts in use from the start of the array
    int edict_limit;
    Edict* edicts;    // edict_limit records of server_edict_size bytes, on the hunk
    int load_state;   // 0 while the map is spawned (precaching allowed), 1 once it runs
    sizebuf datagram;  // unreliable broadcast of the current frame
    uint8_t datagram_data[SV_DATAGRAM_SIZE];
    sizebuf reliable_broadcast;  // reliable messages for every client
    uint8_t reliable_broadcast_data[SV_DATAGRAM_SIZE];
    sizebuf signon;  // baselines, static entities and static sounds
    uint8_t signon_data[SV_SIGNON_SIZE];
};
extern ServerState server_state;
int SV_IsActive();  // 1 while a local server runs a map

// Image search (models/image.cpp): the name of the map the local server runs or spawns (no
// folder, no extension), empty when none.
const char* SV_LocalMapName();

// One client slot; cleared whole when a connection takes it.
struct ClientSlot {
    int active;          // the slot holds a connection
    int spawned;         // the client has sent begin: it gets the frame datagram
    int signon_pending;  // a sign-on stage is queued in the message
    double last_message_time;  // host real clock of the last reliable message or keep-alive
    ksocket* connection;
    MoveCommand move_command;  // the last move the client sent
    sizebuf message;  // reliable messages queued for this client, over message_data
    uint8_t message_data[SV_CLIENT_MESSAGE_SIZE];
    Edict* edict;  // edict number slot index + 1
    char name[32];
    int colours;  // top x 16 + bottom
    float ping_times[SV_NUM_PING_TIMES];
    unsigned move_count;
    float level_parms[SV_NUM_LEVEL_PARMS];
    int previous_frags;  // the frag count last announced; -999999 forces an announcement
    int protocol_level;  // 0 after connecting, 16 once upgraded
    int spawn_ran;       // the spawn command has run since the last welcome: begin may follow
    int refused_writes;  // messages of this step's commands that found no room (sv_reliable.cpp)
};

// What outlives a map.
struct ServerSession {
    int maxclients;       // usable slots, 1 to 16
    int maxclientslimit;  // allocated slots, at least 8
    ClientSlot* clients;
    int server_flags;     // the game logic's server_flag_bits, kept across levels
    int level_change_queued;  // one level change per level; cleared at every spawn
};
extern ServerSession server_session;
extern ClientSlot* host_client;   // the slot being served or addressed
extern Edict* host_player_edict;  // the edict of host_client
extern int sv_current_skill;      // 0 .. 3 (4 with mod_turbo), set at every spawn

// The server's console variables, in registration order.
extern CvarRecord sv_maxvelocity, sv_gravity, sv_friction, edgefriction, sv_stopspeed,
    sv_maxspeed, sv_accelerate, sv_idealpitchscale, sv_aim, sv_nostep, mod_smartroute,
    sp_nofarsound, impaim, sv_stepheight, sv_jumpstep, sv_skyvalue, sv_skydim,
    sv_skyspeedscale, sv_skyflattern, r_autolava, r_autohell, r_autotele, r_autosnow,
    r_autorain, r_autometeor, r_autofogwater, r_autofogfog, r_autowindx, r_autowindy,
    r_autowindz, r_autobubbleglobal, r_autolightday, r_autozing, r_autosteam, r_autofoot,
    r_beamadjust, r_autograss, r_grassdensity, r_grasspeed, r_hearthbeat, gamedir;

// The submodel names "*0" .. "*255", made once at start-up on the hunk.
extern const char* sv_submodel_names[SV_MAX_MODELS];

void SV_RegisterServerCvars();
void Host_CheckForNewClients();
void SV_InitClientSlot(int index);
void SV_SendWelcome(ClientSlot* slot);
void SpawnServer(const char* name);
void SV_KeepSpawnParms();
void SV_BroadcastReconnect();
void SV_WriteBaselines();
int SV_ModelIndex(const char* name);
int SV_SoundIndex(const char* name);

// ---- The host console commands: their table (host_cmd.cpp), server administration
// (host_cmd_admin.cpp), the tools (host_cmd_tools.cpp) and saved games (sv_save.cpp). ----
void Host_RegisterCommands();

void Host_ServerStatus_f();
void Host_RunFunction_f();
void Host_ToggleGod_f();
void Host_ToggleNoTarget_f();
void Host_ToggleNoClip_f();
void Host_ToggleFly_f();
void Host_PingTimes_f();
void Host_ListMaps_f();
void Host_StartMap_f();
void Host_NextLevel_f();
void Host_RestartMap_f();
void Host_Rejoin_f();
void Host_ConnectTo_f();

// The cheats' player name: the player_name of the entity a cheat last acted on.
extern const char* host_cheater_name;
extern CvarRecord telecheat_x, telecheat_y, telecheat_z, demopause;
// The first edict whose class is "viewthing"; null (after a console line) when none is.
Edict* Host_FindViewThing();
void Host_SetViewThingModel_f();
void Host_SetViewThingFrame_f();
void Host_NextViewThingFrame_f();
void Host_PrevViewThingFrame_f();
void Host_ShowFrameName(Model* model, int frame);
void Host_SetDemoLoop_f();
void Host_RestartDemoLoop_f();
void Host_StopDemoPlayback_f();
// Lists the files a pattern ("dir/*.ext", "*." for names without a dot) matches, three to a
// line in 16-character cells, then a line feed; returns how many.
int Host_ListFiles(const char* pattern);
void Host_ListDirectories_f();
void Host_ListConfigs_f();
void Host_ListMapFiles_f();
void Host_ListDemos_f();
void Host_PrintRule_f();
void Host_SaveMapConfig_f();
// Writes "name \"text\"" for a cvar that exists, in a form that reads back as that
// assignment; a text that reads back in no form is not written (console message).
void Host_WriteCvarLine(FILE* file, const char* name);
int Host_CheaterNameIs(const char* text);  // 1 when host_cheater_name is exactly the text
void Host_CheatHealth_f();
void Host_CheatJump_f();
void Host_TeleCheat_f();
void Host_TeleClear_f();
void Host_Upgrade_f();

// Saved games: the save and load commands and the comment the menus show.
void Host_Save_f();
void Host_Load_f();
void SV_BuildSaveComment(char text[40]);
// Loading reads the file twice. SV_CheckSaveFile reads all of it and tells whether it can be
// loaded (a console message says why not); nothing changes. After a rewind
// SV_ReadSaveHeader reads lines 1 to 21 again, and once the map is spawned SV_ReadSaveBody
// reads the light styles, the globals and the edicts into it.
constexpr int SAVE_MAP_NAME_LIMIT = 259;
struct SaveHeader {
    float level_parms[SV_NUM_LEVEL_PARMS];
    float skill;
    char map_name[SAVE_MAP_NAME_LIMIT + 1];
    double time;
};
bool SV_CheckSaveFile(FILE* file);
bool SV_ReadSaveHeader(FILE* file, SaveHeader* header);  // false after a console message
void SV_ReadSaveBody(FILE* file);
void SV_AreaUnlink(Edict* ed);  // world collision: takes an edict out of the area tree

// ---- The server frame's output (sv_send.cpp): the broadcast sounds and particles, the
// reliable broadcast and frag announcements, every client's frame datagram and keep-alive,
// and the fat visibility row. ----

// A sound writer or a builtin that adds a whole message to the server datagram writes
// nothing once it holds more than this.
constexpr int SV_DATAGRAM_ROOM_LIMIT = SV_DATAGRAM_SIZE - 16;
constexpr double SV_KEEPALIVE_INTERVAL = 5.0;  // seconds between keep-alives while signing on
constexpr int SV_VIS_ROW_SIZE = 4096;          // bytes of the fat visibility row

void SV_ResetDatagram();
// A particle burst for all clients; the direction is sent x 16, clamped to a char.
void SV_SendParticle(const float* origin, const float* direction, int colour, int count);
// A sound for all clients: volume 0 .. 255, attenuation 0 .. 4, channel 0 .. 7; other values
// are refused with a console message. Full volume, attenuation 1 on channel 0 goes in the
// compact form while every active slot is at the upgraded level.
void SV_StartSound(Edict* entity, int channel, const char* sample, int volume, float attenuation);
void SV_StartSoundCompact(Edict* entity, const char* sample);
// A value x scale as one byte of a sound message, truncated and held to 0 .. 255 (an
// attenuation of 4 is sent as 255, not wrapped to 0).
int SV_ScaledByte(float value, float scale);
void SV_SendAllClients();  // the end of the server step; host_client walks the slots
int SV_SendClientFrame(ClientSlot* slot);  // 0 when the client was dropped
void SV_BroadcastReliable();
void SV_SendKeepalive(ClientSlot* slot);

// ---- The reliable side (sv_reliable.cpp). ----

// The slot whose command line is running, null between them: writes its command makes that
// find no room are counted against it.
extern ClientSlot* sv_command_client;
// A client whose commands' messages found no room this many times in one step is dropped.
constexpr int SV_MAX_REFUSED_WRITES = 8;
// Counts the server steps (SV_SendAllClients).
extern unsigned sv_send_step;
// Whether a whole message of this length fits the buffer (the reliable broadcast, the sign-on
// data or a slot's message); when it does not, the message is to be left out: a console line
// says so (once a step, or once for the client whose command it was, which has the refusal
// counted).
bool SV_MessageTakes(sizebuf* buffer, int length);
// Sends the front of the slot's message as one reliable message: all of it when it fits one,
// else the longest run of whole messages that does; the rest stays queued. The connection's
// result, or -1 when the front cannot be cut (one message longer than a reliable message, or
// one of unknown length), after a console line.
int SV_SendReliablePiece(ClientSlot* slot);
// The fat visibility row of a view point: the leaves seen from anywhere within 8 units. The
// row stays valid until the next call; its used length is sv_vis_row_length bytes.
uint8_t* SV_ViewVisibility(const float* point);
extern int sv_vis_row_length;
// Whether one of the leaves the entity is linked in has its bit set in the row.
int SV_EntityLeafVisible(const Edict* ed, const uint8_t* row);

// ---- Entity and client-data updates (sv_entities.cpp). ----

// 0 selects the direct path: one slot, a local client, no demo recorded or played.
int SV_IsNetworked();
void SV_WriteEntities(Edict* player, sizebuf* message);
void SV_WriteEntitiesLocal(Edict* player, sizebuf* message);
void SV_WriteClientState(Edict* player, sizebuf* message);
void SV_WriteClientStateLocal(Edict* player);
void SV_EntityFrameUpkeep();  // after every client's frame
void SV_HudPointerTest(Edict* ed);
void SV_DrawEntityBox(Edict* ed);
// The HUD pointer the pointer test reads; nothing sets it, so it stays at 0, 0, buttons up.
struct HudPointer {
    int x, y;
    int button_a, button_b;
};
extern HudPointer sv_hud_pointer;

// ---- Client input (sv_user.cpp): every client's messages read, its commands run and its
// moves applied to its player. ----

void SV_ServeClients();
int SV_ReadClientMessage();  // 0: drop host_client
// The rest of a move message into the command and the player's edict. 0 when the move
// carries a value that is not a finite number (the client is dropped); a move cut short
// stores nothing and leaves msg_bad_read set.
int SV_ReadMove(MoveCommand* command, int float_angles);
// 1 when a client may run a command line whose first word is this.
int SV_ClientMayRun(const char* word);
void SV_ApplyMoveCommand();
void SV_DecayPunchAngle();
void SV_WaterJumpMove();
void SV_SwimMove();
void SV_LandMove();
void SV_GroundFriction();
void SV_GroundAccelerate();
void SV_AirControl(float* wish);
void SV_ComputeIdealPitch(Edict* player);

// ---- The player commands and the sign-on (host_cmd_player.cpp). ----
void Host_Name_f();
void Host_Version_f();
void Host_Say_f();
void Host_SayTeam_f();
void Host_SayText(int team_only);
void Host_Tell_f();
void Host_Color_f();
void Host_Kill_f();
void Host_Pause_f();
void Host_PreSpawn_f();
void Host_Spawn_f();
void Host_Begin_f();
void Host_Kick_f();
void Host_Give_f();

// ---- The physics frame (sv_phys.cpp). ----

void SV_Physics();
void SV_Physics_client(Edict* ent, int number);
int SV_ThinkIfDue(Edict* ent);  // 0 when the think function freed the entity
void SV_ClampVelocity(Edict* ent);
void SV_ApplyGravity(Edict* ent);
void SV_PullTowardPoint(Edict* ent);
void SV_PullTowardEntity(Edict* ent);
void SV_MagnetProbe(Edict* ent);
void SV_ImpactTouch(Edict* a, Edict* b);
// Blocked bits: 1 a floor, 2 a wall.
int SV_SlideVelocity(const float* in, const float* normal, float* out, float overbounce);
// Blocked bits: 1 floor, 2 wall, 3 abandoned, 7 wedged. The wall trace may be null.
int SV_FlyMove(Edict* ent, double seconds, trace* wall);
trace SV_ShoveEntity(Edict* ent, const float* offset);
int SV_MeasureLiquid(Edict* ent);  // 1 when at least waist-deep
void SV_WallSlowdown(Edict* ent, const trace* wall);
int SV_TryNudges(Edict* ent, const float* old_velocity);
void SV_WalkStep(Edict* ent);
void SV_UnstickEntity(Edict* ent);

// ---- The other motions (sv_move.cpp): ballistic, stepping, free, follow, relative static,
// and the liquid transition that ends the ballistic and stepping motions. ----
void SV_Physics_ballistic(Edict* ent);
void SV_Physics_monsterstep(Edict* ent);
void SV_Physics_free(Edict* ent);
void SV_Physics_follow(Edict* ent);
void SV_Physics_relativestatic(Edict* ent);
// Notes the contents at the entity's position; entering or leaving liquid splashes.
void SV_LiquidTransition(Edict* ent);

// ---- Pushers (sv_push.cpp). ----
void SV_Physics_mover(Edict* ent);
// The mover along its velocity, or turned by its spin velocity, for that many seconds of its
// own clock, with what it carries and pushes; a blocked push is taken back whole.
void SV_PushLinear(Edict* mover, double seconds);
void SV_PushTurn(Edict* mover, double seconds);

// ---- Monster movement (sv_monster.cpp). ----
// The ground test under the entity's box (1 on ground).
int SV_StandsOnGround(Edict* entity);
// The monster step by a move: 1 when the entity moved; relinked with trigger touches when
// asked.
int SV_MonsterStep(Edict* entity, const float* move, int relink);
// The move of a step of that distance along a yaw (degrees), level.
void SV_YawStep(float yaw, float distance, float* move);
// Sets yaw_target, turns this_entity toward it and steps that way: 1 when the step was
// taken. The entity is relinked with trigger touches in every case.
int SV_StepToward(Edict* entity, float yaw, float distance);
// 1 when the goal's absolute box is within the distance of the entity's on every axis.
int SV_WithinReach(Edict* entity, Edict* goal, float distance);
// Picks and tries new directions toward the goal: 1 when one of them was stepped.
int SV_ChooseChaseDir(Edict* monster, Edict* goal, float distance);
// The route memory toward the monster's enemy: what it saw (1 when it sees the enemy now),
// and where to head (1 for a place of the route; the point is left alone without an enemy).
int SV_RouteRemember(Edict* monster);
int SV_RouteGoal(Edict* monster, float* point);
void SV_AdvanceToGoal();  // builtin 67

// Pitch and yaw of a vector in whole degrees, roll 0 (server/vm/pf_math.cpp; the screen
// update's camera view and monster movement use it too).
void VectorToAngles(const float* vector, float* angles);
