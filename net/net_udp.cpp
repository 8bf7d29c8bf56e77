// The UDP LAN driver on BSD sockets. Every socket is non-blocking and bound to the
// any-address, so that the server is reached on every interface and hears broadcasts; the
// machine's own address is looked up only to be shown in address texts.
#include "net/net_udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "net/net.h"

// Provides UDP sockets for network play: opening, reading, writing, broadcasting, and turning
// addresses into text and back. Addresses cross the interface as 16-byte records holding a
// sockaddr_in, with address and port in network byte order. WINS_Init opens the control socket,
// WINS_Listen opens and closes a separate accept socket on net_port, and the first WINS_Broadcast
// claims the one broadcast socket. my_address stays 0 until -ip or WINS_LookupLocalAddress sets
// it, and it completes partial numeric addresses.
static_assert(sizeof(sockaddr_in) == 16, "a UDP address fills the 16-byte LAN address record");

uint32_t my_address = 0;
char net_tcpip_address[NET_ADDRESS_TEXT] = "";
int tcpip_available = 0;
int wins_accept_socket = -1;
int wins_broadcast_socket = -1;  // -1 for none: descriptor 0 is a socket like any other

static int wins_control_socket = -1;
static sockaddr_in broadcast_address;

// Copied with memcpy because a byte record needn't be aligned for sockaddr_in.
static sockaddr_in WINS_Record(const uint8_t* address)
{
    sockaddr_in a;
    memcpy(&a, address, sizeof a);
    return a;
}

static void WINS_Store(uint8_t* address, const sockaddr_in& a)
{
    memcpy(address, &a, sizeof a);
}

static void WINS_AddressText(uint32_t network_order, char* out, int size)
{
    const uint32_t a = ntohl(network_order);
    snprintf(out, (size_t)size, "%d.%d.%d.%d", (int)(a >> 24), (int)((a >> 16) & 0xFF), (int)((a >> 8) & 0xFF),
             (int)(a & 0xFF));
}

void NET_NameServerAfterMachine(const char* machine)
{
    if (COM_Strcmp(hostname.string, "UNNAMED"))
        return;
    char name[256];
    NET_CopyHostText(name, sizeof name, machine);
    int numeric = 1;
    for (const char* c = name; *c; c++)
        numeric &= (*c >= '0' && *c <= '9') || *c == '.';
    if (!numeric) {
        int i = 0;
        while (i < 15 && name[i] && name[i] != '.')
            i++;
        name[i] = 0;
    }
    Cvar_Set("hostname", name);
}

// Returns the control socket, or -1 when UDP is turned off or can't start. net_port must be set by
// now, because the broadcast address takes its port from it.
int WINS_Init()
{
    tcpip_available = 0;
    net_tcpip_address[0] = 0;
    if (COM_FindArg("-noudp"))
        return -1;

    char machine[256];
    if (gethostname(machine, sizeof machine) != 0) {
        Con_DevMessage("Winsock TCP/IP Initialization failed.\n");
        return -1;
    }
    // gethostname may leave a cut name without a terminator.
    machine[sizeof machine - 1] = 0;
    NET_NameServerAfterMachine(machine);

    const int p = COM_FindArg("-ip");
    if (p) {
        if (p >= com_arg_count - 1)
            Sys_FatalError("NET_Init: you must specify an IP address after -ip");
        in_addr parsed;
        if (inet_pton(AF_INET, com_arg_list[p + 1], &parsed) != 1)
            Sys_FatalError("%s is not a valid IP address", com_arg_list[p + 1]);
        my_address = parsed.s_addr;
        NET_CopyHostText(net_tcpip_address, NET_ADDRESS_TEXT, com_arg_list[p + 1]);
    } else {
        my_address = 0;
        NET_CopyHostText(net_tcpip_address, NET_ADDRESS_TEXT, "INADDR_ANY");
    }

    wins_accept_socket = -1;
    wins_broadcast_socket = -1;
    wins_control_socket = WINS_OpenSocket(0);
    if (wins_control_socket == -1) {
        Con_Message("WINS_Init: Unable to open control socket\n");
        return -1;
    }

    memset(&broadcast_address, 0, sizeof broadcast_address);
    broadcast_address.sin_family = AF_INET;
    broadcast_address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    broadcast_address.sin_port = htons((uint16_t)net_port);

    Con_Message("Winsock TCP/IP Initialized\n");
    tcpip_available = 1;
    return wins_control_socket;
}

void WINS_Shutdown()
{
    WINS_Listen(0);
    WINS_CloseSocket(wins_control_socket);
    wins_control_socket = -1;
}

// Does nothing once my_address is known, from -ip or an earlier call. On failure it stays 0 and
// the next call tries again.
void WINS_LookupLocalAddress()
{
    if (my_address)
        return;
    char machine[256];
    if (gethostname(machine, sizeof machine) != 0)
        return;
    machine[sizeof machine - 1] = 0;
    addrinfo hints = {};
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(machine, nullptr, &hints, &found) != 0 || !found)
        return;
    my_address = ((const sockaddr_in*)found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    WINS_AddressText(my_address, net_tcpip_address, NET_ADDRESS_TEXT);
}

// Returns -1 if the socket can't be made or set up, but ends the program if the port can't be
// bound. Port 0 lets the system pick a free one.
int WINS_OpenSocket(int port)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s == -1)
        return -1;
    // Non-blocking mode makes reads return at once when nothing waits; otherwise WINS_Read and
    // WINS_PollAccept would stall the caller.
    const int flags = fcntl(s, F_GETFL);
    if (flags == -1 || fcntl(s, F_SETFL, flags | O_NONBLOCK) == -1) {
        close(s);
        return -1;
    }
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    if (bind(s, (const sockaddr*)&a, sizeof a) != 0) {
        uint8_t record[16];
        WINS_Store(record, a);
        Sys_FatalError("Unable to bind to %s", WINS_AddrToText(record));
    }
    return s;
}

int WINS_CloseSocket(int socket)
{
    if (socket < 0)
        return -1;
    // The system may give this number to a later socket, which WINS_Broadcast would then take as
    // already enabled.
    if (socket == wins_broadcast_socket)
        wins_broadcast_socket = -1;
    return close(socket);
}

// A request for the current state does nothing, so a new net_port takes effect only after
// listening is turned off and on.
void WINS_Listen(int on)
{
    if (on) {
        if (wins_accept_socket != -1)
            return;
        WINS_LookupLocalAddress();
        wins_accept_socket = WINS_OpenSocket(net_port);
        if (wins_accept_socket == -1)
            Sys_FatalError("WINS_Listen: Unable to open accept socket\n");
        return;
    }
    if (wins_accept_socket == -1)
        return;
    WINS_CloseSocket(wins_accept_socket);
    wins_accept_socket = -1;
}

int WINS_Connect(int, uint8_t*)
{
    return 0;
}

int WINS_PollAccept()
{
    if (wins_accept_socket == -1)
        return -1;
    // An empty datagram waits as well as any other: the read that follows takes it away,
    // where leaving it would block every request behind it.
    uint8_t peek[1];
    // MSG_PEEK leaves the datagram queued, so one byte of room is enough to see that it is there.
    if (recv(wins_accept_socket, peek, sizeof peek, MSG_PEEK) >= 0)
        return wins_accept_socket;
    return -1;
}

// Errors that only mean nothing is there now.
static int WINS_Transient(int error)
{
    // ECONNREFUSED on UDP reports that an earlier datagram was refused, not that this socket has
    // failed.
    return error == EAGAIN || error == EWOULDBLOCK || error == ECONNREFUSED || error == EINTR;
}

// Returns the byte count, 0 when nothing waits or the datagram is empty, and -1 on other errors.
// address is written only when a datagram was taken, and a datagram longer than capacity loses its
// tail.
int WINS_Read(int socket, uint8_t* buffer, int capacity, uint8_t* address)
{
    sockaddr_in from = {};
    socklen_t from_length = sizeof from;
    const ssize_t n = recvfrom(socket, buffer, (size_t)(capacity > 0 ? capacity : 0), 0, (sockaddr*)&from, &from_length);
    if (n < 0)
        return WINS_Transient(errno) ? 0 : -1;
    WINS_Store(address, from);
    return (int)n;
}

// After a transient error the result is 0 and the datagram isn't kept for a later try.
int WINS_Write(int socket, const uint8_t* buffer, int length, const uint8_t* address)
{
    const sockaddr_in to = WINS_Record(address);
    const ssize_t n = sendto(socket, buffer, (size_t)(length > 0 ? length : 0), 0, (const sockaddr*)&to, sizeof to);
    if (n < 0)
        return WINS_Transient(errno) ? 0 : -1;
    return (int)n;
}

int WINS_EnableBroadcast(int socket)
{
    const int on = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return -1;
    wins_broadcast_socket = socket;
    return 0;
}

// The first socket to broadcast is given permission and remembered, so later calls go straight to
// the write. Another socket may broadcast only after WINS_CloseSocket has released the first;
// trying sooner ends the program.
int WINS_Broadcast(int socket, const uint8_t* buffer, int length)
{
    if (socket != wins_broadcast_socket) {
        if (wins_broadcast_socket != -1)
            Sys_FatalError("Attempted to use multiple broadcasts sockets\n");
        WINS_LookupLocalAddress();
        if (WINS_EnableBroadcast(socket) == -1) {
            Con_Message("Unable to make socket broadcast capable\n");
            return -1;
        }
    }
    uint8_t to[16];
    WINS_Store(to, broadcast_address);
    return WINS_Write(socket, buffer, length, to);
}

const char* WINS_AddrToText(const uint8_t* address)
{
    static char text[32];
    const sockaddr_in a = WINS_Record(address);
    const uint32_t h = ntohl(a.sin_addr.s_addr);
    snprintf(text, sizeof text, "%d.%d.%d.%d:%d", (int)(h >> 24), (int)((h >> 16) & 0xFF), (int)((h >> 8) & 0xFF),
             (int)(h & 0xFF), (int)ntohs(a.sin_port));
    return text;
}

// A decimal number of 1 to `digits` digits at *text, at most `limit`; advances past it.
static int WINS_ReadNumber(const char** text, int digits, int limit, int* value)
{
    int n = 0, count = 0;
    while (**text >= '0' && **text <= '9') {
        if (++count > digits)
            return 0;
        n = n * 10 + (*(*text)++ - '0');
    }
    if (count == 0 || n > limit)
        return 0;
    *value = n;
    return 1;
}

int WINS_TextToAddr(const char* text, uint8_t* address)
{
    int part[4], port;
    const char* c = text;
    for (int i = 0; i < 4; i++) {
        if (!WINS_ReadNumber(&c, 3, 255, &part[i]) || *c++ != (i < 3 ? '.' : ':'))
            return -1;
    }
    if (!WINS_ReadNumber(&c, 5, 65535, &port) || *c)
        return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl((uint32_t)(part[0] << 24 | part[1] << 16 | part[2] << 8 | part[3]));
    a.sin_port = htons((uint16_t)port);
    WINS_Store(address, a);
    return 0;
}

int WINS_SocketAddr(int socket, uint8_t* address)
{
    sockaddr_in a = {};
    socklen_t length = sizeof a;
    getsockname(socket, (sockaddr*)&a, &length);
    a.sin_family = AF_INET;
    if (a.sin_addr.s_addr == 0 || a.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
        a.sin_addr.s_addr = my_address;
    WINS_Store(address, a);
    return 0;
}

int WINS_AddrToName(const uint8_t* address, char* name)
{
    const sockaddr_in a = WINS_Record(address);
    char found[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail when the address has no name, and the numeric text with
    // its port is used instead.
    if (getnameinfo((const sockaddr*)&a, sizeof a, found, sizeof found, nullptr, 0, NI_NAMEREQD) == 0)
        NET_CopyHostText(name, NET_ADDRESS_TEXT, found);
    else
        NET_CopyHostText(name, NET_ADDRESS_TEXT, WINS_AddrToText(address));
    return 0;
}

// A numeric address that may leave out its leading parts: "5", ".1.7:27000", "10.0.0.1".
// The parts given replace the low bytes of the machine's own address; the port is the one
// after a colon, else the port in use.
static int WINS_ReadNumericAddress(const char* text, uint8_t* address)
{
    if (COM_Strlen(text) > 255)
        return -1;
    const char* c = text;
    if (*c == '.')
        c++;
    uint32_t low = 0, mask = 0;
    int parts = 0;
    for (;;) {
        int value;
        if (parts == 4 || !WINS_ReadNumber(&c, 3, 255, &value))
            return -1;
        low = low << 8 | (uint32_t)value;
        mask = mask << 8 | 0xFF;
        parts++;
        if (*c != '.')
            break;
        c++;
    }
    int port = net_port;
    if (*c == ':') {
        c++;
        if (!WINS_ReadNumber(&c, 5, 65535, &port))
            return -1;
    }
    if (*c)
        return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = (my_address & htonl(~mask)) | htonl(low);
    a.sin_port = htons((uint16_t)port);
    WINS_Store(address, a);
    return 0;
}

// Text starting with a digit or a dot is never sent to the resolver. A resolved name gets
// net_port, since the lookup supplies no port.
int WINS_NameToAddr(const char* name, uint8_t* address)
{
    // A leading dot starts a numeric address too: no host name begins with one.
    if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.')
        return WINS_ReadNumericAddress(name, address);
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return -1;
    sockaddr_in a = *(const sockaddr_in*)found->ai_addr;
    freeaddrinfo(found);
    a.sin_port = htons((uint16_t)net_port);
    WINS_Store(address, a);
    return 0;
}

// 0 means the same address and port, 1 the same address with another port, and -1 a different
// address or family, so the result isn't a plain yes or no.
int WINS_CompareAddr(const uint8_t* a, const uint8_t* b)
{
    const sockaddr_in x = WINS_Record(a), y = WINS_Record(b);
    if (x.sin_family != y.sin_family || x.sin_addr.s_addr != y.sin_addr.s_addr)
        return -1;
    return x.sin_port == y.sin_port ? 0 : 1;
}

int WINS_GetPort(const uint8_t* address)
{
    return ntohs(WINS_Record(address).sin_port);
}

int WINS_SetPort(uint8_t* address, int port)
{
    sockaddr_in a = WINS_Record(address);
    a.sin_port = htons((uint16_t)port);
    WINS_Store(address, a);
    return 0;
}
