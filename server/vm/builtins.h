// The builtin table, the conventions builtins follow for arguments, results and texts, and
// the extension list.
//
// A builtin reads its arguments from param0 .. param7 (arg_count says how many the call
// passed) and writes its result into return_value; one that returns nothing leaves
// return_value alone. New texts go into PR_TempText buffers or other heap memory and are
// returned with PR_ReturnString.
#pragma once

#include <cstddef>
#include <cstdint>

#include "server/vm/edict.h"
#include "server/vm/progs.h"

constexpr int BuiltinCount = 440;
extern const BuiltinFunction (&BuiltinTable)[BuiltinCount];

void BuiltinNoOp();
void BuiltinStub();  // the program error "unimplemented builtin"

// ---- Arguments and results ----
inline PrWord* PR_Param(int i) { return pr_globals + OFS_PARM0 + 3 * i; }
inline float PR_ParamFloat(int i) { return PR_Param(i)->f; }
inline int32_t PR_ParamInt(int i) { return PR_Param(i)->i; }
inline void PR_ParamVector(int i, float out[3])
{
    const PrWord* p = PR_Param(i);
    out[0] = p[0].f;
    out[1] = p[1].f;
    out[2] = p[2].f;
}
inline const char* PR_ParamString(int i) { return PR_GetString(PR_Param(i)->i); }
inline Edict* PR_ParamEdict(int i) { return ED_OfRef(PR_Param(i)->i); }

inline void PR_ReturnFloat(float v) { pr_globals[OFS_RETURN].f = v; }
inline void PR_ReturnVector(const float v[3])
{
    pr_globals[OFS_RETURN].f = v[0];
    pr_globals[OFS_RETURN + 1].f = v[1];
    pr_globals[OFS_RETURN + 2].f = v[2];
}
inline void PR_ReturnString(const char* text) { pr_globals[OFS_RETURN].i = PR_SetString(text); }
inline void PR_ReturnEdict(const Edict* ed) { pr_globals[OFS_RETURN].i = ED_Ref(ed); }

// ---- Texts ----
constexpr int PR_TEMP_TEXTS = 16;
constexpr int PR_TEMP_TEXT_SIZE = 4096;
constexpr int PR_JOIN_SIZE = 256;
// The next of the sixteen rotating 4096-byte text buffers.
char* PR_TempText();
extern char* JoinBuffer;  // PR_JOIN_SIZE bytes on the hunk
// Joins the texts of the arguments from position first to the last one of the call into
// JoinBuffer (at most 255 characters).
const char* PR_JoinArgs(int first);
// The same into the caller's buffer, at most size - 1 characters, always terminated.
void PR_JoinArgsBounded(int first, char* destination, int size);
// Allocates the temporary texts, the join buffer and the text buffer on the hunk
// (PR_RegisterCommands).
void PR_AllocateTextBuffers();

// ---- Entities, precaching, errors and inspection (pf_entity.cpp) ----
// Sets the box (a program error when a minimum exceeds its maximum) and links the entity
// without trigger touches.
void PF_SetBoxAndLink(Edict* ed, const float* min, const float* max);
// Sets the position and links the entity without trigger touches.
void SetEntityOriginLinked(Edict* ed, const float* origin);
void PF_SetEntityOrigin();    // 2
void PF_SetEntityModel();     // 3
void PF_SetEntityBox();       // 4
void PF_NewEntity();          // 14
void PF_FreeEntity();         // 15
void PF_Find();               // 18
void PF_precache_sound();     // 19, 76
void PF_precache_model();     // 20, 75
void PF_PrecacheFileNoOp();   // 68, 77

// The box centre of an entity: position + (box_min + box_max) * 0.5.
void PF_BoxCentre(Edict* ed, float* centre);
void PF_EntitiesInRadius();   // 22
void PF_NextEntity();         // 47
void PF_EntityCount();        // 91
void PF_CopyFields();         // 400
void PF_FindChain();          // 402
void PF_FindChainNumber();    // 403
void PF_TargetFlagCheck();    // 180
// Looks up the optional fields chat_time and target1 .. target5 (PR_FindExtensionFields).
void PF_FindTargetFields();
void PF_DebugBreak();         // 6
void PF_ServerError();        // 10
void PF_ObjectError();        // 11
void PF_PrintAllEntities();   // 28
void PF_StatementTraceOn();   // 29
void PF_StatementTraceOff();  // 30
void PF_PrintEntity();        // 31

// ---- Vector and number arithmetic (pf_math.cpp) ----
// A random fraction (r AND 32767) / 32767: 0 .. 1 inclusive.
float PF_Random();
// The yaw of a direction in whole degrees 0 .. 359 (0 for a vertical or zero vector).
float VectorToYaw(const float* v);
// VectorToAngles, the pitch and yaw of a direction, is declared with the server (server.h).
void PF_AngleDirections();    // 1
void PF_RandomFraction();     // 7
void PF_UnitVector();         // 9
void PF_VectorLength();       // 12
void PF_VectorYaw();          // 13
void PF_RoundNearest();       // 36
void PF_RoundDown();          // 37
void PF_RoundUp();            // 38
void PF_AbsoluteValue();      // 43
void PF_VectorAngles();       // 51
void PF_RandomVector();       // 90
void PF_WrapAngle();          // 102
void PF_AngleDifference();    // 179
void PF_DirectionVectors();   // 432

// ---- Traces, sight, movement, sound, levels, clients and combat (pf_world.cpp) ----
// The visible-leaf row of the check client's eye, rebuilt whenever the check client is chosen.
extern uint8_t check_visibility_row[4096];
// The next client after last that game logic may look for (the walk comes back to last when
// none qualifies); rebuilds check_visibility_row from its eye.
int PF_NextCheckClient(int last);
// 1 when blast damage from the inflictor reaches the target.
int PF_DamageLineClear(Edict* target, Edict* inflictor);
// The channel and volume of a sound builtin's arguments: (int)channel modulo 8 and
// (int)(volume x 255) modulo 256, as remainders with the sign of the dividend.
int PF_SoundChannel(float channel);
int PF_SoundVolume(float volume);
void PF_TraceSegment();       // 16
void PF_VisibleClient();      // 17
void PF_OnSolidGround();      // 40
void PF_ContentsAt();         // 41
void PF_AutoAim();            // 44
void PF_EntityCanSee();       // 100
void PF_SelfCanSee();         // 101
void PF_StepSelf();           // 32
void PF_SettleOnFloor();      // 34
void PF_TurnTowardIdealYaw(); // 49
void PF_EntitySound();        // 8
void PF_QueueLevelChange();   // 70
void PF_LoadSpawnParms();     // 78
void PF_RadiusDamage();       // 103

// ---- Texts, console variables, commands, client services (pf_text.cpp) ----
// 1 when the text can stand as one word of a command line: not empty, no blank or control
// character, no quote and no ';'.
bool PF_IsPlainWord(const char* text);
// A vector from its text form "x y z", with or without apostrophes around it; components not
// read are 0.
void PR_ParseVectorText(const char* text, float* v);
void PF_NumberText();         // 26
void PF_VectorText();         // 27
void PF_StringToNumber();     // 84
void PF_StringToVector();     // 85
void PF_StringKeep();         // 79
void PF_StringRelease();      // 80
void PF_StringLength();       // 81
void PF_StringJoin();         // 82
void PF_StringSlice();        // 83
void PF_TextBeginsWith();     // 92
void PF_TextColumn();         // 94
void PF_SetNumberedGlobal();  // 95
void PF_CvarValue();          // 45
void PF_CvarString();         // 97
void PF_CvarSet();            // 72
inline constexpr BuiltinFunction PF_CvarSet2 = PF_CvarSet;  // 174
void PF_CvarSetNumber();      // 176
void PF_RegisterCvar();       // 93
void PF_QueueCommand();       // 46
void PF_RunCommandNow();      // 175
void PF_ConsolePrint();       // 178
void PF_LocalSound();         // 177
void PF_ClientStat();         // 182
void PF_PrintModelSlot();     // 181
void PF_SetMenuItem();        // 118

// ---- Files (pf_file.cpp) ----
constexpr int PR_TEXT_BUFFER_SIZE = 529152;
// PR_TEXT_BUFFER_SIZE bytes on the hunk, followed by a zero byte that is never overwritten.
extern char* TextBuffer;
void PF_FileOpen();           // 86
void PF_FileClose();          // 87
void PF_FileReadLine();       // 88
void PF_FileWrite();          // 89
void PF_ReadSectionValue();   // 112
void PF_LoadTextBuffer();     // 114
void PF_FindInTextBuffer();   // 115

// ---- Messages, prints, level data and HUD pictures (pf_message.cpp) ----
// Whether a message of this length fits the buffer. A client's message that cannot take it
// is emptied and marked overflowed (the client is dropped when it is sent), and one already
// marked takes nothing more; a slot never connected has no storage and takes nothing; other
// buffers are left as they are.
bool PF_BufferTakes(sizebuf* buffer, size_t length);
// Whether a whole message of this length goes into the server datagram: it holds at most
// SV_DATAGRAM_ROOM_LIMIT bytes and has room for all of it.
bool PF_DatagramTakes(size_t length);
// The client slot whose player the entity is (edict 1 .. maxclients), null for any other.
ClientSlot* PF_ClientOf(const Edict* ed);
// The buffer of a raw writer's destination in param0: 0 the server datagram, 1 the reliable
// message of the client message_target names, 2 the reliable broadcast, 3 the sign-on buffer.
sizebuf* WriteDest();
// Adds 8000 to each coordinate the anchor measures from the screen's centre (x for anchors
// 4, 5 and 6, y for 4, 7 and 8).
void HudAnchorBias(int* x, int* y, int anchor);
void PF_PutByte();             // 52
void PF_PutChar();             // 53
void PF_PutShort();            // 54
void PF_PutLong();             // 55
void PF_PutCoord();            // 56
void PF_PutAngle();            // 57
void PF_PutString();           // 58
void PF_PutEntity();           // 59
void PF_BroadcastPrint();      // 23
void PF_ClientPrint();         // 24
void PF_DeveloperPrint();      // 25
void PF_CentreMessage();       // 73
void PF_ClientCommand();       // 21
void PF_ObsoleteClientPrint(); // 96
void PF_SetLightStyle();       // 35
void PF_SendStaticEntity();    // 69
void PF_StaticAmbientSound();  // 74
void PF_SetClientColours();    // 401
void PF_ShowPicture();         // 104
void PF_HidePicture();         // 105
void PF_MovePicture();         // 106
void PF_ReplacePicture();      // 107
void PF_ShowPictureTo();       // 108
void PF_HidePictureTo();       // 109
void PF_MovePictureTo();       // 110
void PF_ReplacePictureTo();    // 111

// ---- Temporary entities and local effects (pf_tempent.cpp) ----
void PF_SendTempEntity();           // 116
void PF_SendEmitterEffect();        // 113
void PF_TempEntityGunShot();        // 418
void PF_TempEntitySpike();          // 419
void PF_TempEntitySuperSpike();     // 420
void PF_TempEntityExplosion();      // 421
void PF_TempEntityTarExplosion();   // 422
void PF_TempEntityWizSpike();       // 423
void PF_TempEntityKnightWizSpike(); // 424
void PF_TempEntityLavaSplash();     // 425
void PF_TempEntityTeleport();       // 426
void PF_TempEntityExplosion2();     // 427
void PF_TempEntityBeam5();          // 428
void PF_TempEntityBeam6();          // 429
void PF_TempEntityBeam13();         // 431
void PF_ParticleBurst();            // 48
void PF_DrawLine();                 // 117

// ---- The self-call and its helpers (pf_selfcall.cpp) ----
void PF_SelfCall();  // 120: the behaviour of this_entity's kind (weapon_code)
// think = the self-call, weapon_code = kind, think_time = game_time + delay.
void PR_ScheduleSelfCall(Edict* ed, int kind, float delay);
void SC_SetThinkDelay(Edict* ed, float delay);  // think_time = game_time + delay
// True when the ten points of the entity's absolute box (the two corners moved by the
// offset, which may be null) are all in the open.
bool SC_BoxIsClear(Edict* ed, const float* offset);
// The current angle turned toward the target by at most speed degrees, the short way round.
float SC_ApproachAngle(float target, float speed, float current);
// True when a point trace that ignores monsters and a, at the height of a's eyes, goes from a
// to above b unobstructed.
bool AI_ClearLine(Edict* a, Edict* b);

// ---- Extensions ----
extern const char ExtensionNames[];
int PR_HasExtension(const char* name);

void PF_QueryExtension();
