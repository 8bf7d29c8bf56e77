// The connection interface: the pool of connection records, the driver table, the network
// clock, the poll queue, the server search and the network cvars and commands.
#include "net/net.h"

#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/sys.h"
#include "net/net_dgrm.h"
#include "net/net_loop.h"
#include "server/server.h"

// Routes connection traffic through a table of drivers: public calls pick a row, set
// net_current_driver and forward to that row's function. Connection records move between a free
// and an active list, both threaded through the pool that NET_Init allocates, and each remembers
// its driver. NET_Init has to run first, because the driver loops skip rows not marked
// initialized. A server search runs as timed entries in the poll queue, fills host_cache and
// supplies connect texts to NET_ConnectToHost. Row order matters: drivers are tried from the top,
// and NET_LOOPBACK_DRIVER is compared with the row index.
NetDriver net_drivers[NET_DRIVER_COUNT] = {
    {"Loopback", 0, Loop_Init, Loop_Listen, Loop_SearchHosts, Loop_Connect,
     Loop_AcceptConnection, Loop_GetMessage, Loop_SendMessage, Loop_SendUnreliable,
     Loop_CanSend, Loop_CanSendUnreliable, Loop_Close, Loop_Shutdown, 0},
    {"Datagram", 0, Datagram_Init, Datagram_Listen, Datagram_SearchHosts, Datagram_Connect,
     Datagram_AcceptConnection, Datagram_GetMessage, Datagram_SendReliable,
     Datagram_SendUnreliable, Datagram_CanSend, Datagram_CanSendUnreliable, Datagram_Close,
     Datagram_Shutdown, 0},
};
// Set before entering a driver. NET_AllocKSocket copies it into the new record, so a stale value
// would tie that record to the wrong driver.
int net_current_driver = 0;
int net_current_landriver = 0;

sizebuf NetReceiveBuffer = {};
HostCacheEntry host_cache[HOST_CACHE_SIZE] = {};
int host_cache_used = 0;

// Once NET_Init has run, a record is on one of these two lists, both linked through its next
// field.
ksocket* net_active_sockets = nullptr;
ksocket* net_free_sockets = nullptr;
int net_socket_count = 0;
// Kept sorted by due_time, earliest first, so NET_RunPollQueue need look only at the head.
NetPollEntry* net_poll_queue = nullptr;

int search_running = 0;
int search_silent = 0;
int search_local = 1;
double search_start_time = 0;
int search_printed = 0;

int net_messages_sent = 0;
int net_messages_received = 0;
int net_unreliable_messages_sent = 0;
int net_unreliable_messages_received = 0;

double net_clock = 0;
int net_listening = 0;
int net_port = 26000;
int net_default_port = 26000;
int net_active_count = 0;

CvarRecord net_messagetimeout = CVAR("net_messagetimeout", "300", 0, 0);
CvarRecord hostname = CVAR("hostname", "UNNAMED", 0, 0);
CvarRecord config_com_port = CVAR("_config_com_port", "0x3f8", 1, 0);
CvarRecord config_com_irq = CVAR("_config_com_irq", "4", 1, 0);
CvarRecord config_com_baud = CVAR("_config_com_baud", "57600", 1, 0);
CvarRecord config_com_modem = CVAR("_config_com_modem", "1", 1, 0);
CvarRecord config_modem_dialtype = CVAR("_config_modem_dialtype", "T", 1, 0);
CvarRecord config_modem_clear = CVAR("_config_modem_clear", "ATZ", 1, 0);
CvarRecord config_modem_init = CVAR("_config_modem_init", "", 1, 0);
CvarRecord config_modem_hangup = CVAR("_config_modem_hangup", "AT H", 1, 0);

static CvarRecord* const net_cvars[] = {
    &net_messagetimeout, &hostname,           &config_com_port,    &config_com_irq,
    &config_com_baud,    &config_com_modem,   &config_modem_dialtype, &config_modem_clear,
    &config_modem_init,  &config_modem_hangup,
};

// ---------------------------------------------------------------------------------------
// Found servers

void NET_CopyHostText(char* field, int size, const char* text)
{
    // size must be at least 1, since the terminator is always written. With size 16, at most 15
    // characters are copied and longer text is cut.
    int n = 0;
    for (; n < size - 1 && text[n]; n++)
        field[n] = text[n];
    field[n] = 0;
}

// Stores a name and alters it until it differs, ignoring case, from the other entries in use. If
// "Base" is listed, a second one becomes "Base0" and a third goes through "Base0" to "Base1". A
// last character above '8' gets a '0' appended, so "Base9" turns into "Base90"; a lower one is
// raised by one. A name that fills the field has its last character raised too, as there is no
// room to append.
void NET_SetHostCacheName(int index, const char* name)
{
    constexpr int room = (int)sizeof host_cache[0].name;
    char* own = host_cache[index].name;
    NET_CopyHostText(own, room, name);
    for (int i = 0; i < host_cache_used; i++) {
        if (i == index || COM_Strcasecmp(own, host_cache[i].name))
            continue;
        const int length = COM_Strlen(own);
        if (length == 0) {
            own[0] = '0';
            own[1] = 0;
        } else if (length < room - 1 && (unsigned char)own[length - 1] > '8') {
            own[length] = '0';
            own[length + 1] = 0;
        } else {
            own[length - 1]++;
        }
        i = -1;  // compare again from the first entry
    }
}

// ---------------------------------------------------------------------------------------
// Connection records

ksocket* NET_AllocKSocket()
{
    ksocket* sock = net_free_sockets;
    // Two limits apply: the pool can run dry, and net_active_count must be below maxclients.
    // Neither this function nor NET_FreeKSocket changes that count.
    if (!sock || net_active_count >= server_session.maxclients)
        return nullptr;
    net_free_sockets = sock->next;
    sock->next = net_active_sockets;
    net_active_sockets = sock;

    // Records are reused, so the state of a former connection is overwritten here; leftover
    // sequence numbers or lengths would be taken as those of the new one.
    sock->disconnected = 0;
    sock->connect_time = net_clock;
    sock->last_message_time = net_clock;
    NET_CopyHostText(sock->address_text, NET_ADDRESS_TEXT, "UNSET ADDRESS");
    sock->driver = net_current_driver;
    sock->lan_socket = -1;
    sock->peer = nullptr;
    sock->can_send = 1;
    sock->send_next = 0;
    sock->ack_sequence = 0;
    sock->send_sequence = 0;
    sock->unreliable_send_sequence = 0;
    sock->send_length = 0;
    sock->receive_sequence = 0;
    sock->unreliable_receive_sequence = 0;
    sock->receive_length = 0;
    sock->awaiting_peer = 0;
    return sock;
}

// Moves a record from the active to the free list without telling its driver; NET_CloseKSocket
// does both. A record that isn't active, such as one freed twice, ends the program instead of
// corrupting the lists.
void NET_FreeKSocket(ksocket* sock)
{
    ksocket** link = &net_active_sockets;
    while (*link && *link != sock)
        link = &(*link)->next;
    if (!*link)
        Sys_FatalError("NET_FreeKSocket: not active\n");
    *link = sock->next;
    sock->next = net_free_sockets;
    net_free_sockets = sock;
    sock->disconnected = 1;
}

// Null and already closed records are ignored. The driver's Close runs first, while the record
// still belongs to the connection. Callers must drop their pointer afterwards, because the record
// may be handed out again for another connection.
void NET_CloseKSocket(ksocket* sock)
{
    if (!sock || sock->disconnected)
        return;
    NET_UpdateTime();
    net_current_driver = sock->driver;
    net_drivers[sock->driver].Close(sock);
    NET_FreeKSocket(sock);
}

// ---------------------------------------------------------------------------------------
// Clock and poll queue

double NET_UpdateTime()
{
    net_clock = Sys_GetTime();
    return net_clock;
}

// Links the caller's entry into the queue without copying it, so the entry must stay alive until
// it runs and must not be queued again while waiting, which would break the chain. It goes ahead
// of entries due at the same moment.
void NET_SchedulePoll(NetPollEntry* entry, double seconds)
{
    entry->due_time = Sys_GetTime() + seconds;
    NetPollEntry** link = &net_poll_queue;
    while (*link && (*link)->due_time < entry->due_time)
        link = &(*link)->next;
    entry->next = *link;
    *link = entry;
}

void NET_RunPollQueue()
{
    NET_UpdateTime();
    while (net_poll_queue && net_poll_queue->due_time <= net_clock) {
        NetPollEntry* entry = net_poll_queue;
        // The entry is unlinked before its procedure runs, since the procedure may schedule the
        // same entry again.
        net_poll_queue = entry->next;
        entry->procedure(entry->argument);
    }
}

// ---------------------------------------------------------------------------------------
// Server search

static NetPollEntry search_send_poll;
static NetPollEntry search_print_poll;

static void NET_PrintSearchHeader()
{
    Con_Message("Server          Map             Users\n");
    Con_Message("--------------- --------------- -----\n");
    search_printed = 0;
}

static void NET_PrintNewSearchEntries()
{
    for (; search_printed < host_cache_used; search_printed++) {
        const HostCacheEntry* e = &host_cache[search_printed];
        if (e->max_users)
            Con_Message("%-15.15s %-15.15s %2u/%2u\n", e->name, e->map, (unsigned)e->users,
                        (unsigned)e->max_users);
        else
            Con_Message("%-15.15s %-15.15s\n", e->name, e->map);
    }
}

static void NET_PrintSearchEnd()
{
    if (host_cache_used)
        Con_Message("== end list ==\n\n");
    else
        Con_Message("No Kovra servers found.\n\n");
}

// Every initialised driver, the loopback only while the search includes it.
static void NET_SearchDrivers(int transmit)
{
    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_current_driver = i;
        if (i == NET_LOOPBACK_DRIVER && !search_local)
            continue;
        if (net_drivers[i].initialized)
            net_drivers[i].SearchHosts(transmit);
    }
}

// With the queue run regularly, a search transmits twice: at 0 s, when under 0.5 s has passed and
// the poll is queued again, and at about 0.75 s, when it isn't.
static void NET_SearchSendPoll(void*)
{
    NET_SearchDrivers(1);
    if (Sys_GetTime() - search_start_time < 0.5)
        NET_SchedulePoll(&search_send_poll, 0.75);
}

// Collects answers without transmitting and repeats every 0.1 s until 1.5 s have passed. The last
// run restores the default flags; clearing search_running is what ends the wait in
// NET_ConnectToHost.
static void NET_SearchPrintPoll(void*)
{
    NET_SearchDrivers(0);
    if (!search_silent)
        NET_PrintNewSearchEntries();
    if (Sys_GetTime() - search_start_time < 1.5) {
        NET_SchedulePoll(&search_print_poll, 0.1);
        return;
    }
    if (!search_silent)
        NET_PrintSearchEnd();
    search_running = 0;
    search_silent = 0;
    search_local = 1;
}

// Only queues the search; later NET_RunPollQueue calls do the work. Returning early while a search
// runs also keeps the two static poll entries from being queued twice.
void NET_Slist_f()
{
    if (search_running)
        return;
    if (!search_silent) {
        Con_Message("Looking for Kovra servers...\n");
        NET_PrintSearchHeader();
    }
    search_running = 1;
    search_start_time = Sys_GetTime();
    search_send_poll.procedure = NET_SearchSendPoll;
    search_print_poll.procedure = NET_SearchPrintPoll;
    NET_SchedulePoll(&search_send_poll, 0.0);
    NET_SchedulePoll(&search_print_poll, 0.1);
    host_cache_used = 0;
}

// ---------------------------------------------------------------------------------------
// Connections

static const HostCacheEntry* NET_FindHostByName(const char* name)
{
    for (int i = 0; i < host_cache_used; i++)
        if (!COM_Strcasecmp(name, host_cache[i].name))
            return &host_cache[i];
    return nullptr;
}

// Returns a record or null. "local" goes to the loopback driver alone, and a listed name is
// replaced by its connect text. Other text starts a silent search and, if still unlisted, goes to
// the drivers as typed. A null or empty host searches visibly and needs exactly one server found.
// The search holds up the caller for about 1.5 s.
ksocket* NET_ConnectToHost(const char* host)
{
    NET_UpdateTime();
    if (host && !*host)
        host = nullptr;

    // A connect text taken from the list is copied: the drivers may search again and
    // rewrite the list.
    char listed_text[sizeof host_cache[0].connect_text];
    const char* text = host;
    int loopback_only = 0;
    const HostCacheEntry* listed = nullptr;
    if (host && !COM_Strcasecmp(host, "local")) {
        loopback_only = 1;
    } else if (host && (listed = NET_FindHostByName(host))) {
        NET_CopyHostText(listed_text, sizeof listed_text, listed->connect_text);
        text = listed_text;
    } else {
        search_silent = host ? 1 : 0;
        NET_Slist_f();
        while (search_running)
            NET_RunPollQueue();
        if (!host) {
            if (host_cache_used != 1)
                return nullptr;
            NET_CopyHostText(listed_text, sizeof listed_text, host_cache[0].connect_text);
            text = listed_text;
            Con_Message("Connecting to...\n%s @ %s\n\n", host_cache[0].name, text);
        }
        // The search may have found the typed name, which the first lookup could not.
        if ((listed = NET_FindHostByName(text))) {
            NET_CopyHostText(listed_text, sizeof listed_text, listed->connect_text);
            text = listed_text;
        }
    }

    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_current_driver = i;
        if (!net_drivers[i].initialized)
            continue;
        if (loopback_only && i != NET_LOOPBACK_DRIVER)
            continue;
        ksocket* sock = net_drivers[i].Connect(text);
        if (sock)
            return sock;
    }

    // Without a host the search has already printed its results. With one it ran silently or not
    // at all, so the list is shown now.
    if (host) {
        Con_Message("\n");
        NET_PrintSearchHeader();
        NET_PrintNewSearchEntries();
        NET_PrintSearchEnd();
    }
    return nullptr;
}

// Returns at most one new connection, or null when no driver has one. The loopback driver is asked
// even when not listening, so a local client can still join.
ksocket* NET_AcceptConnection()
{
    NET_UpdateTime();
    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_current_driver = i;
        if (!net_listening && i != NET_LOOPBACK_DRIVER)
            continue;
        if (!net_drivers[i].initialized)
            continue;
        ksocket* sock = net_drivers[i].AcceptConnection();
        if (sock)
            return sock;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Messages

int NET_GetMessage(ksocket* sock)
{
    // The result is -1 for a null, closed or timed-out record, else the driver's own: 1 is counted
    // as a reliable message and 2 as an unreliable one.
    if (!sock)
        return -1;
    if (sock->disconnected) {
        Con_Message("NET_GetMessage: disconnected socket\n");
        return -1;
    }
    NET_UpdateTime();
    net_current_driver = sock->driver;
    const int result = net_drivers[sock->driver].GetMessage(sock);
    if (sock->driver != NET_LOOPBACK_DRIVER) {
        // With the default of 300, a record last heard at 100 s is closed once the clock passes
        // 400 s and a read finds nothing. Loopback records are exempt, as they have no network to
        // lose.
        if (result == 0 && net_clock - sock->last_message_time > net_messagetimeout.value) {
            NET_CloseKSocket(sock);
            return -1;
        }
        if (result == 1 || result == 2) {
            sock->last_message_time = net_clock;
            if (result == 1)
                net_messages_received++;
            else
                net_unreliable_messages_received++;
        }
    }
    return result;
}

// The checks both send operations share: -1 for a record that cannot send.
static int NET_CheckSendable(ksocket* sock)
{
    if (!sock)
        return 0;
    if (sock->disconnected) {
        Con_Message("NET_SendMessage: disconnected socket\n");
        return 0;
    }
    NET_UpdateTime();
    net_current_driver = sock->driver;
    return 1;
}

int NET_SendMessage(ksocket* sock, sizebuf* message)
{
    if (!NET_CheckSendable(sock))
        return -1;
    const int result = net_drivers[sock->driver].SendMessage(sock, message);
    if (result == 1 && sock->driver != NET_LOOPBACK_DRIVER)
        net_messages_sent++;
    return result;
}

int NET_SendUnreliable(ksocket* sock, sizebuf* message)
{
    if (!NET_CheckSendable(sock))
        return -1;
    const int result = net_drivers[sock->driver].SendUnreliable(sock, message);
    if (result == 1 && sock->driver != NET_LOOPBACK_DRIVER)
        net_unreliable_messages_sent++;
    return result;
}

int NET_CanSend(ksocket* sock)
{
    if (!sock || sock->disconnected)
        return 0;
    NET_UpdateTime();
    net_current_driver = sock->driver;
    return net_drivers[sock->driver].CanSend(sock);
}

// Sends one reliable message to the active clients and waits up to the given seconds for delivery.
// Loopback clients get it at once and aren't waited for. Returns 0 when the remote clients are
// done, or the number of slots worked on in the last round when time runs out.
int NET_SendToAll(sizebuf* message, double seconds)
{
    // Per slot: the send still to make, then the delivery still to see.
    constexpr int kMaxSlots = 16;
    int send_pending[kMaxSlots];
    int delivery_pending[kMaxSlots];
    int slots = server_session.maxclients;
    if (slots > kMaxSlots)
        slots = kMaxSlots;

    int count = 0;
    for (int i = 0; i < slots; i++) {
        send_pending[i] = delivery_pending[i] = 0;
        ClientSlot* client = &server_session.clients[i];
        if (!client->connection || !client->active)
            continue;
        if (client->connection->driver == NET_LOOPBACK_DRIVER) {
            NET_SendMessage(client->connection, message);
            continue;
        }
        send_pending[i] = delivery_pending[i] = 1;
        count++;
    }

    const double start = Sys_GetTime();
    // count is rebuilt each round from slots that had work at its start. For one remote client
    // that is ready, round 1 sends, round 2 sees NET_CanSend true again and clears the delivery
    // flag, and round 3 leaves count at 0.
    while (count) {
        count = 0;
        for (int i = 0; i < slots; i++) {
            ksocket* sock = server_session.clients[i].connection;
            if (send_pending[i]) {
                if (NET_CanSend(sock)) {
                    send_pending[i] = 0;
                    NET_SendMessage(sock, message);
                } else {
                    // Reading lets the driver take in what the client sent, which may make the
                    // record ready to send. A message read here isn't handed to the caller.
                    NET_GetMessage(sock);
                }
                count++;
            } else if (delivery_pending[i]) {
                if (NET_CanSend(sock))
                    delivery_pending[i] = 0;
                else
                    NET_GetMessage(sock);
                count++;
            }
        }
        if (Sys_GetTime() - start > seconds)
            break;
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Commands

void NET_Listen_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("\"listen\" is \"%u\"\n", (unsigned)net_listening);
        return;
    }
    net_listening = COM_Atoi(Cmd_Arg(1)) ? 1 : 0;
    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_current_driver = i;
        if (net_drivers[i].initialized)
            net_drivers[i].Listen(net_listening);
    }
}

// Clamps the number to 1 through maxclientslimit and matches listening and game mode to it. With a
// limit of 8, "maxplayers 20" gives 8, queues "listen 1" if not yet listening, and sets deathmatch
// to 1 unless coop is on. One player turns all three off.
void NET_MaxPlayers_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("\"maxplayers\" is \"%u\"\n", (unsigned)server_session.maxclients);
        return;
    }
    if (SV_IsActive()) {
        Con_Message("maxplayers can not be changed while a server is running.\n");
        return;
    }
    int n = COM_Atoi(Cmd_Arg(1));
    if (n < 1)
        n = 1;
    if (n > server_session.maxclientslimit) {
        n = server_session.maxclientslimit;
        Con_Message("\"maxplayers\" set to \"%u\"\n", (unsigned)n);
    }
    if (n == 1 && net_listening)
        Cbuf_AddText("listen 0\n");
    if (n > 1 && !net_listening)
        Cbuf_AddText("listen 1\n");
    server_session.maxclients = n;
    if (n == 1) {
        Cvar_Set("deathmatch", "0");
        Cvar_Set("coop", "0");
    } else if (Cvar_GetValue("coop") == 0) {
        Cvar_Set("deathmatch", "1");
    } else {
        Cvar_Set("deathmatch", "0");
    }
}

// A port number from the command line or the port command: 1 to 65534, else -1 after
// saying so.
static int NET_ReadPort(const char* text)
{
    const int port = COM_Atoi(text);
    if (port < 1 || port > 65534) {
        Con_Message("Bad value, must be between 1 and 65534\n");
        return -1;
    }
    return port;
}

void NET_Port_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("\"port\" is \"%u\"\n", (unsigned)net_port);
        return;
    }
    const int port = NET_ReadPort(Cmd_Arg(1));
    if (port < 0)
        return;
    net_default_port = port;
    net_port = port;
    if (net_listening) {
        // Reopen the accept sockets on the new port.
        Cbuf_AddText("listen 0\n");
        // Both commands are needed, in this order: WINS_Listen ignores a request to listen while
        // its accept socket is open.
        Cbuf_AddText("listen 1\n");
    }
}

// ---------------------------------------------------------------------------------------
// Start-up and shutdown

void NET_Init()
{
    net_default_port = 26000;
    static const char* const port_options[] = {"-port", "-udpport", "-ipxport"};
    for (const char* option : port_options) {
        const int p = COM_FindArg(option);
        if (!p)
            continue;
        // p is the option's own index, so p + 1 has to exist: with three arguments and -port at 1,
        // index 2 holds the number.
        if (p >= com_arg_count - 1)
            Sys_FatalError("NET_Init: you must specify a number after -port");
        const int port = NET_ReadPort(com_arg_list[p + 1]);
        if (port > 0)
            net_default_port = port;
        break;
    }
    net_port = net_default_port;

    // Port and listening state are settled before the drivers start, since WINS_Init and
    // WINS_Listen read net_port.
    const int dedicated = client_session.state == 0;
    net_listening = (COM_FindArg("-listen") || dedicated) ? 1 : 0;

    // The pool: one record per client slot, and one for the local client's end.
    net_socket_count = server_session.maxclientslimit + (dedicated ? 0 : 1);
    ksocket* pool = (ksocket*)Hunk_AllocName(net_socket_count * (int)sizeof(ksocket), "ksocket");
    net_active_sockets = nullptr;
    net_free_sockets = nullptr;
    // Counting down puts pool[0] at the head of the free list, so it is handed out first.
    for (int i = net_socket_count - 1; i >= 0; i--) {
        pool[i].disconnected = 1;
        pool[i].lan_socket = -1;
        pool[i].next = net_free_sockets;
        net_free_sockets = &pool[i];
    }
    SZ_AllocStorage(&NetReceiveBuffer, NET_MAX_MESSAGE);
    NetReceiveBuffer.allowoverflow = 0;
    NetReceiveBuffer.overflowed = 0;

    for (CvarRecord* var : net_cvars)
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("slist", NET_Slist_f);
    Cmd_AddCommand("listen", NET_Listen_f);
    Cmd_AddCommand("maxplayers", NET_MaxPlayers_f);
    Cmd_AddCommand("port", NET_Port_f);

    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_current_driver = i;
        NetDriver* driver = &net_drivers[i];
        const int control = driver->Init();
        // A driver that reports -1 stays uninitialized, and the later loops pass it by.
        if (control == -1)
            continue;
        driver->initialized = 1;
        driver->control_socket = control;
        if (net_listening)
            driver->Listen(1);
    }

    if (net_ipx_address[0])
        Con_DevMessage("IPX address %s\n", net_ipx_address);
    if (net_tcpip_address[0])
        Con_DevMessage("TCP/IP address %s\n", net_tcpip_address);
}

// Connections are closed before the drivers stop, because closing one calls its driver's Close.
void NET_Shutdown()
{
    NET_UpdateTime();
    for (ksocket* sock = net_active_sockets; sock;) {
        // The successor is read first, because closing relinks the record into the free list.
        ksocket* next = sock->next;
        NET_CloseKSocket(sock);
        sock = next;
    }
    for (int i = 0; i < NET_DRIVER_COUNT; i++) {
        net_current_driver = i;
        if (!net_drivers[i].initialized)
            continue;
        net_drivers[i].Shutdown();
        net_drivers[i].initialized = 0;
    }
}
