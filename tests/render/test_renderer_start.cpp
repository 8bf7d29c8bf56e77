// The renderer's start-up in a client, the fog-zone commands and files, the fade towards a
// zone, and the timed command.
#include "view3d_setup.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/cmd.h"
#include "core/filesys.h"
#include "server/server.h"
#include "support/console_capture.h"

namespace {

// Adds two helpers to the view fixture: one runs console text and returns what it printed, the
// other reads back a zone file, so the tests can compare whole outputs exactly.
class RendererStart : public View3D {
protected:
    // The commands go through the command buffer, not straight to their functions, so semicolons,
    // quotes and aliases work as at the console. The newline ends the last command, and the buffer
    // runs once, inside the capture.
    static std::string Run(const std::string& line)
    {
        return CaptureConsole([&] {
            Cbuf_AddText((line + "\n").c_str());
            Cbuf_Run();
        });
    }
    std::string ZoneFile(const std::string& name) const
    {
        kit::Bytes bytes = kit::ReadFile(std::string(com_game_dir) + "/zones/" + name + ".cfg");
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(RendererStart, RegistersItsVariablesWithTheirDefaults)
{
    struct Case {
        const char* name;
        const char* text;
        int archive;
    };
    const Case cases[] = {
        {"r_norefresh", "0", 0},  {"r_wateralpha", "1", 1},      {"r_dynamic", "1", 0},
        {"gl_far", "4096", 1},    {"gl_fogstart", "50.0", 1},   {"gl_fogred", "0.6", 1},
        {"gl_cull", "0", 1},      {"gl_sun", "2", 1},           {"gl_sun_z", "4000", 1},
        {"r_ambient", "32", 1},   {"r_baselight", "3", 1},      {"gl_themefolder", "textures", 0},
        {"gl_decalfolder", "mapmodel", 0}, {"zone_end", "2048", 1}, {"zone_start", "1", 1},
        {"extra_fx", "1", 1},     {"gl_geocaustics", "0", 1},   {"gl_rocketStyle", "1", 1},
        // The timed command's variables: a server can set them, so they are not saved.
        {"crono", "0", 0},        {"cronostep", "0.1", 0},      {"cronocmd", "0", 0},
        {"cronotime", "0", 0},
    };
    // The text is compared, not the number, so a default of "50.0" must keep its spelling.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CvarRecord* var = Cvar_Find(c.name);
        ASSERT_NE(var, nullptr);
        EXPECT_STREQ(var->string, c.text);
        EXPECT_EQ(var->archive, c.archive);
    }
    for (const char* command : {"timerefresh", "matrix_effect", "pointfile", "loadzone", "savezone", "zone", "auto2zone"})
        EXPECT_TRUE(Cmd_IsCommand(command)) << command;
}

// The count of -1 would repeat the command for ever, so neither it nor the command may reach the
// saved configuration.
TEST_F(RendererStart, AStuffedTimedCommandIsNotSavedInTheConfiguration)
{
    Run("cronocmd \"quit\"; crono -1");
    FILE* file = tmpfile();
    Cvar_SaveArchived(file);
    // The same stream was just written, so it must be repositioned before it is read.
    rewind(file);
    std::string text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += (char)c;
    fclose(file);
    EXPECT_EQ(text.find("crono"), std::string::npos) << text;
    // A saved variable must be in the text, or an empty file would pass the check above.
    EXPECT_NE(text.find("gl_sun \"2\""), std::string::npos);
}

// Drives the timer with a hand-set clock: the scene pass puts the command in the buffer when it is
// due, and the buffer run after it carries the command out.
TEST_F(RendererStart, TheTimedCommandRunsItsCountAtItsStep)
{
    LoadWorld(ColouredRoom().Build());
    Cvar_Set("r_norefresh", "1");  // the scene pass still runs its timer
    // The timed command leaves a mark in temp2, which the loop clears before each frame and reads
    // after it.
    Run("alias tick \"set temp2 1\"");
    struct Case {
        const char* count;
        int runs;
        double end;
    };
    // Frames are 0.125 s apart and a run needs more than 0.5 s, so it comes every fifth frame: at
    // 0.625, 1.25, 1.875 and so on. Forty frames have room for 40 / 5 = 8 runs. A count of 3 stops
    // at 0 after three of them; -1 is not counted down and takes all eight.
    for (const Case& c : {Case{"3", 3, 0}, Case{"-1", 8, -1}}) {
        SCOPED_TRACE(c.count);
        Cvar_Set("cronocmd", "tick");
        Cvar_Set("cronostep", "0.5");
        Cvar_Set("cronotime", "0");
        Cvar_Set("crono", c.count);
        int runs = 0;
        for (int frame = 0; frame < 40; frame++) {
            cl.time = 0.125 * (frame + 1);  // exact in binary and in the cvar's text
            Cvar_Set("temp2", "0");
            R_DrawScene();
            Cbuf_Run();
            runs += temp2.value == 1;
        }
        // A run at the first frame more than half a second after the last: three, or for ever.
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(crono.value, c.end);
    }
    // A paused client does not run it.
    Cvar_Set("crono", "1");
    // The clock still stands at 5 s from the last loop, so with the last run at 0 the command is
    // long due, and only the pause holds it back.
    Cvar_Set("cronotime", "0");
    cl.paused = 1;
    R_DrawScene();
    EXPECT_EQ(crono.value, 1);
    cl.paused = 0;
    Cvar_Set("r_norefresh", "0");
}

TEST_F(RendererStart, ZoneCommandsPrintAndCopyTheFog)
{
    Run("zone_fogred 0.25; zone_speed 2; gl_fogred 0.3; gl_fogend 900");
    EXPECT_EQ(Run("zone"), "// Zone Def \nzone_fogred\t\t0.250000\nzone_foggreen\t\t0.000000\nzone_fogblue\t\t0.000000\n"
                           "zone_speed\t\t2.000000\nzone_enable\t\t0.000000\nzone_start\t\t1.000000\nzone_end\t\t\t2048.000000\n");
    // The fog's colours, start and end are copied over the zone's; speed and enable have no fog
    // counterpart and keep their values. Green, blue and start were not set above, so they show
    // the fog's own defaults.
    EXPECT_EQ(Run("auto2zone"), "// Zone Def \nzone_fogred\t\t0.300000\nzone_foggreen\t\t0.500000\nzone_fogblue\t\t0.400000\n"
                                "zone_speed\t\t2.000000\nzone_enable\t\t0.000000\nzone_start\t\t50.000000\nzone_end\t\t\t900.000000\n");
    EXPECT_FLOAT_EQ(zone_fogred.value, 0.3f);
}

// Goes through the outcomes in turn: wrong argument count, no map, no folder, success, and a
// refused name. The map check is met by marking the server active, without loading a map.
TEST_F(RendererStart, SaveZoneWritesTheEightLines)
{
    EXPECT_EQ(Run("savezone"), "savezone <zone> : save a zone definition file\n");
    EXPECT_EQ(Run("savezone a b"), "savezone <zone> : save a zone definition file\n");
    EXPECT_EQ(Run("savezone cave"), "No map loaded.\n");

    server_state.active = 1;
    const std::string path = std::string(com_game_dir) + "/zones/cave.cfg";
    // The zones folder is not made.
    EXPECT_EQ(Run("savezone cave"), path + "--\n\nCouldn't save zonefile settings.\n");
    // Making the folder succeeds only if it does not exist yet, which also shows that the failed
    // save did not create it.
    ASSERT_EQ(mkdir((std::string(com_game_dir) + "/zones").c_str(), 0777), 0);
    Run("zone_fogred 0.1; zone_foggreen 0.2; zone_fogblue 0.3; zone_speed 4; zone_start 10; zone_end 500");
    EXPECT_EQ(Run("savezone cave"), path + "--\n\nSaved zonefile settings.\n");
    // zone_enable is written as 1 whatever it is.
    EXPECT_EQ(ZoneFile("cave"), "// Zone Def File\nzone_fogred\t\t0.100000\nzone_foggreen\t\t0.200000\n"
                                "zone_fogblue\t\t0.300000\nzone_speed\t\t4.000000\nzone_enable\t\t1\n"
                                "zone_start\t\t10.000000\nzone_end\t\t500.000000\n");

    // A name that leads out of the game directory is refused, and nothing is written.
    for (const char* name : {"../../escape", "../escape", "a\\..\\b"}) {
        // The backslash form is refused as well as the slash form. The exact match shows that the
        // refusal comes without the path line that the other saves print first.
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(std::string("savezone \"") + name + "\""), std::string("savezone: ") + name + " is not a zone name\n");
    }
    struct stat st;
    // From the zones folder, "../../escape" would land beside the game directory.
    EXPECT_NE(stat((dir / "escape.cfg").c_str(), &st), 0);
    EXPECT_NE(stat((std::string(com_game_dir) + "/../escape.cfg").c_str(), &st), 0);
    server_state.active = 0;
}

// Wrong argument counts print the usage, and a file that can't be loaded is reported by its path
// relative to the game directory.
TEST_F(RendererStart, LoadZoneRunsTheFileAheadOfWaitingCommands)
{
    EXPECT_EQ(Run("loadzone"), "loadzone <zone> : load a zone definition file\n");
    EXPECT_EQ(Run("loadzone a b"), "loadzone <zone> : load a zone definition file\n");
    EXPECT_EQ(Run("loadzone missing"), "couldn load zonefile zones/missing.cfg\n");
    EXPECT_EQ(Run("loadzone ../escape"), "couldn load zonefile zones/../escape.cfg\n");

    ASSERT_TRUE(kit::WriteFile(dir / "vy1/zones/fog.cfg", std::string("// Zone Def File\nzone_fogred\t\t0.700000\nzone_enable\t\t1\nset temp1 7\n")));
    // The file sets temp1 to 7. Run in its place, it falls between the 1 and the 2, so 2 remains;
    // put at the end of the buffer, it would leave 7. The fog colour below shows that the file ran
    // at all.
    Run("set temp1 1; loadzone fog; set temp1 2");
    EXPECT_FLOAT_EQ(zone_fogred.value, 0.7f);
    EXPECT_EQ(zone_enable.value, 1);
    EXPECT_EQ(temp1.value, 2);  // the file ran before the command after it
}

TEST_F(RendererStart, TheFogFadesToTheZoneAndStops)
{
    Run("gl_fogred 0.5; gl_foggreen 0.5; gl_fogblue 0.5; gl_fogstart 50; gl_fogend 800");
    // Red and start have to rise, green and end to fall, and blue is already there, so both
    // directions and no change are covered in one fade.
    Run("zone_fogred 0.55; zone_foggreen 0.45; zone_fogblue 0.5; zone_start 60; zone_end 790; zone_speed 1; zone_enable 1");
    int steps = 0;
    // The fade clears the enable value once everything has arrived; the limit of 100 keeps a fade
    // that never arrives from hanging the test.
    while (zone_enable.value && steps < 100) {
        R_FadeFogZone();
        steps++;
    }
    // Start and end arrive by 1 a step within 2, the colours by 0.01 within 0.05.
    EXPECT_EQ(steps, 8);
    EXPECT_FLOAT_EQ(gl_fogred.value, 0.55f);
    EXPECT_FLOAT_EQ(gl_foggreen.value, 0.45f);
    EXPECT_FLOAT_EQ(gl_fogblue.value, 0.5f);
    EXPECT_EQ(gl_fogstart.value, 60);
    EXPECT_EQ(gl_fogend.value, 790);
    EXPECT_STREQ(zone_enable.string, "1");  // only the number is cleared
}

}  // namespace
