// The host console commands and cvars, registered at start-up in one fixed order. The
// handlers live beside what they do: server administration (host_cmd_admin.cpp), the tools,
// listings, cheats and the protocol upgrade (host_cmd_tools.cpp), saved games (sv_save.cpp)
// and the player and sign-on commands.
#include "core/cmd.h"
#include "core/host.h"
#include "models/model.h"
#include "server/server.h"
#include "ui/ui.h"

void Host_RegisterCommands()
{
    Cmd_AddCommand("status", Host_ServerStatus_f);
    Cmd_AddCommand("quit", Host_Quit_f);
    Cmd_AddCommand("god", Host_ToggleGod_f);
    Cmd_AddCommand("notarget", Host_ToggleNoTarget_f);
    Cmd_AddCommand("fly", Host_ToggleFly_f);
    Cmd_AddCommand("map", Host_StartMap_f);
    Cmd_AddCommand("maps", Host_ListMaps_f);
    Cmd_AddCommand("restart", Host_RestartMap_f);
    Cmd_AddCommand("changelevel", Host_NextLevel_f);
    Cmd_AddCommand("connect", Host_ConnectTo_f);
    Cmd_AddCommand("reconnect", Host_Rejoin_f);
    Cmd_AddCommand("name", Host_Name_f);
    Cmd_AddCommand("noclip", Host_ToggleNoClip_f);
    Cmd_AddCommand("version", Host_Version_f);
    Cmd_AddCommand("say", Host_Say_f);
    Cmd_AddCommand("say_team", Host_SayTeam_f);
    Cmd_AddCommand("tell", Host_Tell_f);
    Cmd_AddCommand("color", Host_Color_f);
    Cmd_AddCommand("kill", Host_Kill_f);
    Cmd_AddCommand("pause", Host_Pause_f);
    Cmd_AddCommand("spawn", Host_Spawn_f);
    Cmd_AddCommand("begin", Host_Begin_f);
    Cmd_AddCommand("prespawn", Host_PreSpawn_f);
    Cmd_AddCommand("kick", Host_Kick_f);
    Cmd_AddCommand("ping", Host_PingTimes_f);
    Cmd_AddCommand("load", Host_Load_f);
    Cmd_AddCommand("save", Host_Save_f);
    Cmd_AddCommand("give", Host_Give_f);
    Cmd_AddCommand("startdemos", Host_SetDemoLoop_f);
    Cmd_AddCommand("demos", Host_RestartDemoLoop_f);
    Cmd_AddCommand("stopdemo", Host_StopDemoPlayback_f);
    Cvar_RegisterVariable(&demopause);
    Cmd_AddCommand("viewmodel", Host_SetViewThingModel_f);
    Cmd_AddCommand("viewframe", Host_SetViewThingFrame_f);
    Cmd_AddCommand("viewnext", Host_NextViewThingFrame_f);
    Cmd_AddCommand("viewprev", Host_PrevViewThingFrame_f);
    Cmd_AddCommand("mcache", Mod_PrintCached);
    Cmd_AddCommand("kcexec", Host_RunFunction_f);
    Cmd_AddCommand("upgrade", Host_Upgrade_f);
    Cmd_AddCommand("savemapcfg", Host_SaveMapConfig_f);
    Cmd_AddCommand("savemenucfg", Menu_SaveMenuCfg_f);
    Cmd_AddCommand("maplist", Host_ListMapFiles_f);
    Cmd_AddCommand("modlist", Host_ListDirectories_f);
    Cmd_AddCommand("cfglist", Host_ListConfigs_f);
    Cmd_AddCommand("demlist", Host_ListDemos_f);
    Cmd_AddCommand("hr", Host_PrintRule_f);
    Cmd_AddCommand("cheatme", Host_CheatHealth_f);
    Cmd_AddCommand("cheat_jump", Host_CheatJump_f);
    Cmd_AddCommand("telecheat", Host_TeleCheat_f);
    Cmd_AddCommand("teleclear", Host_TeleClear_f);
    Cvar_RegisterVariable(&telecheat_x);
    Cvar_RegisterVariable(&telecheat_y);
    Cvar_RegisterVariable(&telecheat_z);
}
