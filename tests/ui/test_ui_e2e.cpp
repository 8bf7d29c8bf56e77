// The quick menus and a HUD picture as a player of the sample game meets them: the whole
// program started in this process on the generated sample, in a window of the virtual
// display, with key events pushed into the window's event queue (the path a key press takes
// from the keyboard), frames run at a fixed interval, and screenshots read back as
// ImageMagick decodes them. Skipped without a display or without ImageMagick.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "net/net.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/sample_server.h"
#include "support/window_focus.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::string MissingForShots()
{
    if (!getenv("DISPLAY"))
        return "no display";
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v identify-im6.q16 >/dev/null"))
        return "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    return "";
}

class MenusInTheSampleGame : public testing::Test {
protected:
    SampleGame game;
    std::vector<std::string> args;
    std::vector<const char*> argv;
    void* heap = nullptr;
    int shots = 0;

    void TearDown() override { free(heap); }

    // The program starts once per process (CTest runs each test in a process of its own).
    static bool StartedBefore()
    {
        static bool started = false;
        const bool before = started;
        started = true;
        return before;
    }
    // The program on the sample, with the options (the sample's map unless others are given).
    void Start(std::vector<std::string> options = {"+map", "start"}, bool write_sample = true)
    {
        if (write_sample) {
            ASSERT_NO_FATAL_FAILURE(game.WriteSample());
        }
        args = {"", "-window", "-width", std::to_string(kWidth), "-height", std::to_string(kHeight),
                "+con_notifytime", "0"};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        COM_InitArgs((int)argv.size(), argv.data());
        sys_dedicated_mode = 0;
        Sys_SeedRandom(1);
        const int heap_size = 64 << 20;
        heap = malloc((size_t)heap_size);
        HostParams params = {game.base.c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
        Host_Init(&params);
        KeepWindowFocus();
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            Host_RunFrame(0.02f);
    }
    // A key pressed and released on the keyboard, as the window reports it.
    static void Key(SDL_Scancode code)
    {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event = {};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = code;
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        Frames(2);  // the event, then what the binding queued
    }
    // A screenshot of the frame now on screen, as RGB rows from the top.
    std::string Shot()
    {
        Cbuf_AddText("screenshot_png\n");
        Frames(2);
        char name[32];
        snprintf(name, sizeof name, "corvalen_%03d.png", shots++);
        const std::string path = game.base + "/corvalen/shots/" + name;
        int w = 0, h = 0;
        const std::string size = path + ".size", raw = path + ".rgb";
        EXPECT_EQ(std::system(("identify-im6.q16 -format '%w %h' '" + path + "' > '" + size + "'").c_str()), 0)
            << path;
        std::istringstream(kit::ReadTextFile(size)) >> w >> h;
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(std::system(("convert-im6.q16 '" + path + "' -depth 8 'rgb:" + raw + "'").c_str()), 0);
        std::string rgb = kit::ReadTextFile(raw);
        EXPECT_EQ(rgb.size(), (size_t)kWidth * kHeight * 3);
        rgb.resize((size_t)kWidth * kHeight * 3);
        return rgb;
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that pass the test.
    template <class Test>
    static int Count(const std::string& rgb, int x0, int y0, int x1, int y1, Test&& test)
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = (const unsigned char*)rgb.data() + ((size_t)y * kWidth + x) * 3;
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
    static bool White(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
    static bool Gold(int r, int g, int b) { return r > 150 && g > 100 && r - b > 60; }
    static void SignOn()
    {
        for (int i = 0; i < 400 && client_session.signon != 4; i++)
            Frames(1);
        ASSERT_EQ(client_session.signon, 4);
        Frames(10);
    }
    // The quick main menu's item, chosen with the arrows and Enter.
    static void MainMenuItem(int item)
    {
        Key(SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(key_dest, 5);
        ASSERT_STREQ(Cvar_GetString("menu_0"), "Corvalen Main Menu");
        for (int i = 1; i < item; i++)
            Key(SDL_SCANCODE_DOWN);
        Key(SDL_SCANCODE_RETURN);
    }
    static bool Green(int r, int g, int b) { return g > 150 && r < g - 60 && b < g - 60; }
    static bool Blue(int r, int g, int b) { return b > 100 && b > r + 40 && b > g + 40; }
};

TEST_F(MenusInTheSampleGame, ABoundKeyOpensTheMainMenuAndTheArrowsMoveItsHighlight)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    if (StartedBefore())
        GTEST_SKIP() << "the program starts once per process";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(SignOn());

    // The sample's game logic shows its badge, 32 x 16, 40 pixels in from the right edge and
    // 8 down, as the server's placement code 1 puts it.
    std::string rgb = Shot();
    const int badge_x = kWidth - 40, badge_y = 8;
    EXPECT_GT(Count(rgb, badge_x + 2, badge_y + 2, badge_x + 30, badge_y + 14, Blue), 100);
    EXPECT_EQ(Count(rgb, badge_x - 12, badge_y, badge_x - 2, badge_y + 16, Blue), 0);
    EXPECT_EQ(Count(rgb, badge_x, badge_y + 18, badge_x + 32, badge_y + 28, Blue), 0);

    // A key bound to the main menu, as a player binds it.
    Cbuf_AddText("bind m menu_main\n");
    Frames(1);
    Key(SDL_SCANCODE_M);
    Frames(1);
    ASSERT_EQ(key_dest, 5);
    ASSERT_STREQ(Cvar_GetString("menu_0"), "Corvalen Main Menu");

    // At scale 2 the items stand 12 pixels apart from y 44, at x 65; the current one is drawn
    // again in white, the others are green.
    auto row = [](int item) { return 44 + 12 * (item - 1); };
    rgb = Shot();
    EXPECT_GT(Count(rgb, 65, row(1), 300, row(1) + 8, White), 20);
    EXPECT_EQ(Count(rgb, 65, row(3), 300, row(3) + 8, White), 0);
    EXPECT_GT(Count(rgb, 65, row(3), 300, row(3) + 8, Green), 20);
    EXPECT_GT(Count(rgb, 65, 20, 300, 28, Green), 20);  // the title

    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(menu_select.value, 3);
    rgb = Shot();
    EXPECT_EQ(Count(rgb, 65, row(1), 300, row(1) + 8, White), 0);
    EXPECT_GT(Count(rgb, 65, row(1), 300, row(1) + 8, Green), 20);
    EXPECT_GT(Count(rgb, 65, row(3), 300, row(3) + 8, White), 20);

    // Escape gives the keys back to the game and leaves the menu shown; Escape again opens
    // the main menu afresh; Space closes it.
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(Cvar_GetString("menu_mode"), "1");
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(key_dest, 5);
    EXPECT_STREQ(Cvar_GetString("menu_select"), "1");
    Key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(Cvar_GetString("menu_mode"), "0");
    rgb = Shot();
    EXPECT_EQ(Count(rgb, 65, row(1), 300, row(1) + 8, Green), 0);

    // During an intermission the screen's layer draws no HUD slots: one-frame slots added
    // every frame go all the same, and the badge keeps its slot.
    cl.intermission = 1;
    const float at[3] = {10, 10, 0};
    for (int frame = 0; frame < LMP_SLOTS + 10; frame++) {
        SCR_AddFrameText(at, 255, "one frame");
        Frames(1);
    }
    cl.intermission = 0;
    int used = 0;
    for (const LmpSlot& slot : lmp_slots)
        used += slot.in_use;
    EXPECT_EQ(used, 1);
    EXPECT_STREQ(lmp_slots[0].tag, "badge");
}

// The classic screens from the quick main menu: the options screen and its video settings,
// whose slider moves the view size; the keys screen binds a key that bindlist then shows; the
// save and load screens, opened by keys the player binds to them, save the game and load it
// back.
TEST_F(MenusInTheSampleGame, TheClassicScreensChangeWhatTheyName)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    if (StartedBefore())
        GTEST_SKIP() << "the program starts once per process";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(SignOn());
    const int page = (kWidth - 320) / 2;  // the menus' 320-pixel page, centred

    // Options: its plaque at the left, its title centred above the four rows.
    ASSERT_NO_FATAL_FAILURE(MainMenuItem(3));
    ASSERT_EQ(key_dest, 3);
    ASSERT_EQ(menu_state, MENU_OPTIONS);
    std::string rgb = Shot();
    EXPECT_GT(Count(rgb, page + 16, 4, page + 48, 148, Gold), 50);   // the plaque
    EXPECT_GT(Count(rgb, page + 80, 4, page + 240, 28, Gold), 50);   // "OPTIONS"
    EXPECT_GT(Count(rgb, page + 16, 48, page + 200, 56, Gold), 20);  // the row "Video"

    // Video: Screen size, a step of 10 a key; its knob follows.
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(menu_state, MENU_VIDEO);
    Cvar_SetFloat("viewsize", 100);
    Key(SDL_SCANCODE_LEFT);
    Key(SDL_SCANCODE_LEFT);
    EXPECT_FLOAT_EQ(Cvar_GetValue("viewsize"), 80);
    Key(SDL_SCANCODE_RIGHT);
    EXPECT_FLOAT_EQ(Cvar_GetValue("viewsize"), 90);
    // Its knob stands (90 - 30) / 90 of the way along 72 pixels from the bar's start at 220.
    rgb = Shot();
    const int knob = page + 220 + (int)((90 - 30) / 90.0 * 72);
    EXPECT_GE(Count(rgb, knob + 1, 33, knob + 7, 39, White), 30);
    const int before = page + 220 + (int)((80 - 30) / 90.0 * 72);  // where it stood at 80
    EXPECT_LT(Count(rgb, before + 1, 33, before + 7, 39, White), 20);  // only the bar there

    // Keys: the first row (attack) bound to K; bindlist shows it.
    ASSERT_NO_FATAL_FAILURE(MainMenuItem(4));
    ASSERT_EQ(menu_state, MENU_KEYS);
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menu_keys_waiting, 1);
    Key(SDL_SCANCODE_K);
    EXPECT_EQ(menu_keys_waiting, 0);
    const std::string bindings = CaptureConsole([] {
        Cbuf_AddText("bindlist\n");
        Frames(1);
    });
    EXPECT_NE(bindings.find("k \"+attack\""), std::string::npos) << bindings;
    Key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(key_dest, 5);
    Key(SDL_SCANCODE_SPACE);
    ASSERT_EQ(key_dest, 0);

    // Save into slot 1 from the save screen, then load it from the load screen.
    Cbuf_AddText("bind F5 menu_save; bind F9 menu_load\n");
    Frames(1);
    Key(SDL_SCANCODE_F5);
    ASSERT_EQ(menu_state, MENU_SAVE);
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_RETURN);
    Frames(5);
    EXPECT_EQ(key_dest, 0);
    const std::string saved = kit::ReadTextFile(game.base + "/corvalen/s1.sav");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.rfind("5\n", 0), 0u);

    Key(SDL_SCANCODE_F9);
    ASSERT_EQ(menu_state, MENU_LOAD);
    EXPECT_EQ(menu_slot_cursor, 1);  // the slot cursor is shared
    EXPECT_EQ(menu_save_loadable[1], 1);
    EXPECT_STRNE(menu_save_comments[1], "--- UNUSED SLOT ---");
    const std::string loading = CaptureConsole([] {
        Key(SDL_SCANCODE_RETURN);
        Frames(5);
    });
    EXPECT_NE(loading.find("Loading game from " + game.base + "/corvalen/s1.sav"), std::string::npos) << loading;
    ASSERT_NO_FATAL_FAILURE(SignOn());
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(server_state.map_name, "start");
}

// Whether a UDP broadcast from this machine comes back to a socket of its own (a machine
// with no network beyond the loopback has no route for one).
bool BroadcastsReachThisMachine()
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0), sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(receiver, (const sockaddr*)&a, sizeof a);
    socklen_t length = sizeof a;
    getsockname(receiver, (sockaddr*)&a, &length);
    const int on = 1;
    setsockopt(sender, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = a.sin_port;
    bool reached = sendto(sender, "x", 1, 0, (const sockaddr*)&to, sizeof to) == 1;
    pollfd p = {receiver, POLLIN, 0};
    reached = reached && poll(&p, 1, 2000) == 1;
    close(receiver);
    close(sender);
    return reached;
}

// A dedicated server on a UDP port of its own, found by the LAN search screen of a player's
// program started on that port, and joined from the server list: the server's status lists
// the player.
TEST_F(MenusInTheSampleGame, TheLanSearchFindsADedicatedServerAndTheListJoinsIt)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!BroadcastsReachThisMachine())
        GTEST_SKIP() << "UDP broadcasts do not reach this machine";
    if (StartedBefore())
        GTEST_SKIP() << "the program starts once per process";
    ASSERT_NO_FATAL_FAILURE(game.WriteSample());
    Program server;
    ASSERT_TRUE(game.Started(server, {"+hostname", "lanserver", "+map", "start"})) << server.output;
    ASSERT_NO_FATAL_FAILURE(Start({"-port", std::to_string(game.port), "+name", "lanplayer"}, false));
    Frames(5);

    // Multiplayer, join a game, TCP/IP, search for local games.
    ASSERT_NO_FATAL_FAILURE(MainMenuItem(2));
    ASSERT_EQ(menu_state, MENU_MULTIPLAYER);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(menu_state, MENU_NET);
    EXPECT_EQ(menu_net_cursor, 3);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(menu_state, MENU_LAN_CONFIG);
    EXPECT_EQ(menu_lan.port, game.port);
    Key(SDL_SCANCODE_UP);
    ASSERT_EQ(menu_lan.cursor, 1);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(menu_state, MENU_SEARCH);
    // The search takes a second and a half of the clock: frames until it hands over.
    const double start = Now();
    while (menu_state == MENU_SEARCH && Now() - start < 20)
        Frames(1);
    ASSERT_EQ(menu_state, MENU_SERVER_LIST) << server.output;
    int listed = -1;
    for (int i = 0; i < host_cache_used; i++)
        if (!strcmp(host_cache[i].name, "lanserver"))
            listed = i;
    ASSERT_GE(listed, 0);
    EXPECT_STREQ(host_cache[listed].map, "start");
    std::string rgb = Shot();
    EXPECT_GT(Count(rgb, (kWidth - 320) / 2 + 16, 32 + 8 * listed, (kWidth - 320) / 2 + 136, 40 + 8 * listed, White),
              20);  // its name on its line

    // Joined from the list.
    while (menu_list_cursor != listed)
        Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(key_dest, 0);
    for (int i = 0; i < 2000 && client_session.signon != 4; i++)
        Frames(1);
    ASSERT_EQ(client_session.signon, 4);
    EXPECT_EQ(menu_return.on_error, 0);  // a connection that worked

    server.Type("status\n");
    EXPECT_TRUE(server.ReadUntil("#1  lanplayer")) << server.output;
    EXPECT_NE(server.output.find("players: 1 active"), std::string::npos) << server.output;
    server.Type("quit\n");
    EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
