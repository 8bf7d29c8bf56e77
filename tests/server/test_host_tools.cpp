// The host's tool commands: the command table, the model viewer, the start-demo loop, the
// file listings, the map configuration writer, the cheats and the protocol upgrade.
#include "spawn_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "kit/alias.h"
#include "render/render.h"

namespace {

// The bytes of a console rule: one opening byte, length middle bytes, one closing byte, so Bar(26)
// is 28 bytes long. The listings print it with 26 or 25.
std::string Bar(int length)
{
    return "\x1d" + std::string(length, '\x1e') + "\x1f";
}

// A first-generation model of twelve frames named f0 .. f11.
kit::Bytes TwelveFrameModel()
{
    // The base model's own frames are dropped and its one triangle kept, so each new frame has to
    // give three vertices. The index in the name lets a test tell from the printed text which
    // frame the viewer is on.
    kit::Mdl mdl = kit::OneTriangleMdl();
    mdl.frames.clear();
    for (int i = 0; i < 12; i++)
        mdl.frames.push_back(kit::MdlSingle("f" + std::to_string(i), {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
    return kit::BuildMdl(mdl);
}

// The tests start a host, run command lines through Run and compare the printed text whole, so an
// extra or missing line feed fails. What a command leaves to run later does not print; it is read
// with Queued, after SZ_Empty has removed what was waiting before.
class ToolsTest : public SpawnTest {
protected:
    // A dedicated server of one slot on a room with the entities given; the game logic has
    // a spawn function that keeps each of their classes.
    void StartServer(const std::vector<kit::KeyValues>& entities = {}, const char* slots = "1")
    {
        // The map and the game logic are on disk before SpawnServer loads them by name. An ASSERT
        // that fails in here ends this helper, not the test that called it.
        WriteMap("maps/test.bsp", RoomMap(entities));
        WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) { p.Function("viewthing").Done(); }));
        ASSERT_TRUE(Start({"-dedicated", slots}));
        SpawnServer("test");
        ASSERT_EQ(server_state.active, 1);
    }
    // Origin 1 is a line typed at the host, 0 a line sent by the client in host_client; upgrade
    // answers the two differently. The line is executed at once and does not pass through the
    // command buffer, so Queued afterwards shows just what the command itself added.
    static std::string Run(const char* line, int origin = 1)
    {
        return CaptureConsole([&] { Cmd_ExecuteLine(line, origin); });
    }
    // What the command buffer holds.
    static std::string Queued()
    {
        // The length comes from cursize: the text needs no terminating zero, and bytes of earlier
        // commands beyond it stay out.
        return std::string((const char*)command_buffer.data, command_buffer.cursize);
    }
};

}  // namespace

TEST_F(ToolsTest, TheTableRegistersTheCommandsAndCvarsInOrder)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    const std::vector<std::string> table = {
        "status", "quit", "god", "notarget", "fly", "map", "maps", "restart", "changelevel",
        "connect", "reconnect", "noclip", "ping", "load", "save", "startdemos", "demos",
        "stopdemo", "viewmodel", "viewframe", "viewnext", "viewprev", "mcache", "kcexec",
        "upgrade", "savemapcfg", "savemenucfg", "maplist", "modlist", "cfglist", "demlist", "hr",
        "cheatme", "cheat_jump", "telecheat", "teleclear"};
    // The list is walked from the latest registration back, and inserting at the front turns it
    // into registration order. Commands outside the table are skipped, so others may be registered
    // in between, but a missing, doubled or swapped name fails the comparison.
    std::vector<std::string> registered;
    for (CommandRecord* c = command_list; c; c = c->next)
        if (std::find(table.begin(), table.end(), c->name) != table.end())
            registered.insert(registered.begin(), c->name);
    EXPECT_EQ(registered, table);

    std::vector<std::string> cvars;
    for (CvarRecord* v = cvar_list; v; v = v->next)
        for (const char* name : {"demopause", "telecheat_x", "telecheat_y", "telecheat_z"})
            if (!strcmp(v->name, name)) {
                // Inserted at the front for the same reason as the commands. The value "0" is also
                // what teleclear sets the three telecheat cvars back to.
                cvars.insert(cvars.begin(), name);
                EXPECT_STREQ(v->string, "0");
                EXPECT_EQ(v->archive, 0);
            }
    EXPECT_EQ(cvars, (std::vector<std::string>{"demopause", "telecheat_x", "telecheat_y", "telecheat_z"}));
}

TEST_F(ToolsTest, ViewerCommandsNeedAViewthing)
{
    // The room is spawned with no entities, so all four commands stop at the same message whatever
    // their arguments.
    StartServer();
    for (const char* line : {"viewmodel progs/player.mdl", "viewframe 3", "viewnext", "viewprev"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line), "No viewthing on map\n");
    }
}

TEST_F(ToolsTest, ViewerShowsAModelsFrames)
{
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/progs/twelve.mdl", TwelveFrameModel()));
    StartServer({{{"classname", "viewthing"}}});
    Edict* viewthing = Find("viewthing");
    ASSERT_NE(viewthing, nullptr);
    EntityFields* v = ED_Vars(viewthing);
    // The entity's model number is the index into cl.model_precache: viewmodel puts the model it
    // loads in entry 5. The frame starts at 7 so that both outcomes show: a failed load leaves 7,
    // a successful one sets 0.
    v->model_number = 5;
    v->anim_frame = 7;

    EXPECT_EQ(Run("viewmodel progs/nosuch.mdl"), "Can't load progs/nosuch.mdl\n");
    EXPECT_EQ(v->anim_frame, 7);
    Run("viewmodel progs/twelve.mdl");
    EXPECT_EQ(v->anim_frame, 0);
    ASSERT_EQ(cl.model_precache[5], Mod_FindSlot("progs/twelve.mdl"));
    ASSERT_EQ(cl.model_precache[5]->numframes, 12);

    // Twelve frames make 0 to 11 the valid range: 1000 is held to 11 and -5 to 0.
    Run("viewframe 1000");
    EXPECT_EQ(v->anim_frame, 11);
    Run("viewframe -5");
    EXPECT_EQ(v->anim_frame, 0) << "held to the first frame as well";
    // At either end the step is held, not wrapped round, and the frame is still printed: viewprev
    // at 0 stays on f0, viewnext at 11 stays on f11.
    EXPECT_EQ(Run("viewprev"), "frame 0: f0\n");
    EXPECT_EQ(v->anim_frame, 0);
    EXPECT_EQ(Run("viewnext"), "frame 1: f1\n");
    Run("viewframe 11");
    EXPECT_EQ(Run("viewnext"), "frame 11: f11\n");
    EXPECT_EQ(v->anim_frame, 11);

    // A model number that names no entry of the client's list changes nothing.
    for (float number : {-1.0f, 768.0f, 1e30f, NAN}) {
        // The number has to be checked while it is still a float: converting 1e30 or NAN to an int
        // is undefined in C++. The frame staying at 2 shows that neither the set nor the step took
        // place.
        v->model_number = number;
        v->anim_frame = 2;
        Run("viewframe 5");
        Run("viewnext");
        EXPECT_EQ(v->anim_frame, 2);
    }
}

TEST_F(ToolsTest, StartDemosKeepsAtMostEightNames)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    // The host was started as a dedicated server; this state makes startdemos take the client's
    // path. client_session is global, so the test sets the state back to 0 at its end.
    client_session.state = 1;  // a client's program
    client_session.start_demo_index = 0;
    SZ_Empty(&command_buffer);
    // The warning ends its own line and the count begins with a line feed, hence the empty line
    // between them. Of ten names d9 and d10 are dropped.
    EXPECT_EQ(Run("startdemos d1 d2 d3 d4 d5 d6 d7 d8 d9 d10"), "Max 8 demos in demoloop\n\n8 demo(s) in loop\n");
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(std::string(client_session.start_demos[i]), "d" + std::to_string(i + 1));
    EXPECT_EQ(Queued(), "playdemo d1\n") << "the loop starts at the first name";
    // The index is that of the next demo to play: d1, at 0, is already queued.
    EXPECT_EQ(client_session.start_demo_index, 1);

    // Fewer names leave the later ones; a long name keeps 15 characters.
    EXPECT_EQ(Run("startdemos averyveryverylongname"), "\n1 demo(s) in loop\n");
    EXPECT_STREQ(client_session.start_demos[0], "averyveryverylo");
    EXPECT_STREQ(client_session.start_demos[1], "d2");

    // After a map command the loop is off: the names are kept, the loop stays off.
    client_session.start_demo_index = -1;
    Run("startdemos one two");
    EXPECT_STREQ(client_session.start_demos[0], "one");
    EXPECT_EQ(client_session.start_demo_index, -1);
    client_session.state = 0;
}

TEST_F(ToolsTest, StartDemosOnADedicatedServerStartsTheFirstMap)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram());
    ASSERT_TRUE(Start({"-dedicated"}));
    SZ_Empty(&command_buffer);
    // With no map running, a dedicated server takes the command as a request for its first map:
    // the names are not stored and nothing is printed.
    EXPECT_EQ(Run("startdemos d1 d2"), "");
    EXPECT_EQ(Queued(), "map start\n");
    EXPECT_STREQ(client_session.start_demos[0], "");

    SZ_Empty(&command_buffer);
    // Now a map is active, so the same command must not queue another one.
    SpawnServer("test");
    Run("startdemos d1");
    EXPECT_EQ(Queued(), "");
}

TEST_F(ToolsTest, DemoLoopRestartsFromItsSecondName)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    client_session.start_demo_index = -1;
    Run("demos");
    EXPECT_EQ(client_session.start_demo_index, -1) << "nothing on a dedicated server";
    client_session.state = 1;
    strcpy(client_session.start_demos[0], "one");
    strcpy(client_session.start_demos[1], "two");
    SZ_Empty(&command_buffer);
    // The index goes from -1 to 1, the second name is queued, and the index moves on to 2. The
    // first call above returned before any of this because the state was still that of a dedicated
    // server.
    Run("demos");
    EXPECT_EQ(Queued(), "playdemo two\n");
    EXPECT_EQ(client_session.start_demo_index, 2);
    client_session.state = 0;
}

TEST_F(ToolsTest, ListingsHaveTheirHeadersAndCells)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    EXPECT_EQ(Run("hr"), Bar(26) + "\n");

    const std::string game = com_game_dir;
    ASSERT_TRUE(kit::WriteFile(game + "/maps/dm1.bsp", kit::Bytes(1, 0)));
    ASSERT_TRUE(kit::WriteFile(game + "/maps/dm1.lit", kit::Bytes(1, 0)));
    ASSERT_TRUE(kit::WriteFile(game + "/run.dem", kit::Bytes(1, 0)));
    // A name is padded to a cell of 16 characters: "dm1.bsp" has 7 and gets 9 spaces. The .lit
    // file of the same map is not listed.
    EXPECT_EQ(Run("maplist"), "\n\nMap List " + Bar(26) + "\n\ndm1.bsp" + std::string(9, ' ') + "\n");
    EXPECT_EQ(Run("demlist"), "\n\nDem List " + Bar(26) + "\n\nrun.dem" + std::string(9, ' ') + "\n");

    // The working directory: configuration files, and the names without a dot.
    char previous[4096];
    // cfglist and modlist read the working directory, which belongs to the whole process. Both
    // outputs are captured first and the directory is set back before they are compared, so that
    // relative paths used later still hold.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const std::string work = dir / "work";
    // The upper-case extension is found too, so the match ignores case. notes.txt belongs in
    // neither listing: it is no configuration file, and its name has a dot.
    ASSERT_TRUE(kit::WriteFile(work + "/autoexec.CFG", kit::Bytes(1, 0)));
    ASSERT_TRUE(kit::WriteFile(work + "/notes.txt", kit::Bytes(1, 0)));
    ASSERT_EQ(mkdir((work + "/mymod").c_str(), 0777), 0);
    ASSERT_EQ(chdir(work.c_str()), 0);
    const std::string configs = Run("cfglist");
    const std::string directories = Run("modlist");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(configs, "\n\nCfg " + Bar(25) + "\n\nautoexec.CFG" + std::string(4, ' ') + "\n");
    EXPECT_EQ(directories, "\n\nDirectories " + Bar(25) + "\n\nmymod" + std::string(11, ' ') + "\n");
}

TEST_F(ToolsTest, ListFilesPutsThreeToALine)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    const std::string folder = dir / "list";
    for (const char* name : {"aa.dem", "bb.dem", "cc.dem", "dd.dem", "averyveryverylongname.dem"})
        ASSERT_TRUE(kit::WriteFile(folder + "/" + name, kit::Bytes(1, 0)));
    int count = 0;
    const std::string out = CaptureConsole([&] { count = Host_ListFiles((folder + "/*.dem").c_str()); });
    EXPECT_EQ(count, 5);
    // In the file system's order: the names in cells of 16 characters, a line feed after
    // every third and one at the end.
    std::vector<std::pair<size_t, std::string>> found;
    // The directory's order is not known beforehand, so it is recovered from where each name
    // stands in the output. A name that was not printed is left out, and the size check below then
    // fails.
    for (const char* name : {"aa.dem", "bb.dem", "cc.dem", "dd.dem", "averyveryverylongname.dem"})
        found.emplace_back(out.find(name), name);
    std::sort(found.begin(), found.end());
    std::vector<std::string> order;
    for (const auto& f : found)
        if (f.first != std::string::npos)
            order.push_back(f.second);
    ASSERT_EQ(order.size(), 5u);
    std::string expected;
    // The expected text is rebuilt from that order. The third name is followed by a line feed
    // without padding; the long name, 25 characters, overflows its cell and gets no space after
    // it.
    for (size_t i = 0; i < order.size(); i++) {
        expected += order[i];
        if (i % 3 == 2)
            expected += "\n";
        else if (order[i].size() < 16)
            expected += std::string(16 - order[i].size(), ' ');
    }
    EXPECT_EQ(out, expected + "\n");
}

TEST_F(ToolsTest, SaveMapConfigWithoutAMap)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    EXPECT_EQ(Run("savemapcfg"), "No map loaded.\n");
}

TEST_F(ToolsTest, SaveMapConfigNeedsItsFolder)
{
    StartServer();
    const std::string path = std::string(com_game_dir) + "/maps/cfgs/test.cfg";
    // The command does not create maps/cfgs: without the folder the file cannot be opened. The
    // path is printed before the outcome is known, so it appears in the failure as well.
    EXPECT_EQ(Run("savemapcfg"), path + "--\n\nCouldn't save map settings.\n");
}

TEST_F(ToolsTest, SaveMapConfigWritesTheMapsSettings)
{
    StartServer();
    const std::string folder = std::string(com_game_dir) + "/maps/cfgs";
    // Writing any file here creates the folder that the command needs.
    ASSERT_TRUE(kit::WriteFile(folder + "/placeholder", kit::Bytes()));
    // The renderer's cvars are not there on a dedicated server: those lines stay empty.
    Cvar_Create("gl_fogenable", "1", 0);
    Cvar_Create("gl_fogred", "0.3", 0);
    // A semicolon separates commands when the file is executed, so this value is written in
    // quotes. The next one holds a quote itself, which would end the quoting early; its line is
    // left out and reported.
    Cvar_Set("r_autosteam", "40;quit");   // would run quit unquoted
    Cvar_Set("r_autozing", "a\"b;quit");  // reads back in no form
    strcpy(sky_box_name, "space");

    EXPECT_EQ(Run("savemapcfg"), folder + "/test.cfg--\n\nSaved map settings.\n"
                                          "Host_SaveMapConfig_f: r_autozing not saved: its text cannot be read back\n");
    // A cvar that does not exist keeps its name and tabs with no value, while r_autozing has no
    // line at all. The sky comes from sky_box_name, not from a cvar, and the last line runs a
    // second file named after the map.
    EXPECT_EQ(kit::ReadTextFile(folder + "/test.cfg"),
              "// Autogenerated\r\n"
              "gl_fogenable\t\t1\r\n"
              "gl_fogred\t\t\t0.3\r\n"
              "gl_foggreen\t\t\r\n"
              "gl_fogblue\t\t\t\r\n"
              "gl_fogstart\t\t\r\n"
              "gl_fogend\t\t\t\r\n"
              "r_wateralpha\t\t\r\n"
              "sv_skyvalue\t\t1\r\n"
              "sv_skydim\t\t\t32\r\n"
              "sv_skyspeedscale\t2\r\n"
              "sv_skyflattern\t\t16\r\n"
              "r_autolava\t\t2\r\n"
              "r_autotele\t\t1\r\n"
              "r_autosnow\t\t0\r\n"
              "r_autorain\t\t0\r\n"
              "r_autometeor\t0\r\n"
              "r_autofogwater\t1\r\n"
              "r_autobubbleglobal\t1\r\n"
              "r_autolightday\t0\r\n"
              "r_autofluor\t\r\n"
              "r_autosteam  \"40;quit\"\r\n"
              "gl_sun\t\t\t\r\n"
              "gl_sun_x\t\t\r\n"
              "gl_sun_y\t\t\r\n"
              "gl_sun_z\t\t\r\n"
              "loadsky space\r\n"
              "exec  test.user.cfg\r\n");
    sky_box_name[0] = 0;
}

TEST_F(ToolsTest, CvarLinesReadBackAsTheirCvar)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    Cvar_Create("menu_a", "plain text", 0);
    Cvar_Create("menu_b", "x;quit", 0);
    Cvar_Create("menu_c", "bad\"quote;quit", 0);
    TempDir out;
    const std::string path = out / "menu.cfg";
    FILE* file = fopen(path.c_str(), "w");
    const std::string console = CaptureConsole([&] {
        // menu_none is no cvar: it gives neither a line nor a message, unlike the map settings,
        // where the name stays. A value with a space is quoted as one with a semicolon is.
        for (const char* name : {"menu_a", "menu_b", "menu_c", "menu_none"})
            Host_WriteCvarLine(file, name);
    });
    // Closing the file writes out what stdio still buffers; the text is read back after that.
    fclose(file);
    EXPECT_EQ(kit::ReadTextFile(path), "menu_a \"plain text\"\nmenu_b \"x;quit\"\n");
    EXPECT_EQ(console, "Host_WriteCvarLine: menu_c not saved: its text cannot be read back\n");
}

TEST_F(ToolsTest, CheatsBeforeAnyMapDoNothing)
{
    ASSERT_TRUE(Start({"-dedicated"}));
    // No map has been spawned, so there is no player to act on and the commands return without a
    // word.
    for (const char* line : {"cheatme", "cheat_jump", "telecheat", "teleclear"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line), "");
    }
}

TEST_F(ToolsTest, CheatsActOnThisEntity)
{
    StartServer();
    ClientSlot* slot = Connect(0);
    EntityFields* v = ED_Vars(slot->edict);
    // The cheats act on the edict this global refers to, so it is set by hand to the player's, as
    // running game logic would have it.
    pr_engine_globals->this_entity = ED_Ref(slot->edict);
    char* names = (char*)Hunk_AllocName(64, "names");
    strcpy(names, "Ranger");
    strcpy(names + 16, "GameSpy");
    strcpy(names + 32, "Tornvalde");

    struct Case {
        const char* name;
        float health_after;
    };
    // Health is set to 50 before each name. The first name gains one point; the other two are
    // special cases that end at -300 and 1.
    for (const Case& c : {Case{names, 51}, Case{names + 16, -300}, Case{names + 32, 1}}) {
        SCOPED_TRACE(c.name);
        v->player_name = PR_SetString(c.name);
        v->health_value = 50;
        EXPECT_EQ(Run("cheatme"), std::string("Cheater! ") + c.name + "\n");
        EXPECT_EQ(v->health_value, c.health_after);
        EXPECT_EQ(Host_CheaterNameIs(c.name), 1);
    }
    // The player still has the last name of the loop, and this is its beginning: the whole name
    // must match.
    EXPECT_EQ(Host_CheaterNameIs("Torn"), 0);

    EXPECT_EQ(Run("cheat_jump"), "Cheater! Tornvalde\n");
    EXPECT_EQ(v->linear_velocity[2], 500);

    // The first telecheat stores where the player stands, the second brings it back there.
    v->player_name = PR_SetString(names);
    v->position[0] = 10.5f;
    v->position[1] = -3;
    v->position[2] = 64;
    EXPECT_EQ(Run("telecheat"), "[Ranger] Drop teleport landing!\n");
    // The place is kept as text with six decimals. These coordinates survive that exactly, so the
    // comparisons after the return can ask for equality.
    EXPECT_STREQ(telecheat_x.string, "10.500000");
    EXPECT_STREQ(telecheat_y.string, "-3.000000");
    EXPECT_STREQ(telecheat_z.string, "64.000000");
    // Moved away first, so that the return can be seen.
    v->position[0] = v->position[1] = v->position[2] = 0;
    EXPECT_EQ(Run("telecheat"), "[Ranger] Teleported! 10.500000 -3.000000 64.000000\n");
    EXPECT_EQ(v->position[0], 10.5f);
    EXPECT_EQ(v->position[1], -3);
    EXPECT_EQ(v->position[2], 64);
    Run("teleclear");
    EXPECT_STREQ(telecheat_x.string, "0");
    EXPECT_STREQ(telecheat_y.string, "0");
    EXPECT_STREQ(telecheat_z.string, "0");

    // this_entity naming no edict in use: nothing.
    for (int32_t ref : {-4, 3, 40 * server_edict_size}) {
        pr_engine_globals->this_entity = ref;
        v->health_value = 5;
        EXPECT_EQ(Run("cheatme"), "");
    }
}

TEST_F(ToolsTest, CheatsInDeathmatchChangeNothing)
{
    StartServer();
    ClientSlot* slot = Connect(0);
    EntityFields* v = ED_Vars(slot->edict);
    pr_engine_globals->this_entity = ED_Ref(slot->edict);
    pr_engine_globals->deathmatch_mode = 1;
    v->health_value = 50;
    // A stored place makes both commands visible if they acted: telecheat would move the player to
    // x 5, and teleclear would set the text to "0".
    Cvar_Set("telecheat_x", "5");
    for (const char* line : {"cheatme", "cheat_jump", "telecheat", "teleclear"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line), "");
    }
    EXPECT_EQ(v->health_value, 50);
    EXPECT_EQ(v->linear_velocity[2], 0);
    EXPECT_EQ(v->position[0], 0);
    EXPECT_STREQ(telecheat_x.string, "5");
}

TEST_F(ToolsTest, UpgradeRaisesTheProtocolOnce)
{
    StartServer({}, "2");
    ClientSlot* slot = Connect(0);
    strcpy(slot->name, "Ranger");
    SZ_Empty(&slot->message);
    // A line of origin 0 is answered to this client.
    host_client = slot;

    // The level goes to 16 and the client is told by a version message in its reliable buffer.
    // Sent again at that level, the command just echoes its word and queues nothing.
    EXPECT_EQ(Run("upgrade ProtoUp1", 0), "Upgrade command: [ProtoUp1]\n--> 'Ranger' upgrade to proto 16\n");
    EXPECT_EQ(slot->protocol_level, 16);
    EXPECT_EQ(Bytes(slot->message), Wire().B(svc_version).L(16).bytes);

    SZ_Empty(&slot->message);
    EXPECT_EQ(Run("upgrade ProtoUp1", 0), "Upgrade command: [ProtoUp1]\n");
    EXPECT_EQ(slot->message.cursize, 0);

    EXPECT_EQ(Run("upgrade query_impaim", 0), "Upgrade command: [query_impaim]\n--> Upgrade impaim \n");
    EXPECT_EQ(Bytes(slot->message),
              Wire().B(svc_stufftext).T("impaim 1;echo ->Client; Upgrade to Impaim.\n").bytes);

    SZ_Empty(&slot->message);
    EXPECT_EQ(Run("upgrade other", 0), "Upgrade command: [other]\n");
    // A word of 199 characters is the longest that is echoed; one of 200 is dropped without
    // output.
    EXPECT_EQ(Run(("upgrade " + std::string(199, 'x')).c_str(), 0),
              "Upgrade command: [" + std::string(199, 'x') + "]\n");
    EXPECT_EQ(Run(("upgrade " + std::string(200, 'x')).c_str(), 0), "");
    // A line typed here names no client.
    slot->protocol_level = 0;
    EXPECT_EQ(Run("upgrade ProtoUp1", 1), "");
    EXPECT_EQ(slot->protocol_level, 0);
    EXPECT_EQ(slot->message.cursize, 0);
}
