/*
 * Starts networking afresh for each test, on a clock and, when asked, a driver that the test
 * controls. SetUp swaps the counter functions under the system clock, Start rebuilds the command
 * system, cvars and networking globals and ends in NET_Init, and TearDown puts the clock and the
 * driver table back. The fake driver keeps its state in namespace globals, which a test writes to
 * script answers and reads to count calls.
 */
#include "net_fixture.h"

#include <cstring>

#include "client/client.h"
#include "core/command_env.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "kit/fake_lan.h"
#include "net/net_loop.h"
#include "server/server.h"

namespace fake_clock {
uint64_t micros = 0;
uint64_t step = 0;
static uint64_t Read()
{
    // The step is added after the reading is taken: from 5000000 with a step of 1000, two readings
    // give 5000000 and 5001000.
    uint64_t now = micros;
    micros += step;
    return now;
}
static uint64_t Frequency() { return 1000000; }
}  // namespace fake_clock

namespace fake_driver {
std::vector<Server> servers;
int searches_sent = 0;
int searches_read = 0;
std::vector<double> send_times;
std::vector<std::string> connect_texts;
int accept_connects = 0;
int closes = 0;
int shutdowns = 0;
std::vector<int> listens;
int can_send = 0;
int get_message = 0;
int get_messages = 0;

static int Init() { return 7; }
static void Listen(int on) { listens.push_back(on); }
static void SearchHosts(int transmit)
{
    if (transmit) {
        searches_sent++;
        send_times.push_back(Sys_GetTime());
        return;
    }
    searches_read++;
    // Each server answers once per search.
    for (const Server& s : servers) {
        // The host cache itself tells who has answered: a server whose connect text is already
        // there is skipped, and a full cache takes no more.
        bool listed = false;
        for (int i = 0; i < host_cache_used; i++)
            listed |= s.connect_text == host_cache[i].connect_text;
        if (listed || host_cache_used == HOST_CACHE_SIZE)
            continue;
        HostCacheEntry* e = &host_cache[host_cache_used];
        NET_SetHostCacheName(host_cache_used, s.name.c_str());
        NET_CopyHostText(e->map, sizeof e->map, s.map.c_str());
        NET_CopyHostText(e->connect_text, sizeof e->connect_text, s.connect_text.c_str());
        e->users = s.users;
        e->max_users = s.max_users;
        // Relies on net_current_driver naming this driver's table entry while the search runs.
        e->driver = net_current_driver;
        host_cache_used++;
    }
}
static ksocket* Connect(const char* host)
{
    connect_texts.push_back(host);
    return accept_connects ? NET_AllocKSocket() : nullptr;
}
static ksocket* Accept() { return nullptr; }
static int GetMessage(ksocket*)
{
    get_messages++;
    return get_message;
}
static int Send(ksocket*, sizebuf*) { return 1; }
static int CanSend(ksocket*) { return can_send; }
static int CanSendUnreliable(ksocket*) { return 1; }
static void Close(ksocket*) { closes++; }
static void Shutdown() { shutdowns++; }

NetDriver Make()
{
    return {"Fake", 0, Init, Listen, SearchHosts, Connect, Accept, GetMessage, Send, Send,
            CanSend, CanSendUnreliable, Close, Shutdown, 0};
}

// Start with a fake driver calls this too, so answers scripted before Start are lost.
static void Reset()
{
    servers.clear();
    searches_sent = searches_read = 0;
    send_times.clear();
    connect_texts.clear();
    accept_connects = 0;
    closes = shutdowns = 0;
    listens.clear();
    can_send = 0;
    get_message = 0;
    get_messages = 0;
}
}  // namespace fake_driver

namespace {

// Read during static initialization, before SetUp replaces the pointers.
uint64_t (*const default_read_counter)() = sys_read_counter;
uint64_t (*const default_counter_frequency)() = sys_counter_frequency;

// The records as the program starts with them: a test registers them again on a new heap.
const NetDriver original_drivers[NET_DRIVER_COUNT] = {net_drivers[0], net_drivers[1]};
struct SavedCvar {
    CvarRecord* record;
    CvarRecord start;
};
// Copies whole records, list link and string pointer included, as they stand before a test
// registers them.
std::vector<SavedCvar> SaveCvars()
{
    std::vector<SavedCvar> saved;
    for (CvarRecord* r : {&net_messagetimeout, &hostname, &config_com_port, &config_com_irq,
                          &config_com_baud, &config_com_modem, &config_modem_dialtype,
                          &config_modem_clear, &config_modem_init, &config_modem_hangup,
                          &deathmatch, &coop, &developer})
        saved.push_back({r, *r});
    return saved;
}
const std::vector<SavedCvar> saved_cvars = SaveCvars();

}  // namespace

void Net::SetUp()
{
    sys_read_counter = fake_clock::Read;
    sys_counter_frequency = fake_clock::Frequency;
    fake_clock::micros = 5000000;
    fake_clock::step = 0;
    fake_driver::Reset();
}

void Net::TearDown()
{
    sys_read_counter = default_read_counter;
    sys_counter_frequency = default_counter_frequency;
    for (int i = 0; i < NET_DRIVER_COUNT; i++)
        net_drivers[i] = original_drivers[i];
}

void Net::Start(std::vector<std::string> arguments, bool with_fake_driver)
{
    // argv_ holds pointers into the strings of args_, so argument 0 goes in before they are
    // collected and args_ must not change afterwards.
    args_ = std::move(arguments);
    args_.insert(args_.begin(), "");
    argv_.clear();
    for (const std::string& a : args_)
        argv_.push_back(a.c_str());
    StartCommandSystem(argv_);
    Sys_PlatformInit();

    // On a new heap, text and links left by an earlier test must not survive, so the records are
    // restored before they are registered again.
    for (const SavedCvar& s : saved_cvars)
        *s.record = s.start;
    Cvar_RegisterVariable(&developer);
    Cvar_RegisterVariable(&deathmatch);
    Cvar_RegisterVariable(&coop);
    memset(&server_state, 0, sizeof server_state);
    Host_InitClientSlots();  // one slot, eight allocated; -dedicated and -listen change them

    net_poll_queue = nullptr;
    search_running = 0;
    search_silent = 0;
    search_local = 1;
    host_cache_used = 0;
    memset(host_cache, 0, sizeof host_cache);
    loop_client = nullptr;
    loop_server = nullptr;
    loop_connect_pending = 0;
    net_active_count = 0;
    net_messages_sent = net_messages_received = 0;
    net_unreliable_messages_sent = net_unreliable_messages_received = 0;
    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_drivers[i] = original_drivers[i];
        net_drivers[i].initialized = 0;
    }
    // Comes after the loop, which would put the original entry back, and before NET_Init, which
    // has to see the replacement.
    if (with_fake_driver) {
        fake_driver::Reset();
        net_drivers[1] = fake_driver::Make();
    }
    NET_Init();
}

// The null checks matter because two null pointers would compare equal.
void Net::ConnectLoopback()
{
    ASSERT_EQ(NET_ConnectToHost("local"), loop_client);
    ASSERT_NE(loop_client, nullptr);
    ASSERT_EQ(NET_AcceptConnection(), loop_server);
    ASSERT_NE(loop_server, nullptr);
}

void Net::UseRealClock()
{
    sys_read_counter = default_read_counter;
    sys_counter_frequency = default_counter_frequency;
}

void Net::UseFakeLan()
{
    kit::fake_lan::Reset();
    lan_.Install(0, kit::fake_lan::Driver());
}

TestMessage::TestMessage(int length, int seed)
{
    // The pattern repeats every 251 bytes, so byte 256 holds 5, not 0, and a block misplaced by a
    // power of two shows. The length must fit in data, and buf points into this object, so a copy
    // would still refer to the original's bytes.
    for (int i = 0; i < length; i++)
        data[i] = (uint8_t)((i + seed) % 251);
    buf = {0, 0, data, (int)sizeof data, length};
}

std::vector<uint8_t> Received()
{
    return std::vector<uint8_t>(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize);
}
