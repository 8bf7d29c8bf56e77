// The builtin table, the texts builtins hand out, the extension list, and the builtins of
// this file: the extension query and the client-effect builtins.
#include "server/vm/builtins.h"

#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/sys.h"
#include "particles/particles.h"
#include "server/server.h"
#include "ui/ui.h"

// ---------------------------------------------------------------------------------------
// Texts

static char* temp_texts = nullptr;  // PR_TEMP_TEXTS buffers, then the join buffer
// Index of the buffer the next PR_TempText call hands out; it stays in the range 0 to
// PR_TEMP_TEXTS - 1.
static int temp_text_next = 0;
// Points into the same block as temp_texts, just past the last temporary buffer, so it has no
// allocation of its own. It is null until PR_AllocateTextBuffers has run.
char* JoinBuffer = nullptr;

// Must run before a builtin asks for a temporary text or joins its arguments; both PR_TempText and
// PR_JoinArgs stop the program with a fatal error otherwise. Calling it again takes new blocks
// from the hunk and moves all the pointers to them, so texts handed out before should no longer be
// used.
void PR_AllocateTextBuffers()
{
    temp_texts = (char*)Hunk_AllocName(PR_TEMP_TEXTS * PR_TEMP_TEXT_SIZE + PR_JOIN_SIZE, "prtexts");
    JoinBuffer = temp_texts + PR_TEMP_TEXTS * PR_TEMP_TEXT_SIZE;
    // The ring starts again at the first buffer of the new block.
    temp_text_next = 0;
    TextBuffer = (char*)Hunk_AllocName(PR_TEXT_BUFFER_SIZE + 1, "prtextbf");
}

// Hands out the buffers in turn, so a text stays intact until PR_TEMP_TEXTS further calls have
// been made. That lets one expression use several texts at once, but a text that must last longer
// has to be copied. The buffer is not cleared and still holds its last text. A caller may write at
// most PR_TEMP_TEXT_SIZE bytes, terminator included, since the next buffer begins right after.
char* PR_TempText()
{
    if (!temp_texts)
        Sys_FatalError("PR_TempText: no text buffers");
    char* text = temp_texts + temp_text_next * PR_TEMP_TEXT_SIZE;
    // Wraps after the last buffer: with 8 buffers, index 7 is followed by 0.
    temp_text_next = (temp_text_next + 1) % PR_TEMP_TEXTS;
    return text;
}

// Joins the program's arguments from first up to the last one passed, with nothing put between
// them. Text that does not fit is cut off without a report. With size 8, the arguments hello and
// world give hellowo and the terminator. size must be at least 1, because the terminator is
// written in any case.
void PR_JoinArgsBounded(int first, char* destination, int size)
{
    int n = 0;
    // Both loops test the room left: the inner one stops in the middle of an argument, and the
    // outer one then skips the remaining arguments. When first is not below arg_count, the result
    // is an empty text.
    for (int i = first; i < arg_count && n < size - 1; i++) {
        for (const char* s = PR_ParamString(i); *s && n < size - 1; s++)
            destination[n++] = *s;
    }
    destination[n] = 0;
}

// The result lies in the one shared join buffer, so the next call overwrites it. Use it or copy it
// before joining again; PR_JoinArgsBounded writes to a buffer of the caller's choice instead.
const char* PR_JoinArgs(int first)
{
    if (!JoinBuffer)
        Sys_FatalError("PR_JoinArgs: no text buffers");
    PR_JoinArgsBounded(first, JoinBuffer, PR_JOIN_SIZE);
    return JoinBuffer;
}

// ---------------------------------------------------------------------------------------
// Extensions

const char ExtensionNames[] =
    "PK_DLIGHTS PK_RAIN PK_SNOW PK_RAILTRAIL PK_PLASMA PK_SLOWMO "
    "DP_ENT_ALPHA DP_ENT_SCALE DP_ENT_GLOW DP_GFX_FOG DP_MONSTERWALK DP_MOVETYPEBOUNCEMISSILE "
    "DP_MOVETYPEFOLLOW DP_INPUTBUTTONS DP_REGISTERCVAR DP_SOLIDCORPSE DP_KOVRA2_MODEL DP_HALFLIFE_MAP "
    "DP_SV_DRAWONLYTOCLIENT DP_SV_NODRAWTOCLIENT DP_SV_SLOWMO DP_KC_FINDCHAIN DP_KC_FINDCHAINFLOAT DP_KC_VECTORVECTORS "
    "DP_CL_LOADSKY DP_GFX_SKYBOX DP_GFX_EXTERNALTEXTURES DP_KOVRA2_MODEL DP_KOVRA3_MODEL DP_SV_SLOWMO "
    "TW_SV_STEPCONTROL NEH_RESTOREGAME XEM_MD3_MODEL XEM_EF_EXTRA XEM_EF2_EXTRA XEM_EF3_EXTRA "
    "XEM_MOVMAGNETIC XEM_MOVMAGNETICFOLLOW XEM_MOVRELATIVESTATIC XEM_MOD_PROGS XEM_AUTORAIN XEM_AUTOZING "
    "XEM_AUTOSNOW XEM_AUTOLIGHTDAY XEM_AUTOLAVA XEM_AUTOFLUOR XEM_AUTOFOGWATER XEM_AUTOFOOT "
    "XEM_BOB2 XEM_STATICFX XEM_MODPREDATOR XEM_CPAKLOAD XEM_MAPMODELS XEM_THEMEFOLDER "
    "XEM_SVSKY XEM_MENU_MISC2 XEM_STEPSIZE XEM_AUTOANIMATION XEM_AUTOVANISH XEM_TE_PARTICLEBLAST "
    "XEM_TE_IMPLOSIONFX XEM_TE_STATICFOG XEM_TE_LIGHTNINGX XEM_TE_LIGHTNING4 XEM_TE_TRAILS XEM_TE_ALIENEXPLOSION "
    "XEM_TE_EXPLOSIONSMALL3 XEM_TE_EXPLOSIONSMALL2 XEM_TE_EXPLOSIONSMALL XEM_TE_CUSTOMFX XEM_SHOWLMP2 XEM_SHOWLMP3 "
    "XEM_STATCOUNT XEM_HUDMANAGER XEM_ZONEFOGS XEM_LOCALMENUS1 XEM_LOCALMENUS2 XEM_SUN ";

// Walks the list one word at a time and compares, ignoring case, at the start of each word. A name
// that occurs just in the middle of a word, such as SNOW in PK_SNOW, is therefore not found. The
// names must stay separated by spaces, including the space that ends each line of the list, or the
// last word of one line would run into the first of the next.
int PR_HasExtension(const char* name)
{
    const int length = (int)strlen(name);
    for (const char* p = ExtensionNames;;) {
        while (*p == ' ')
            p++;
        // The end is tested after the spaces are skipped, because the list itself ends with a
        // space.
        if (!*p)
            return 0;
        if (COM_Strncasecmp(p, name, length) == 0)
            return 1;
        // Moves to the end of the word that did not match. It stops at the terminator too, which
        // the next pass then sees as the end of the list.
        while (*p && *p != ' ')
            p++;
    }
}

void PF_QueryExtension()
{
    const char* name = PR_ParamString(0);
    Con_Message("Client check for extension: %s\n", name);
    // The answer goes back to the program as a float, 1 for found and 0 for not found, and the
    // query is noted on the console either way.
    PR_ReturnFloat(PR_HasExtension(name) ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------------------------------
// Slots without an operation

void BuiltinNoOp() {}

// Unlike BuiltinNoOp, which returns quietly and sets no result, this raises a program error. Use
// the stub for a number no program should call, and the no-op for one that may be called without
// effect.
void BuiltinStub()
{
    PR_ProgramError("unimplemented builtin");
}

// ---------------------------------------------------------------------------------------
// Client effects: each spawns its effect at the point in param0.

#define PR_EFFECT_BUILTIN(builtin, spawner) \
    static void builtin()                   \
    {                                       \
        float point[3];                     \
        PR_ParamVector(0, point);           \
        spawner(point);                     \
    }

// Each line of this list defines one static function that reads the vector in parameter 0 and
// passes it to the particle function named second. The particle code is called directly, and no
// network message is written here. The two names need not agree: PF_FxConvergingGlow spawns
// R_SpreadingGlow. A new effect needs a line here and a slot in the table below.
PR_EFFECT_BUILTIN(PF_FxFocusSparks, R_FocusSparks)
PR_EFFECT_BUILTIN(PF_FxImpactChip, R_ImpactChip)
PR_EFFECT_BUILTIN(PF_FxExplosionSmall2Particles, R_ExplosionSmall2Particles)
PR_EFFECT_BUILTIN(PF_FxZingSparkles, R_ZingSparkles)
PR_EFFECT_BUILTIN(PF_FxTarExplosionParticles, R_TarExplosionParticles)
PR_EFFECT_BUILTIN(PF_FxSparkBubbleBurst, R_SparkBubbleBurst)
PR_EFFECT_BUILTIN(PF_FxSmokeSparkExplosion, R_SmokeSparkExplosion)
PR_EFFECT_BUILTIN(PF_FxImplosionFXParticles, R_ImplosionFXParticles)
PR_EFFECT_BUILTIN(PF_FxFocusImplode, R_FocusImplode)
PR_EFFECT_BUILTIN(PF_FxFocusImplodeLarge, R_FocusImplodeLarge)
PR_EFFECT_BUILTIN(PF_FxFocusSparkFlash, R_FocusSparkFlash)
PR_EFFECT_BUILTIN(PF_FxFocusSparksBrief, R_FocusSparksBrief)
PR_EFFECT_BUILTIN(PF_FxHazeSmoke, R_HazeSmoke)
PR_EFFECT_BUILTIN(PF_FxHazeSteam, R_HazeSteam)
PR_EFFECT_BUILTIN(PF_FxHazeLavaGlow, R_HazeLavaGlow)
PR_EFFECT_BUILTIN(PF_FxGroundMist, R_GroundMist)
PR_EFFECT_BUILTIN(PF_FxConvergingGlow, R_SpreadingGlow)
PR_EFFECT_BUILTIN(PF_FxExplosionSmallParticles, R_ExplosionSmallParticles)
PR_EFFECT_BUILTIN(PF_FxSmokeCloud, R_SmokeCloud)
PR_EFFECT_BUILTIN(PF_FxSmokingDebris, R_SmokingDebris)
PR_EFFECT_BUILTIN(PF_FxExplosionSmall3Particles, R_ExplosionSmall3Particles)
PR_EFFECT_BUILTIN(PF_FxPaletteBurst, R_PaletteBurst)
PR_EFFECT_BUILTIN(PF_FxSteamGrid, R_SteamGrid)
PR_EFFECT_BUILTIN(PF_FxSmokeWisp, R_SmokeWisp)
PR_EFFECT_BUILTIN(PF_FxSteamField, R_SteamField)
PR_EFFECT_BUILTIN(PF_FxLavaSplashParticles, R_LavaSplashParticles)
PR_EFFECT_BUILTIN(PF_FxTeleportParticles, R_TeleportParticles)
PR_EFFECT_BUILTIN(PF_FxTrailPuff, R_TrailPuff)
PR_EFFECT_BUILTIN(PF_FxSmokeTrailPoint, R_SmokeTrailPoint)
PR_EFFECT_BUILTIN(PF_FxSkySnow, R_SkySnow)
PR_EFFECT_BUILTIN(PF_FxSkyRain, R_SkyRain)
PR_EFFECT_BUILTIN(PF_FxSkyDrip, R_SkyDrip)
PR_EFFECT_BUILTIN(PF_FxDripParticle, R_DripParticle)
PR_EFFECT_BUILTIN(PF_FxRedSmoke, R_RedSmoke)
PR_EFFECT_BUILTIN(PF_FxStaticFogParticles, R_StaticFogParticles)
PR_EFFECT_BUILTIN(PF_FxGreenGlow, R_GreenGlow)
PR_EFFECT_BUILTIN(PF_FxBlueSpark, R_BlueSpark)
PR_EFFECT_BUILTIN(PF_FxGreenGlowSub, R_GreenGlowSub)
PR_EFFECT_BUILTIN(PF_FxBlueGlowSub, R_BlueGlowSub)
PR_EFFECT_BUILTIN(PF_FxColourRampBurst, R_ColourRampBurst)
PR_EFFECT_BUILTIN(PF_FxUnderwaterBubble, R_UnderwaterBubble)
PR_EFFECT_BUILTIN(PF_FxUnderwaterBlood, R_UnderwaterBlood)
PR_EFFECT_BUILTIN(PF_FxAlienExplosionParticles, R_AlienExplosionParticles)
PR_EFFECT_BUILTIN(PF_FxRainSplash, R_RainSplash)
PR_EFFECT_BUILTIN(PF_FxRingSparks, R_RingSparks)
PR_EFFECT_BUILTIN(PF_FxGlowBlueBurst, R_GlowBlueBurst)
PR_EFFECT_BUILTIN(PF_FxGlowPaleBurst, R_GlowPaleBurst)
PR_EFFECT_BUILTIN(PF_FxGlowLightBlueBurst, R_GlowLightBlueBurst)
PR_EFFECT_BUILTIN(PF_FxGlowBigExplosion, R_GlowBigExplosion)
PR_EFFECT_BUILTIN(PF_FxGlowGreyBurst, R_GlowGreyBurst)
PR_EFFECT_BUILTIN(PF_FxGlowSpark, R_GlowSpark)
PR_EFFECT_BUILTIN(PF_FxGlowWhiteBurst16, R_GlowWhiteBurst16)

// ---------------------------------------------------------------------------------------
// The table

namespace {

// Every slot holds the stub until an operation is given for it.
struct TableBuilder {
    // The index is the number by which a program calls the builtin, so an entry must keep its
    // number: moving one would make existing programs call a different operation.
    BuiltinFunction slots[BuiltinCount];
    // The empty initializer gives the array a value before the body runs, which a constexpr
    // constructor needed before C++20.
    constexpr TableBuilder() : slots()
    {
        // Has to come first, since the assignments below replace the stub one by one. Slots left
        // out, such as 0, 5, 33 and 404, keep it and raise an error when called.
        for (BuiltinFunction& f : slots)
            f = BuiltinStub;
        // These thirteen numbers, and 430 and 433 below, can be called without an error but do
        // nothing and return nothing.
        for (int n = 405; n <= 417; n++)
            slots[n] = BuiltinNoOp;
        slots[430] = BuiltinNoOp;
        slots[433] = BuiltinNoOp;
        // Entities, arithmetic, traces, movement, sound and precache.
        slots[1] = PF_AngleDirections;
        slots[2] = PF_SetEntityOrigin;
        slots[3] = PF_SetEntityModel;
        slots[4] = PF_SetEntityBox;
        slots[6] = PF_DebugBreak;
        slots[7] = PF_RandomFraction;
        slots[8] = PF_EntitySound;
        slots[9] = PF_UnitVector;
        slots[10] = PF_ServerError;
        slots[11] = PF_ObjectError;
        slots[12] = PF_VectorLength;
        slots[13] = PF_VectorYaw;
        slots[14] = PF_NewEntity;
        slots[15] = PF_FreeEntity;
        slots[16] = PF_TraceSegment;
        slots[17] = PF_VisibleClient;
        slots[18] = PF_Find;
        // The precache functions appear twice: sounds at 19 and 76, models at 20 and 75, and the
        // file no-op at 68 and 77. A change to one of these functions affects both of its numbers.
        slots[19] = PF_precache_sound;
        slots[20] = PF_precache_model;
        slots[22] = PF_EntitiesInRadius;
        slots[28] = PF_PrintAllEntities;
        slots[29] = PF_StatementTraceOn;
        slots[30] = PF_StatementTraceOff;
        slots[31] = PF_PrintEntity;
        slots[32] = PF_StepSelf;
        slots[34] = PF_SettleOnFloor;
        slots[36] = PF_RoundNearest;
        slots[37] = PF_RoundDown;
        slots[38] = PF_RoundUp;
        slots[40] = PF_OnSolidGround;
        slots[41] = PF_ContentsAt;
        slots[43] = PF_AbsoluteValue;
        slots[44] = PF_AutoAim;
        slots[47] = PF_NextEntity;
        slots[49] = PF_TurnTowardIdealYaw;
        slots[51] = PF_VectorAngles;
        // This entry is a server movement function rather than a PF_ one. It fits because a
        // builtin takes no C++ arguments and returns nothing; parameters and results pass through
        // the program's own storage.
        slots[67] = SV_AdvanceToGoal;
        // Stands out of numeric order, which does no harm: no index is assigned twice after the
        // default fill, so the order of these lines does not matter.
        slots[120] = PF_SelfCall;
        slots[68] = PF_PrecacheFileNoOp;
        slots[70] = PF_QueueLevelChange;
        slots[75] = PF_precache_model;
        slots[76] = PF_precache_sound;
        slots[77] = PF_PrecacheFileNoOp;
        slots[78] = PF_LoadSpawnParms;
        slots[90] = PF_RandomVector;
        slots[91] = PF_EntityCount;
        slots[100] = PF_EntityCanSee;
        slots[101] = PF_SelfCanSee;
        slots[102] = PF_WrapAngle;
        slots[103] = PF_RadiusDamage;
        slots[179] = PF_AngleDifference;
        slots[180] = PF_TargetFlagCheck;
        slots[400] = PF_CopyFields;
        slots[402] = PF_FindChain;
        slots[403] = PF_FindChainNumber;
        slots[432] = PF_DirectionVectors;
        // Strings, files, console variables and commands.
        slots[26] = PF_NumberText;
        slots[27] = PF_VectorText;
        slots[45] = PF_CvarValue;
        slots[46] = PF_QueueCommand;
        slots[72] = PF_CvarSet;
        slots[79] = PF_StringKeep;
        slots[80] = PF_StringRelease;
        slots[81] = PF_StringLength;
        slots[82] = PF_StringJoin;
        slots[83] = PF_StringSlice;
        slots[84] = PF_StringToNumber;
        slots[85] = PF_StringToVector;
        slots[86] = PF_FileOpen;
        slots[87] = PF_FileClose;
        slots[88] = PF_FileReadLine;
        slots[89] = PF_FileWrite;
        slots[92] = PF_TextBeginsWith;
        slots[93] = PF_RegisterCvar;
        slots[94] = PF_TextColumn;
        slots[95] = PF_SetNumberedGlobal;
        slots[97] = PF_CvarString;
        slots[112] = PF_ReadSectionValue;
        slots[114] = PF_LoadTextBuffer;
        slots[115] = PF_FindInTextBuffer;
        slots[118] = PF_SetMenuItem;
        slots[173] = PF_AddClientCommand;
        slots[174] = PF_CvarSet2;
        slots[175] = PF_RunCommandNow;
        slots[176] = PF_CvarSetNumber;
        slots[177] = PF_LocalSound;
        slots[178] = PF_ConsolePrint;
        slots[181] = PF_PrintModelSlot;
        slots[182] = PF_ClientStat;
        // Messages, prints, level data and HUD pictures.
        slots[21] = PF_ClientCommand;
        slots[23] = PF_BroadcastPrint;
        slots[24] = PF_ClientPrint;
        slots[25] = PF_DeveloperPrint;
        slots[35] = PF_SetLightStyle;
        slots[52] = PF_PutByte;
        slots[53] = PF_PutChar;
        slots[54] = PF_PutShort;
        slots[55] = PF_PutLong;
        slots[56] = PF_PutCoord;
        slots[57] = PF_PutAngle;
        slots[58] = PF_PutString;
        slots[59] = PF_PutEntity;
        slots[69] = PF_SendStaticEntity;
        slots[73] = PF_CentreMessage;
        slots[74] = PF_StaticAmbientSound;
        slots[96] = PF_ObsoleteClientPrint;
        // The eight picture slots come in two groups of four in the same order, so each To form is
        // the plain number plus 4: show is 104 and 108, hide 105 and 109, move 106 and 110,
        // replace 107 and 111.
        slots[104] = PF_ShowPicture;
        slots[105] = PF_HidePicture;
        slots[106] = PF_MovePicture;
        slots[107] = PF_ReplacePicture;
        slots[108] = PF_ShowPictureTo;
        slots[109] = PF_HidePictureTo;
        slots[110] = PF_MovePictureTo;
        slots[111] = PF_ReplacePictureTo;
        slots[401] = PF_SetClientColours;
        // Temporary entities and the local effects.
        slots[48] = PF_ParticleBurst;
        slots[113] = PF_SendEmitterEffect;
        slots[116] = PF_SendTempEntity;
        slots[117] = PF_DrawLine;
        // The temporary entities run from 418 to 431 except for 430, which keeps the no-op set at
        // the top and so can still be called without an error.
        slots[418] = PF_TempEntityGunShot;
        slots[419] = PF_TempEntitySpike;
        slots[420] = PF_TempEntitySuperSpike;
        slots[421] = PF_TempEntityExplosion;
        slots[422] = PF_TempEntityTarExplosion;
        slots[423] = PF_TempEntityWizSpike;
        slots[424] = PF_TempEntityKnightWizSpike;
        slots[425] = PF_TempEntityLavaSplash;
        slots[426] = PF_TempEntityTeleport;
        slots[427] = PF_TempEntityExplosion2;
        slots[428] = PF_TempEntityBeam5;
        slots[429] = PF_TempEntityBeam6;
        slots[431] = PF_TempEntityBeam13;
        // The HUD picture loader of the menus.
        slots[183] = PF_LoadHudPic;
        // The extension query and the client effects.
        slots[99] = PF_QueryExtension;
        // Numbers 121 to 172 follow the order of the PR_EFFECT_BUILTIN list above, one for one.
        // Keeping both in step makes a missing or swapped entry easy to spot.
        slots[121] = PF_FxFocusSparks;
        slots[122] = PF_FxImpactChip;
        slots[123] = PF_FxExplosionSmall2Particles;
        slots[124] = PF_FxZingSparkles;
        slots[125] = PF_FxTarExplosionParticles;
        slots[126] = PF_FxSparkBubbleBurst;
        slots[127] = PF_FxSmokeSparkExplosion;
        slots[128] = PF_FxImplosionFXParticles;
        slots[129] = PF_FxFocusImplode;
        slots[130] = PF_FxFocusImplodeLarge;
        slots[131] = PF_FxFocusSparkFlash;
        slots[132] = PF_FxFocusSparksBrief;
        slots[133] = PF_FxHazeSmoke;
        slots[134] = PF_FxHazeSteam;
        slots[135] = PF_FxHazeLavaGlow;
        slots[136] = PF_FxGroundMist;
        slots[137] = PF_FxConvergingGlow;
        slots[138] = PF_FxExplosionSmallParticles;
        slots[139] = PF_FxSmokeCloud;
        slots[140] = PF_FxSmokingDebris;
        slots[141] = PF_FxExplosionSmall3Particles;
        slots[142] = PF_FxPaletteBurst;
        slots[143] = PF_FxSteamGrid;
        slots[144] = PF_FxSmokeWisp;
        slots[145] = PF_FxSteamField;
        slots[146] = PF_FxLavaSplashParticles;
        slots[147] = PF_FxTeleportParticles;
        slots[148] = PF_FxTrailPuff;
        slots[149] = PF_FxSmokeTrailPoint;
        slots[150] = PF_FxSkySnow;
        slots[151] = PF_FxSkyRain;
        slots[152] = PF_FxSkyDrip;
        slots[153] = PF_FxDripParticle;
        slots[154] = PF_FxRedSmoke;
        slots[155] = PF_FxStaticFogParticles;
        slots[156] = PF_FxGreenGlow;
        slots[157] = PF_FxBlueSpark;
        slots[158] = PF_FxGreenGlowSub;
        slots[159] = PF_FxBlueGlowSub;
        slots[160] = PF_FxColourRampBurst;
        slots[161] = PF_FxUnderwaterBubble;
        slots[162] = PF_FxUnderwaterBlood;
        slots[163] = PF_FxAlienExplosionParticles;
        slots[164] = PF_FxRainSplash;
        slots[165] = PF_FxRingSparks;
        slots[166] = PF_FxGlowBlueBurst;
        slots[167] = PF_FxGlowPaleBurst;
        slots[168] = PF_FxGlowLightBlueBurst;
        slots[169] = PF_FxGlowBigExplosion;
        slots[170] = PF_FxGlowGreyBurst;
        slots[171] = PF_FxGlowSpark;
        slots[172] = PF_FxGlowWhiteBurst16;
    }
};

// Built by the compiler, so the table is complete before any code runs and cannot be seen half
// filled during start-up. It also checks the numbers: the highest index used is 433, and a
// BuiltinCount below 434 would not compile, since a constant expression may not write past an
// array's end.
constexpr TableBuilder kTable;

}  // namespace

// Gives the other files read access to the array inside the unnamed namespace without copying it.
// Being a reference to an array and not a pointer, it keeps the length in its type, so sizeof and
// range-based loops cover all BuiltinCount slots.
const BuiltinFunction (&BuiltinTable)[BuiltinCount] = kTable.slots;
