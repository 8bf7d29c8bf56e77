// The game-logic machine: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in vm_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the host's server frame and client drop (core/host.cpp).
struct Edict;
// The engine's globals at their fixed word numbers in the current globals area.
struct GameGlobals {
    int32_t unused0;
    float return_value[3];
    float param[8][3];
    int32_t this_entity;   // 28
    int32_t other_entity;  // 29
    int32_t unused30;
    float game_time;       // 31
    float frame_interval;  // 32
    float retouch_count;
    int32_t map_name;
    float deathmatch_mode, coop_mode;
    int32_t unused37;
    float server_flag_bits;  // 38
    float secrets_total, monsters_total, secrets_found, monsters_killed;
    float level_parm[16];  // 43-58
    float dir_forward[3], dir_up[3], dir_right[3];
    float tr_all_solid, tr_start_solid, tr_fraction, tr_end[3], tr_normal[3];
    float tr_plane_distance;
    int32_t tr_entity;
    float tr_in_open, tr_in_water;  // 79, 80
    int32_t message_target;         // 81
    int32_t unused82;
    int32_t on_frame_start, on_player_pre, on_player_post, on_client_kill;
    int32_t on_client_connect, on_client_enter;
    int32_t on_client_leave;  // 89
    int32_t on_new_parms, on_change_parms;
};
static_assert(sizeof(GameGlobals) == 92 * 4);
extern GameGlobals* pr_engine_globals;  // null while no program set is current
extern int server_edict_size;
void PR_RegisterCommands();
void PR_ExecuteProgram(int32_t function);
int NUM_FOR_EDICT(Edict* edict);
