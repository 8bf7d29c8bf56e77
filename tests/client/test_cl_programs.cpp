// The client-side programs: loaded only when cl_fxprog is set at that moment, the console
// commands conproc.dat registers with their six arguments, and the status hook of clhud.dat
// told of every stat change.
#include "client_fixture.h"

#include "support/console_capture.h"

namespace {

class ClientProgramTest : public ClientTest {
protected:
    static inline std::vector<std::string> args;
    static inline std::vector<float> stats;

    // conproc.dat: "Loaded" registers the command "testcmd", whose function hands its
    // arguments to the test. clhud.dat: "StatUpdate" hands the test its stat number.
    void WritePrograms()
    {
        kit::ProgramBuilder conproc;
        const int hook = conproc.Builtin("hook", kHookBuiltin);
        const int add = conproc.Builtin("addclientcommand", 173, {kit::Type::String});
        auto loaded = conproc.Function("Loaded");
        loaded.Call(add, {conproc.String("testcmd")});
        loaded.Done();
        auto command = conproc.Function("testcmd");
        command.Call(hook);
        command.Done();
        WriteProgs(conproc.Build(), "conproc.dat");

        kit::ProgramBuilder clhud;
        const int stat_hook = clhud.Builtin("hook", kHookBuiltin);
        auto update = clhud.Function("StatUpdate", {{"stat", kit::Type::Float}});
        update.Call(stat_hook);
        update.Done();
        WriteProgs(clhud.Build(), "clhud.dat");
        WriteProgs(kit::ProgramBuilder().Build(), "fx.dat");
    }

    // Loads them as the client's start-up does, while registration is still open; their
    // memory stays below the level's.
    static void LoadPrograms()
    {
        const int ready = host_ready;
        host_ready = 0;
        CaptureConsole([] { CL_LoadClientPrograms(); });
        host_ready = ready;
        host_hunk_mark = Hunk_LowMark();
    }
};

TEST_F(ClientProgramTest, LoadedOnlyWithTheVariableSet)
{
    WritePrograms();
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    // The start-up ran with the default 0.
    EXPECT_EQ(progset_conproc.file_image, nullptr);
    EXPECT_EQ(fx_program_loaded, 0);
    EXPECT_FALSE(Cmd_IsCommand("testcmd"));

    Cvar_Set("cl_fxprog", "1");
    LoadPrograms();
    EXPECT_NE(progset_conproc.file_image, nullptr);
    EXPECT_NE(progset_clhud.file_image, nullptr);
    EXPECT_EQ(fx_program_loaded, 1);
    EXPECT_TRUE(Cmd_IsCommand("testcmd")) << "registered by Loaded";

    Cvar_Set("cl_fxprog", "0");
    LoadPrograms();
    EXPECT_EQ(progset_conproc.file_image, nullptr);
    EXPECT_EQ(fx_program_loaded, 0);
}

// A command with nine arguments hands its function the first six.
TEST_F(ClientProgramTest, CommandsPassSixArguments)
{
    WritePrograms();
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    Cvar_Set("cl_fxprog", "1");
    LoadPrograms();
    hook = [] {
        args.clear();
        for (int i = 0; i < 8; i++)
            args.push_back(PR_ParamString(i));
    };
    const std::string long_word(250, 'w');
    Cmd_ExecuteLine(("testcmd one two three four five " + long_word + " seven eight nine").c_str(), 1);
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[0], "one");
    EXPECT_EQ(args[4], "five");
    EXPECT_EQ(args[5], std::string(199, 'w')) << "199 characters of each are kept";
    EXPECT_EQ(args[6], "") << "parameters past the sixth are not set";
}

// The status hook hears every stat change, the first one included, and not a value that
// stays the same.
TEST_F(ClientProgramTest, TheStatusHookHearsEveryChange)
{
    WritePrograms();
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    Cvar_Set("cl_fxprog", "1");
    LoadPrograms();
    Cvar_Set("cl_fxprog", "0");  // the status hook does not ask
    hook = [] { stats.push_back(PR_ParamFloat(0)); };
    stats.clear();

    ConnectScripted();
    Parse(ServerInfo().bytes);
    Wire w;
    w.B(svc_updatestat).B(12).L(5).B(svc_updatestat).B(12).L(5);
    w.B(svc_clientdata).S(CD_ITEMS | CD_WEAPON_FRAME).L(0).B(3).S(100).B(0).B(0).B(0).B(0).B(0).B(0);
    w.B(svc_clientdata).S(CD_ITEMS | CD_WEAPON_FRAME).L(0).B(3).S(100).B(0).B(0).B(0).B(0).B(0).B(0);
    CaptureConsole([&] { Parse(w.bytes); });
    // The update message calls it whatever the value; the client data for a changed value,
    // and for the weapon frame always.
    EXPECT_EQ(stats, (std::vector<float>{12, 12, STAT_WEAPON_FRAME, STAT_HEALTH, STAT_WEAPON_FRAME}));
}

}  // namespace
