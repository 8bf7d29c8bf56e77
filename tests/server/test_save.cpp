// Saved games: the comment, the refusals of save and load, the file the sample game writes,
// a saved game loaded back, values that must survive the text form, and damaged files that
// are refused while the running game goes on.
#include "spawn_fixture.h"

#include <cmath>
#include <sstream>

#include "kit/sample_map.h"
#include "kit/sample_progs.h"
#include "support/recording_driver.h"

namespace {

// Existence is tested by opening the file for reading, so one that cannot be read counts as
// missing too.
bool FileExists(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

// Splits at each newline and drops it. A final newline adds no empty line: "a\nb\n" gives two
// lines. A carriage return would stay at the end of its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every edict as a saved game writes it, one text per edict.
std::vector<std::string> EdictTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < server_state.edict_count; i++) {
        char* buffer = nullptr;
        size_t size = 0;
        // ED_Write wants a FILE, so the text goes to a stream in memory. The buffer and size are
        // filled in reliably only once the stream is closed, hence the fclose before they are
        // read; the buffer is then the caller's to free.
        FILE* f = open_memstream(&buffer, &size);
        ED_Write(f, EDICT_NUM(i));
        fclose(f);
        texts.emplace_back(buffer, size);
        free(buffer);
    }
    return texts;
}

// Both counters are written by the hook that ValuesComeBackAsTheyWere installs. They live outside
// the fixture, so a test has to zero restore_calls itself before it counts.
int restore_calls = 0;
int edicts_at_restore = 0;

class SaveTest : public SpawnTest {
protected:
    // The client slot, not its edict. After a load the tests look the player's edict up again as
    // edict 1 instead of using field pointers taken before.
    ClientSlot* player = nullptr;
    std::unique_ptr<RecordingDriver> driver;

    void TearDown() override
    {
        // A member would otherwise be destroyed with the test object, after the base teardown has
        // run; the reset makes the driver go first.
        driver.reset();
        SpawnTest::TearDown();
    }

    // A one-slot dedicated server on the sample map with the player in it.
    void StartSample()
    {
        WriteMap("maps/start.bsp", kit::SampleMap());
        WriteProgs(kit::SampleProgs());
        StartAndEnter();
    }
    // The same on a room with the game logic given.
    void StartRoom(const kit::Bytes& program, const std::vector<kit::KeyValues>& entities = {})
    {
        WriteMap("maps/start.bsp", RoomMap(entities));
        WriteProgs(program);
        StartAndEnter();
    }
    // The map and the game logic must be written before this runs, as spawning reads them. It
    // returns void because the ASSERT macros need that; a failing one leaves this helper only.
    void StartAndEnter()
    {
        ASSERT_TRUE(Start({"-dedicated", "1"}));
        SpawnServer("start");
        ASSERT_EQ(server_state.active, 1);
        // An open connection: loading a game shuts the server down, which closes it.
        driver = std::make_unique<RecordingDriver>();
        // The recording driver is made current before the socket is allocated, so that the
        // player's connection belongs to it and not to a real network driver.
        net_current_driver = RecordingDriver::kEntry;
        ksocket* sock = NET_AllocKSocket();
        ASSERT_NE(sock, nullptr);
        player = &server_session.clients[0];
        player->connection = sock;
        SV_InitClientSlot(0);
        // The entry function finds the entering player through this global, so it has to be set
        // before the program runs.
        pr_engine_globals->this_entity = ED_Ref(player->edict);
        PR_ExecuteProgram(pr_engine_globals->on_client_enter);
        // A save is refused while the player's health is 0, and not every game logic used here
        // need set it. A positive value that the logic gave is kept.
        if (ED_Vars(player->edict)->health_value <= 0)
            ED_Vars(player->edict)->health_value = 100;
    }
    // The name must bring its extension: the save command adds ".sav" to a bare name, this helper
    // does not.
    std::string SavePath(const std::string& name) const { return std::string(com_game_dir) + "/" + name; }
    // Origin 1 runs the line as the server's own command; the tests pass 0 for a line sent by a
    // client, which must neither act nor print.
    static std::string Run(const std::string& line, int origin = 1)
    {
        return CaptureConsole([&] { Cmd_ExecuteLine(line.c_str(), origin); });
    }
    void WriteSave(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(kit::WriteFile(SavePath(name), kit::Bytes(text.begin(), text.end())));
    }
    // A text kept in level memory, as game logic's texts are.
    static int32_t LevelText(const std::string& text)
    {
        // The extra byte is for the terminator, which the memcpy brings along from c_str().
        char* copy = (char*)Hunk_AllocName((int)text.size() + 1, "text");
        memcpy(copy, text.c_str(), text.size() + 1);
        return PR_SetString(copy);
    }
};

// The game logic of the value tests: fields and globals of every type the saved game holds.
kit::Bytes ValueProgram()
{
    // RestoreGame does nothing but call the function held in the global "hook", which leads to the
    // C++ hook a test has set. That is how a test sees when a load calls it.
    return GameProgram({}, [](kit::ProgramBuilder& p) {
        p.Field("nickname", kit::Type::String);
        p.Field("ratio", kit::Type::Float);
        p.Field("aim", kit::Type::Vector);
        p.Field("which", kit::Type::Field);
        p.GlobalString("motd", "");
        p.GlobalFloat("tiny", 0);
        auto restore = p.Function("RestoreGame");
        restore.Call(p.GlobalOf("hook"));
        restore.Done();
    });
}

}  // namespace

// The comment has 39 characters: the title from column 0, then the kills written over it from
// column 22 without ending the text. A title longer than 35 characters therefore shows again
// behind the counts, as "arac" does in the third row, which is characters 35 to 38 of its title.
TEST_F(SaveTest, CommentOfTitleAndKills)
{
    ASSERT_TRUE(Start({"-dedicated", "1"}));
    struct Case {
        const char* title;
        int killed, total;
        const char* comment;
    };
    const Case cases[] = {
        {"Test Hall", 3, 25, "Test_Hall_____________kills:__3/_25____"},
        // Nothing that would end the word the line is read back as stays in it.
        {"Two\nlines\tand\rmore", 0, 0, "Two_lines_and_more____kills:__0/__0____"},
        {"A title of more than thirty-nine characters", 1, 2, "A title of more than tkills:__1/__2arac"},
        // Large counts are cut at the comment's end.
        {"", 123456, -7654321, "______________________kills:123456/-765"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        snprintf(cl.level_name, sizeof cl.level_name, "%s", c.title);
        cl.stats[STAT_MONSTERS] = c.killed;
        cl.stats[STAT_TOTAL_MONSTERS] = c.total;
        // Room for the 39 characters and the terminator.
        char comment[40];
        SV_BuildSaveComment(comment);
        std::string expected = c.comment;
        // The third row is written with spaces to be readable; the built comment has underscores
        // there.
        for (char& ch : expected)
            if (ch == ' ')
                ch = '_';
        expected.resize(39, '_');
        EXPECT_EQ(std::string(comment), expected);
        EXPECT_EQ(strlen(comment), 39u);
    }
}

TEST_F(SaveTest, SaveRefusals)
{
    ASSERT_TRUE(Start({"-dedicated", "1"}));
    // No map has been spawned yet, so this is the refusal for want of a running game.
    EXPECT_EQ(Run("save one"), "Not playing a local game.\n");
    WriteMap("maps/start.bsp", kit::SampleMap());
    WriteProgs(kit::SampleProgs());
    SpawnServer("start");
    player = Connect(0);
    ED_Vars(player->edict)->health_value = 100;

    struct Case {
        const char* line;
        std::function<void()> set, reset;
        const char* message;
    };
    // Each row sets up one obstacle in a game that could otherwise be saved, and takes it away
    // again. Without the reset, a later row would meet an earlier row's refusal instead of its
    // own.
    const Case cases[] = {
        {"save one", [] { cl.intermission = 1; }, [] { cl.intermission = 0; }, "Can't save in intermission.\n"},
        {"save one", [] { server_session.maxclients = 2; }, [] { server_session.maxclients = 1; },
         "Can't save multiplayer games.\n"},
        {"save", [] {}, [] {}, "save <savename> : save a game\n"},
        {"save one two", [] {}, [] {}, "save <savename> : save a game\n"},
        {"save ../one", [] {}, [] {}, "Relative pathnames are not allowed.\n"},
        {"save a..b", [] {}, [] {}, "Relative pathnames are not allowed.\n"},
        {"save one", [this] { ED_Vars(player->edict)->health_value = 0; },
         [this] { ED_Vars(player->edict)->health_value = 100; }, "Can't savegame with a dead player\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        c.set();
        // The whole output is compared, so a refusal must come before the "Saving game to" line is
        // printed.
        EXPECT_EQ(Run(c.line), c.message);
        c.reset();
    }
    // A client cannot save.
    EXPECT_EQ(Run("save one", 0), "");
    EXPECT_FALSE(FileExists(SavePath("one.sav")));
    // The name with ".." would have landed one directory above the game's.
    EXPECT_FALSE(FileExists(SavePath("../one.sav")));
}

// By index the file's lines are: 0 the version, 1 the comment, 2 to 17 the sixteen level
// parameters, 18 the skill, 19 the map, 20 the time, 21 to 275 the 255 light styles, and from 276
// on the blocks.
TEST_F(SaveTest, TheSampleGamesFile)
{
    StartSample();
    // 12.25, 1.5 and -2 are exact in binary, so their text is short and can be compared literally.
    // Setting the first and the last parameter pins both ends of their range in the file.
    server_state.time = 12.25;
    player->level_parms[0] = 1.5f;
    player->level_parms[15] = -2;
    char* style = (char*)Hunk_AllocName(8, "style");
    strcpy(style, "abcz");
    server_state.light_styles[3] = style;
    snprintf(cl.level_name, sizeof cl.level_name, "Sample");

    const int edicts = server_state.edict_count;
    EXPECT_EQ(Run("save first"), "Saving game to " + SavePath("first.sav") + "...\nNum edicts " +
                                     std::to_string(edicts) + "\ndone.\n");
    const std::vector<std::string> lines = Lines(kit::ReadTextFile(SavePath("first.sav")));
    ASSERT_GT(lines.size(), 276u);
    EXPECT_EQ(lines[0], "5");
    EXPECT_EQ(lines[1], "Sample________________kills:__0/__0____");
    EXPECT_EQ(lines[2], "1.5");
    for (int i = 3; i < 17; i++)
        EXPECT_EQ(lines[i], "0");
    EXPECT_EQ(lines[17], "-2");
    EXPECT_EQ(lines[18], "1");  // the skill
    EXPECT_EQ(lines[19], "start");
    EXPECT_EQ(lines[20], "12.25");
    // A style that was not set is written as "m", so style 3 is the only line that differs.
    for (int i = 0; i < 255; i++)
        EXPECT_EQ(lines[21 + i], i == 3 ? "abcz" : "m");
    EXPECT_EQ(lines[276], "{");
    // The globals block, then one block per edict.
    int blocks = 0;
    // Only a line that is a lone brace counts as a block's start; braces inside a quoted value do
    // not.
    for (size_t i = 276; i < lines.size(); i++)
        blocks += lines[i] == "{";
    EXPECT_EQ(blocks, 1 + edicts);

    // A name with an extension keeps it.
    Run("save second.txt");
    EXPECT_TRUE(FileExists(SavePath("second.txt")));
    EXPECT_FALSE(FileExists(SavePath("second.txt.sav")));
}

TEST_F(SaveTest, TheSampleGameLoadsBack)
{
    StartSample();
    // A time of many frames, not a round number.
    for (int i = 0; i < 37; i++)
        server_state.time += 0.1;
    // Adding 0.1 over and over gathers rounding error, so the sum has no short decimal form. The
    // exact comparison after the load holds only if the file carries enough digits for a double.
    const double saved_time = server_state.time;
    EntityFields* v = ED_Vars(player->edict);
    v->health_value = 73.5f;
    v->position[0] = 0.333333343f;
    // With six fixed decimals this would be written as 0.000000 and lost; the value below it tests
    // the other end of the scale.
    v->position[1] = 1e-7f;
    v->linear_velocity[2] = -1e30f;
    player->level_parms[0] = 0.1f;
    player->level_parms[7] = 1e-7f;
    char* style = (char*)Hunk_AllocName(8, "style");
    strcpy(style, "mmnnoo");
    server_state.light_styles[10] = style;
    // A copy, because the slot's own parameters are cleared before the load.
    float parms[SV_NUM_LEVEL_PARMS];
    memcpy(parms, player->level_parms, sizeof parms);
    // Loading links every edict in use, which sets their absolute boxes: so is the game here.
    for (int e = 1; e < server_state.edict_count; e++)
        SV_AreaLink(EDICT_NUM(e), 0);
    const std::vector<std::string> before = EdictTexts();
    const int edicts = server_state.edict_count;
    Run("save keep");

    // The game goes on and changes.
    server_state.time = 99;
    v->health_value = 1;
    // One more edict in use than was saved, which the load has to take away again.
    ED_Alloc();
    memset(player->level_parms, 0, sizeof player->level_parms);

    const std::string out = Run("load keep");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with that line; more may follow it.
    EXPECT_EQ(out.rfind("Loading game from " + SavePath("keep.sav") + "...\n", 0), 0u) << out;
    ASSERT_EQ(server_state.active, 1);
    EXPECT_EQ(server_state.time, saved_time);
    EXPECT_EQ(server_state.paused, 1);
    EXPECT_EQ(server_state.loading_saved_game, 1);
    EXPECT_EQ(server_state.edict_count, edicts);
    EXPECT_EQ(EdictTexts(), before);
    // The load has shut the server down and spawned the map again, so the player's fields are
    // fetched anew.
    v = ED_Vars(EDICT_NUM(1));
    EXPECT_EQ(v->health_value, 73.5f);
    EXPECT_EQ(v->position[0], 0.333333343f);
    EXPECT_EQ(v->position[1], 1e-7f);
    EXPECT_EQ(v->linear_velocity[2], -1e30f);
    EXPECT_EQ(memcmp(server_session.clients[0].level_parms, parms, sizeof parms), 0);
    ASSERT_NE(server_state.light_styles[10], nullptr);
    EXPECT_STREQ(server_state.light_styles[10], "mmnnoo");
    // The neighbouring style is still the default, which shows that the styles did not shift by
    // one.
    EXPECT_STREQ(server_state.light_styles[9], "m");
    EXPECT_STREQ(server_state.map_name, "start");
    // The door is back in the area tree, the player too.
    EXPECT_NE(EDICT_NUM(2)->area_link.prev, nullptr);
    EXPECT_NE(EDICT_NUM(1)->area_link.prev, nullptr);
}

// The engine's effect code of an edict comes back as it was saved: an edict that the map's
// spawn made glass of and that lost it while playing keeps none, and a code given while
// playing stays.
TEST_F(SaveTest, EffectCodesComeBackAsSaved)
{
    WriteMap("maps/start.bsp", RoomMap({}, {}, {{"classname", "func_glass"}}));
    WriteProgs(GameProgram());
    StartAndEnter();
    int glass = 0;
    // Edict 0 is the world and 1 the player, so the search starts at 2, and 0 can stand for "not
    // found".
    for (int e = 2; e < server_state.edict_count && !glass; e++)
        if (EDICT_NUM(e)->effect_code == 56)
            glass = e;
    ASSERT_NE(glass, 0) << "the spawn made the brush glass";
    // The load spawns the map again and so makes the brush glass once more; the saved 0 has to win
    // over that.
    EDICT_NUM(glass)->effect_code = 0;
    player->edict->effect_code = 29;
    Run("save effects");
    EXPECT_NE(kit::ReadTextFile(SavePath("effects.sav")).find("\"_effect_code\" \"29\"\n"), std::string::npos);

    // Different from both the saved 0 and the 56 of a fresh spawn, so a wrong result tells whether
    // the load left the old value or kept the spawn's.
    EDICT_NUM(glass)->effect_code = 7;
    player->edict->effect_code = 0;
    Run("load effects");
    ASSERT_EQ(server_state.active, 1);
    EXPECT_EQ(EDICT_NUM(glass)->effect_code, 0);
    EXPECT_EQ(EDICT_NUM(1)->effect_code, 29);
}

TEST_F(SaveTest, EdictsTheSpawnMadeBeyondTheSavedOnesLeaveTheAreaTree)
{
    StartSample();
    Edict* door = EDICT_NUM(2);
    // The door must be linked to begin with, or finding it unlinked later would prove nothing.
    ASSERT_NE(door->area_link.prev, nullptr);
    // Saved with the door released: its block is empty.
    ED_Release(door);
    Run("save freed");
    Run("load freed");
    EXPECT_EQ(EDICT_NUM(2)->is_free, 1);
    EXPECT_EQ(EDICT_NUM(2)->area_link.prev, nullptr) << "the fresh spawn's door stays no solid";

    // Saved with only the world and the player: the spawn's door and start are gone.
    ED_Release(EDICT_NUM(3));
    // Lowering the count by hand makes the save write two edicts only, the fewest a load accepts
    // with one player.
    server_state.edict_count = 2;
    Run("save short");
    Run("load short");
    EXPECT_EQ(server_state.edict_count, 2);
    // These slots lie beyond the loaded count, yet the spawn during the load had filled them. An
    // edict left linked there would still be met through the area tree.
    for (int e = 2; e < 4; e++) {
        EXPECT_EQ(EDICT_NUM(e)->area_link.prev, nullptr) << e;
        EXPECT_EQ(EDICT_NUM(e)->is_free, 1) << e;
    }
}

TEST_F(SaveTest, ValuesComeBackAsTheyWere)
{
    StartRoom(ValueProgram());
    hook = [] {
        restore_calls++;
        edicts_at_restore = server_state.edict_count;
    };
    // Zeroed after the player has entered, so that only a call made from here on is counted.
    restore_calls = 0;
    EntityFields* v = ED_Vars(player->edict);
    // A def_offset counts words from the start of this area; the same word is read as .f or .i
    // according to the field's type.
    PrWord* fields = ED_FieldArea(player->edict);
    const ProgramDef* nickname = PR_FieldDefByName("nickname");
    const ProgramDef* ratio = PR_FieldDefByName("ratio");
    const ProgramDef* aim = PR_FieldDefByName("aim");
    const ProgramDef* which = PR_FieldDefByName("which");
    ASSERT_TRUE(nickname && ratio && aim && which);

    // Texts that are exactly a brace, hold braces, or are longer than the reader keeps.
    v->player_name = LevelText("}");
    // A reader that took a quoted brace for the block's end would stop in the middle of this text.
    v->message_text = LevelText("a}b {c} \"quoted\"");
    fields[nickname->def_offset].i = LevelText(std::string(2000, 'n'));
    pr_globals[PR_GlobalDefByName("motd")->def_offset].i = LevelText("}");
    pr_globals[PR_GlobalDefByName("tiny")->def_offset].f = 1e-7f;
    fields[ratio->def_offset].f = 0.333333343f;
    // Negative zero equals zero when compared, so its return is checked by the sign bit. The next
    // two values are the largest finite float and the smallest normal one.
    fields[aim->def_offset + 0].f = -0.0f;
    fields[aim->def_offset + 1].f = 3.4028235e38f;
    fields[aim->def_offset + 2].f = 1.17549435e-38f;
    // A field value: the word of the field "aim" (a word beyond the engine's).
    fields[which->def_offset].i = aim->def_offset;
    ASSERT_GE(aim->def_offset, 112);

    const std::string saved = Run("save values");
    EXPECT_NE(saved.find("ED_Write: the text of nickname is cut to 1023 characters\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("done.\n"), std::string::npos);
    Run("load values");
    ASSERT_EQ(server_state.active, 1);

    v = ED_Vars(EDICT_NUM(1));
    fields = ED_FieldArea(EDICT_NUM(1));
    EXPECT_STREQ(PR_GetString(v->player_name), "}");
    EXPECT_STREQ(PR_GetString(v->message_text), "a}b {c} 'quoted'");  // double quotes cannot be carried
    EXPECT_EQ(std::string(PR_GetString(fields[nickname->def_offset].i)), std::string(1023, 'n'));
    EXPECT_STREQ(PR_GetString(pr_globals[PR_GlobalDefByName("motd")->def_offset].i), "}");
    EXPECT_EQ(pr_globals[PR_GlobalDefByName("tiny")->def_offset].f, 1e-7f);
    EXPECT_EQ(fields[ratio->def_offset].f, 0.333333343f);
    EXPECT_TRUE(std::signbit(fields[aim->def_offset].f));
    EXPECT_EQ(fields[aim->def_offset + 1].f, 3.4028235e38f);
    EXPECT_EQ(fields[aim->def_offset + 2].f, 1.17549435e-38f);
    EXPECT_EQ(fields[which->def_offset].i, aim->def_offset);

    // The game logic finishes the restore once every edict is in place.
    EXPECT_EQ(restore_calls, 1);
    // The count seen inside RestoreGame equals the final one, so the call came after the last
    // edict was read.
    EXPECT_EQ(edicts_at_restore, server_state.edict_count);
}

TEST_F(SaveTest, LoadRefusalsBeforeTheFile)
{
    StartSample();
    EXPECT_EQ(Run("load"), "load <savename> : load a game\n");
    EXPECT_EQ(Run("load a b"), "load <savename> : load a game\n");
    EXPECT_EQ(Run("load ../outside"), "Relative pathnames are not allowed.\n");
    // Only this case gets as far as naming the file, with ".sav" added; the usage and path
    // refusals come before that line.
    EXPECT_EQ(Run("load nosuch"), "Loading game from " + SavePath("nosuch.sav") + "...\nERROR: couldn't open.\n");
    EXPECT_EQ(Run("load nosuch", 0), "") << "a client cannot load";
}

// What a damaged saved game is refused with; the running game is not touched.
TEST_F(SaveTest, DamagedFilesAreRefusedWithNothingLost)
{
    StartSample();
    Run("save good");
    const std::string good = kit::ReadTextFile(SavePath("good.sav"));
    const std::vector<std::string> lines = Lines(good);
    auto with_line = [&](size_t index, const std::string& text) {
        std::vector<std::string> copy = lines;
        copy[index] = text;
        std::string out;
        for (const std::string& l : copy)
            out += l + "\n";
        return out;
    };
    auto first_lines = [&](size_t count) {
        std::string out;
        for (size_t i = 0; i < count && i < lines.size(); i++)
            out += lines[i] + "\n";
        return out;
    };
    const std::string header = first_lines(276);
    // The first search finds the end of the globals block, the second, starting 2 characters on,
    // the end of the world's; the last +2 keeps that brace and its newline. The result holds one
    // edict, too few with a player.
    const std::string globals_and_world = good.substr(0, good.find("}\n", good.find("}\n", header.size()) + 2) + 2);

    // An empty globals block, then 2049 empty edicts, one more than the limit.
    std::string many = header + "{\n}\n";
    for (int i = 0; i < 2049; i++)
        many += "{\n}\n";

    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an older version", with_line(0, "4"), "Savegame is version 4, not 5\n"},
        {"a version that is no number", with_line(0, "5x"), "Host_Load_f: line 1 of the saved game is damaged\n"},
        {"a level parameter that is no number", with_line(2, "abc"), "Host_Load_f: line 3 of the saved game is damaged\n"},
        {"an empty level parameter", with_line(9, ""), "Host_Load_f: line 10 of the saved game is damaged\n"},
        {"a skill that is no number", with_line(18, "nan"), "Host_Load_f: line 19 of the saved game is damaged\n"},
        {"a map outside the game", with_line(19, "../../etc/x"), "Host_Load_f: line 20 of the saved game is damaged\n"},
        {"an empty map", with_line(19, ""), "Host_Load_f: line 20 of the saved game is damaged\n"},
        {"an endless time", with_line(20, "inf"), "Host_Load_f: line 21 of the saved game is damaged\n"},
        {"a file that ends in the header", first_lines(10), "Host_Load_f: line 11 of the saved game is damaged\n"},
        {"a file that ends in the light styles", first_lines(100), "Host_Load_f: the saved game ends in its light styles\n"},
        {"a light style too long", with_line(30, std::string(40000, 'a')), "Host_Load_f: line 31 of the saved game is damaged\n"},
        {"no blocks", header, "Host_Load_f: the saved game holds 0 edicts, too few for the world and the players\n"},
        {"only the globals and the world", globals_and_world,
         "Host_Load_f: the saved game holds 1 edicts, too few for the world and the players\n"},
        {"too many edicts", many, "Host_Load_f: the saved game holds 2049 edicts, more than 2048\n"},
        {"a block without its opening brace", good + "junk\n", "First token isn't a brace\n"},
        {"a quoted opening brace", good + "\"{\" }\n", "First token isn't a brace\n"},
        {"a block cut short", good.substr(0, good.size() - 3), "ED_ParseEntity: EOF without closing brace\n"},
        {"a key without a value", good + "{ \"health_value\" }\n", "ED_ParseEntity: closing brace without data\n"},
        {"a block without an end", good + "{ \"message_text\" \"" + std::string(1 << 20, 'x') + "\" }\n",
         "Loadgame buffer overflow\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value: a load that had spawned the map before finding the damage would have
        // changed the time. A completed load would also leave the game paused.
        server_state.time = 42.5;
        const int edicts = server_state.edict_count;
        WriteSave("bad.sav", c.text);
        const std::string out = Run("load bad");
        EXPECT_EQ(out, "Loading game from " + SavePath("bad.sav") + "...\n" + c.message);
        EXPECT_EQ(server_state.active, 1);
        EXPECT_EQ(server_state.paused, 0);
        EXPECT_EQ(server_state.time, 42.5);
        EXPECT_EQ(server_state.edict_count, edicts);
        EXPECT_EQ(player->active, 1);
    }
}

TEST_F(SaveTest, FilesWithCarriageReturnsAndTrailingBlanksLoad)
{
    StartSample();
    server_state.time = 3;
    Run("save plain");
    std::string text;
    for (char c : kit::ReadTextFile(SavePath("plain.sav"))) {
        // Every line end becomes "\r\n", so numbers, the map name and the lone braces are all
        // followed by a carriage return the reader has to ignore.
        if (c == '\n')
            text += "\r";
        text += c;
    }
    WriteSave("crlf.sav", text);
    // Moved away from the saved 3, so that finding 3 again shows the file was really loaded.
    server_state.time = 9;
    Run("load crlf");
    EXPECT_EQ(server_state.time, 3);
    EXPECT_EQ(server_state.paused, 1);
}
