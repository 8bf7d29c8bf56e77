// The builtin table, the extension query, the texts builtins hand out and the joins, and
// texts outside the string block.
#include <set>

#include "client/client.h"
#include "core/memory.h"
#include "kit/sample_progs.h"
#include "support/fatal.h"
#include "ui/ui.h"
#include "vm_fixture.h"

using kit::Type;

class BuiltinsTest : public VmTest {};

// Walks the whole table and sorts each slot into no-op, effect, extension query or stub. A slot
// that fits no branch passes unchecked here; the two slot tests below name the function expected
// in it.
TEST_F(BuiltinsTest, TableSlots)
{
    std::set<int> noop;
    for (int n = 405; n <= 417; n++)
        noop.insert(n);
    noop.insert(430);
    noop.insert(433);
    // A set keeps one entry per distinct function, so its size at the end tells whether two of the
    // slots 121 to 172 share one.
    std::set<BuiltinFunction> effects;
    for (int n = 0; n < BuiltinCount; n++) {
        SCOPED_TRACE(n);
        if (noop.count(n)) {
            EXPECT_EQ(BuiltinTable[n], BuiltinNoOp);
        } else if (n >= 121 && n <= 172) {
            effects.insert(BuiltinTable[n]);
        } else if (n == 99) {
            EXPECT_EQ(BuiltinTable[n], PF_QueryExtension);
        } else if (n == 0 || n == 5 || n == 33 || n == 39 || n == 42 || n == 50 || (n >= 60 && n <= 66) ||
                   n == 71 || n == 98 || n == 119 || (n >= 184 && n <= 399) || n == 404 || n >= 434) {
            // The last range is open-ended: a builtin placed in slot 434 or above fails here until
            // this condition is changed, and the matching one in MessageAndEffectBuiltinSlots with
            // it.
            EXPECT_EQ(BuiltinTable[n], BuiltinStub);
        }
    }
    // Slots 121 to 172 are 172 - 121 + 1 = 52 slots, so one function used twice would leave 51 or
    // fewer.
    EXPECT_EQ(effects.size(), 52u);  // one operation each
    // The size alone would let a single stub through, since one stub among 51 other functions
    // still makes 52 distinct entries.
    EXPECT_EQ(effects.count(BuiltinStub), 0u);
}

// The entity, arithmetic, trace, movement, sound and precache builtins, and those of texts,
// files, console variables and commands, each in its slot (and none a stub).
TEST_F(BuiltinsTest, WorldAndTextBuiltinSlots)
{
    // Rows need not be in slot order, and a function may stand in two slots: 19 and 76, 20 and 75,
    // and 68 and 77 are such pairs. That is why distinctness is not tested here as it is for the
    // effects.
    const struct {
        int number;
        BuiltinFunction f;
    } slots[] = {
        {1, PF_AngleDirections},    {2, PF_SetEntityOrigin},     {3, PF_SetEntityModel},    {4, PF_SetEntityBox},
        {6, PF_DebugBreak},         {7, PF_RandomFraction},      {8, PF_EntitySound},       {9, PF_UnitVector},
        {10, PF_ServerError},       {11, PF_ObjectError},        {12, PF_VectorLength},     {13, PF_VectorYaw},
        {14, PF_NewEntity},         {15, PF_FreeEntity},         {16, PF_TraceSegment},     {17, PF_VisibleClient},
        {18, PF_Find},              {19, PF_precache_sound},     {20, PF_precache_model},   {22, PF_EntitiesInRadius},
        {28, PF_PrintAllEntities},  {29, PF_StatementTraceOn},   {30, PF_StatementTraceOff}, {31, PF_PrintEntity},
        {32, PF_StepSelf},          {34, PF_SettleOnFloor},      {36, PF_RoundNearest},     {37, PF_RoundDown},
        {38, PF_RoundUp},           {40, PF_OnSolidGround},      {41, PF_ContentsAt},       {43, PF_AbsoluteValue},
        {44, PF_AutoAim},           {47, PF_NextEntity},         {49, PF_TurnTowardIdealYaw}, {51, PF_VectorAngles},
        {67, SV_AdvanceToGoal},     {68, PF_PrecacheFileNoOp},   {70, PF_QueueLevelChange}, {75, PF_precache_model},
        {76, PF_precache_sound},    {77, PF_PrecacheFileNoOp},   {78, PF_LoadSpawnParms},   {90, PF_RandomVector},
        {91, PF_EntityCount},       {100, PF_EntityCanSee},      {101, PF_SelfCanSee},      {102, PF_WrapAngle},
        {103, PF_RadiusDamage},     {179, PF_AngleDifference},   {180, PF_TargetFlagCheck}, {400, PF_CopyFields},
        {402, PF_FindChain},        {403, PF_FindChainNumber},   {432, PF_DirectionVectors},
        {26, PF_NumberText},        {27, PF_VectorText},         {45, PF_CvarValue},        {46, PF_QueueCommand},
        {72, PF_CvarSet},           {79, PF_StringKeep},         {80, PF_StringRelease},    {81, PF_StringLength},
        {82, PF_StringJoin},        {83, PF_StringSlice},        {84, PF_StringToNumber},   {85, PF_StringToVector},
        {86, PF_FileOpen},          {87, PF_FileClose},          {88, PF_FileReadLine},     {89, PF_FileWrite},
        {92, PF_TextBeginsWith},    {93, PF_RegisterCvar},       {94, PF_TextColumn},       {95, PF_SetNumberedGlobal},
        {97, PF_CvarString},        {112, PF_ReadSectionValue},  {114, PF_LoadTextBuffer},  {115, PF_FindInTextBuffer},
        {118, PF_SetMenuItem},      {174, PF_CvarSet2},          {175, PF_RunCommandNow},   {176, PF_CvarSetNumber},
        {177, PF_LocalSound},       {178, PF_ConsolePrint},      {181, PF_PrintModelSlot},  {182, PF_ClientStat},
    };
    for (const auto& s : slots) {
        EXPECT_EQ(BuiltinTable[s.number], s.f) << s.number;
        // Catches a row whose own function is the stub, which the comparison above would accept.
        EXPECT_NE(BuiltinTable[s.number], BuiltinStub) << s.number;
    }
}

// The message, print, HUD-picture and temporary-entity builtins, each in its slot, and the
// HUD picture loader of the menus.
TEST_F(BuiltinsTest, MessageAndEffectBuiltinSlots)
{
    const struct {
        int number;
        BuiltinFunction f;
    } slots[] = {
        {21, PF_ClientCommand},          {23, PF_BroadcastPrint},         {24, PF_ClientPrint},
        {25, PF_DeveloperPrint},         {35, PF_SetLightStyle},          {52, PF_PutByte},
        {53, PF_PutChar},                {54, PF_PutShort},               {55, PF_PutLong},
        {56, PF_PutCoord},               {57, PF_PutAngle},               {58, PF_PutString},
        {59, PF_PutEntity},              {69, PF_SendStaticEntity},       {73, PF_CentreMessage},
        {74, PF_StaticAmbientSound},     {96, PF_ObsoleteClientPrint},    {104, PF_ShowPicture},
        {105, PF_HidePicture},           {106, PF_MovePicture},           {107, PF_ReplacePicture},
        {108, PF_ShowPictureTo},         {109, PF_HidePictureTo},         {110, PF_MovePictureTo},
        {111, PF_ReplacePictureTo},      {401, PF_SetClientColours},      {48, PF_ParticleBurst},
        {113, PF_SendEmitterEffect},     {116, PF_SendTempEntity},        {117, PF_DrawLine},
        {418, PF_TempEntityGunShot},     {419, PF_TempEntitySpike},       {420, PF_TempEntitySuperSpike},
        {421, PF_TempEntityExplosion},   {422, PF_TempEntityTarExplosion}, {423, PF_TempEntityWizSpike},
        {424, PF_TempEntityKnightWizSpike}, {425, PF_TempEntityLavaSplash}, {426, PF_TempEntityTeleport},
        {427, PF_TempEntityExplosion2},  {428, PF_TempEntityBeam5},       {429, PF_TempEntityBeam6},
        {431, PF_TempEntityBeam13},      {183, PF_LoadHudPic},        {173, PF_AddClientCommand},
        {120, PF_SelfCall},
    };
    for (const auto& s : slots)
        EXPECT_EQ(BuiltinTable[s.number], s.f) << s.number;
    // Every one of the 201 slots that hold builtins holds its own.
    std::set<int> waiting;
    // The exclusions repeat the stub list of TableSlots, and the two must change together. Of
    // slots 1 to 433 they leave out 5 + 7 + 3 + 216 + 1 = 232, which gives the 201. Slot 0 is a
    // stub as well, so the loop starts at 1.
    for (int n = 1; n < BuiltinCount; n++)
        if (BuiltinTable[n] == BuiltinStub && n != 5 && n != 33 && n != 39 && n != 42 && n != 50 &&
            !(n >= 60 && n <= 66) && n != 71 && n != 98 && n != 119 && !(n >= 184 && n <= 399) && n != 404 &&
            n < 434)
            waiting.insert(n);
    // Comparing whole sets makes a failure print every slot still holding a stub, not just the
    // first.
    EXPECT_EQ(waiting, (std::set<int>{}));
}

TEST_F(BuiltinsTest, NoOpAndEffectsLeaveTheResultAndStubsFail)
{
    kit::ProgramBuilder p;
    // The numbers are samples of the ranges in TableSlots: 410 is a no-op, 121 and 172 are the
    // first and last effects, and 300 is a stub.
    int noop = p.Builtin("noop", 410), fx = p.Builtin("fx", 121, {Type::Vector});
    int fx_last = p.Builtin("fx_last", 172, {Type::Vector}), stub = p.Builtin("stub", 300);
    auto f = p.Function("f");
    // Puts 4 5 6 in the return value before the calls. A builtin that wrote a result would replace
    // it, and the copy to dir_up after the last call would show other numbers.
    f.Op(kit::OP_STORE_V, p.Vector(4, 5, 6), kit::G_RETURN_VALUE);
    f.Call(noop);
    f.Call(fx, {p.Vector(1, 2, 3)});
    f.Call(fx_last, {p.Vector(1, 2, 3)});
    f.Op(kit::OP_STORE_V, kit::G_RETURN_VALUE, p.GlobalOf("dir_up"));
    f.Done();
    p.Function("g").Call(stub);
    Load(p.Build());
    Run("f");
    EXPECT_EQ(F(kit::G_DIR_UP), 4);
    EXPECT_EQ(F(kit::G_DIR_UP + 2), 6);
    EXPECT_PROGRAM_ERROR(Run("g"), "unimplemented builtin");
}

// Asks the engine function directly first, then goes through slot 99 from a program, where the
// answer comes back as a float and a console line is printed.
TEST_F(BuiltinsTest, ExtensionQueries)
{
    struct Case {
        const char* name;
        int expected;
    };
    // Lower-case names are accepted as well as upper-case ones, and a known name with one more
    // letter, XEM_SUNX against XEM_SUN, is refused.
    const Case cases[] = {
        {"PK_DLIGHTS", 1},   {"dp_ent_alpha", 1}, {"PK_SNOWFALL", 0}, {"DP_KC", 1},
        {"", 1},             {"XEM_SUN", 1},      {"XEM_SUNX", 0},    {"NOT_THERE", 0},
        {"DP_SV_SLOWMO", 1}, {"xem_localmenus2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PR_HasExtension(c.name), c.expected);
    }

    // Through the builtin: the console line comes with every answer.
    kit::ProgramBuilder p;
    int query = p.Builtin("checkextension", 99, {Type::String});
    // Both start at -1, which is neither answer, so a store that never ran cannot pass for a 0 or
    // a 1.
    int yes = p.GlobalFloat("yes", -1), no = p.GlobalFloat("no", -1);
    auto f = p.Function("f");
    f.Call(query, {p.String("DP_GFX_FOG")});
    // Each answer is saved before the next call, because both calls return through the same
    // global.
    f.Op(kit::OP_STORE_F, kit::G_RETURN_VALUE, yes);
    f.Call(query, {p.String("QX_NOTHING")});
    f.Op(kit::OP_STORE_F, kit::G_RETURN_VALUE, no);
    f.Done();
    Load(p.Build());
    // The capture begins after Load, so the text compared below holds only what the run prints.
    ConsoleCapture c;
    Run("f");
    EXPECT_EQ(c.Text(), "Client check for extension: DP_GFX_FOG\nClient check for extension: QX_NOTHING\n");
    EXPECT_EQ(F(yes), 1);
    EXPECT_EQ(F(no), 0);

    // 78 names, each followed by one blank.
    int words = 0;
    for (const char* s = ExtensionNames; *s; s++)
        words += *s == ' ';
    EXPECT_EQ(words, 78);
    // Counting blanks counts names only if the last name has its blank too; without it the count
    // would be one short of the names.
    EXPECT_EQ(ExtensionNames[strlen(ExtensionNames) - 1], ' ');
}

TEST_F(BuiltinsTest, TempTextsRotateAndJoinsCut)
{
    // Call 1 hands out a buffer, calls 2 to 16 give others, and call 17 gives the first again. A
    // caller that keeps a temporary text across sixteen further calls finds its buffer handed out
    // anew.
    char* first = PR_TempText();
    for (int i = 1; i < 16; i++)
        EXPECT_NE(PR_TempText(), first);
    EXPECT_EQ(PR_TempText(), first);  // the seventeenth

    // Static because the builtin below is a plain function pointer, so its lambda cannot capture
    // locals.
    static std::string joined, bounded;
    UseBuiltin(210, [] {
        // The number is the first argument to join: from 1, "skip" is left out and "ab" and "cd"
        // give "abcd".
        joined = PR_JoinArgs(1);
        char small[6];
        // Joining from 0 would give "skipabcd"; six bytes hold five characters and the terminator,
        // so "skipa" remains.
        PR_JoinArgsBounded(0, small, sizeof small);
        bounded = small;
        // A temporary text returned to the program.
        char* t = PR_TempText();
        strcpy(t, "made");
        PR_ReturnString(t);
    });
    kit::ProgramBuilder p;
    int join = p.Builtin("join", 210, {Type::String, Type::String, Type::String});
    int made = p.Global("made", Type::String), same = p.GlobalFloat("same", 0);
    std::string long_text(200, 'x');
    auto f = p.Function("f");
    f.Call(join, {p.String("skip"), p.String("ab"), p.String("cd")});
    f.Op(kit::OP_STORE_S, kit::G_RETURN_VALUE, made);
    // The two operands are different offsets with equal characters, so a result of 1 shows that
    // the texts are compared and not the offsets.
    f.Op(kit::OP_EQ_S, made, p.String("made"), same);
    f.Done();
    auto g = p.Function("g");
    // Two texts of 200 characters would join to 400; the result is cut to 255 instead of running
    // past the buffer.
    g.Call(join, {p.String("-"), p.String(long_text), p.String(long_text)});
    g.Done();
    Load(p.Build());

    Run("f");
    EXPECT_EQ(joined, "abcd");
    EXPECT_EQ(bounded, "skipa");
    EXPECT_EQ(S(made), "made");
    EXPECT_EQ(F(same), 1);  // a text far from the string block compares like any other
    // The value lies outside the program's string block on either side, which confirms that the
    // comparison above really met such a text.
    EXPECT_TRUE(I(made) < 0 || I(made) >= pr_strings_size);
    Run("g");
    EXPECT_EQ(joined, std::string(255, 'x'));
}

// A string value is an offset that may reach beyond the program's own strings, but only within the
// heap block. For a bad offset PR_TryString returns null, while PR_GetString raises a program
// error.
TEST_F(BuiltinsTest, TextOffsetsAreChecked)
{
    Load(kit::ProgramBuilder().Build());
    // Inside the heap block, anywhere: found.
    char* t = (char*)Hunk_AllocName(8, "t");
    strcpy(t, "abc");
    EXPECT_STREQ(PR_GetString(PR_SetString(t)), "abc");
    // A pointer into the middle of a text converts as well; it need not be the start of an
    // allocation.
    EXPECT_STREQ(PR_GetString(PR_SetString(t + 1)), "bc");
    // Outside it: none.
    EXPECT_EQ(PR_TryString(INT32_MIN), nullptr);
    EXPECT_EQ(PR_TryString(INT32_MAX), nullptr);
    EXPECT_HOST_ERROR(PR_GetString(INT32_MAX), "Program error");
    // A text of the engine outside the heap block cannot become a value.
    static char outside[] = "static";
    EXPECT_FATAL(PR_SetString(outside), "PR_SetString: text outside the heap block");
}

TEST_F(BuiltinsTest, SampleProgramLoadsAndNamesItsEntryPoints)
{
    Load(kit::SampleProgs());
    for (const char* name : {"worldspawn", "info_player_start", "func_door", "put_player"})
        EXPECT_NE(PR_FunctionByName(name), nullptr) << name;
    // Reads nine globals as an array starting at on_frame_start, so those fields must stay
    // adjacent and 32 bits wide. Each has to be a function index above 0 and below the function
    // count.
    const int32_t* entries = &pr_engine_globals->on_frame_start;
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_GT(entries[i], 0);
        EXPECT_LT(entries[i], pr_header->functions_count);
    }
    // The world registers the player's model and the rocket's.
    static std::string precached;
    precached.clear();
    // Records the paths in call order, each followed by a blank, so the comparison below checks
    // the order as well as the names.
    UseBuiltin(20, [] { precached += std::string(PR_ParamString(0)) + " "; });
    UseBuiltin(19, BuiltinNoOp);  // its sounds
    UseBuiltin(74, BuiltinNoOp);
    Run("worldspawn");
    EXPECT_EQ(precached, "progs/player.mdl progs/rocket.mdl ");
    Run("info_player_start");

    // Entering a client with the builtins it uses standing in: the one spawn point is edict
    // 2, and no other player is there.
    static std::string shown;
    UseBuiltin(108, [] {
        shown = std::string(PR_ParamString(0)) + " " + PR_ParamString(1);
        for (int i = 2; i < 5; i++)
            shown += " " + std::to_string((int)PR_ParamFloat(i));
        if (PR_ParamEdict(5) == EDICT_NUM(1))
            shown += " to the player";
    });
    // Finds edict 2 only when the search for the spawn point starts from edict 0. Going on from
    // edict 2, or looking for any other text, returns edict 0, which ends the search.
    UseBuiltin(18, [] {
        const bool spots = !strcmp(PR_ParamString(2), "info_player_start");
        PR_ReturnEdict(EDICT_NUM(spots && PR_ParamEdict(0) == EDICT_NUM(0) ? 2 : 0));
    });
    UseBuiltin(4, BuiltinNoOp);
    static std::string model;
    UseBuiltin(3, [] { model = PR_ParamString(1); });
    UseBuiltin(2, [] {
        float v[3];
        PR_ParamVector(1, v);
        EntityFields* e = ED_Vars(PR_ParamEdict(0));
        for (int i = 0; i < 3; i++)
            e->position[i] = v[i];
    });
    EntityFields* spot = ED_Vars(EDICT_NUM(2));
    spot->position[0] = 64;
    spot->angles[1] = 90;
    // The entry function is run by its index, so the test itself must first set the entity it acts
    // on, here the player in edict 1.
    pr_engine_globals->this_entity = ED_Ref(EDICT_NUM(1));
    PR_ExecuteProgram(pr_engine_globals->on_client_enter);
    EntityFields* player = ED_Vars(EDICT_NUM(1));
    EXPECT_STREQ(PR_GetString(player->classname), "player");
    EXPECT_EQ(player->health_value, 100);
    EXPECT_EQ(model, "progs/player.mdl");
    EXPECT_EQ(player->motion_kind, 3);
    // The 64 and the 90 were set on the spawn point above, so they show that the program moved the
    // player there and turned it the same way.
    EXPECT_EQ(player->position[0], 64);
    EXPECT_EQ(player->angles[1], 90);
    EXPECT_EQ(player->eye_offset[2], 22);
    EXPECT_EQ(shown, "badge gfx/hud_badge.lmp 40 8 1 to the player");
}
