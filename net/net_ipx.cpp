// The IPX LAN driver. It runs only with -ipx and only on a kernel that still offers IPX
// sockets; elsewhere its start-up fails when it cannot open its control socket, and UDP
// carries the game alone. Its addressing and framing sit on the small socket layer of
// net_ipx.h, which tests replace.
#include "net/net_ipx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/common.h"
#include "core/console.h"
#include "core/sys.h"
#include "net/net.h"
#include "net/net_dgrm.h"
#include "net/net_udp.h"

// Carries datagrams over IPX for the layer above, which names its sockets by slot numbers and not
// by kernel descriptors. WIPX_Init frees the slot table, opens the control socket and prepares the
// broadcast address, so it has to come before any other open. Writes put the slot's counter before
// the packet and reads strip it, both through static buffers that the slots share. Addresses
// travel as 16-byte records and become kernel addresses only inside the System functions, which
// are reached through ipx_socket_layer.
char net_ipx_address[NET_ADDRESS_TEXT] = "";
int ipx_available = 0;
int wipx_accept_slot = -1;

namespace {

// A slot is free exactly when its socket is -1, so a zeroed slot reads as taken. The counter
// starts again at 0 with each open.
struct IpxSlot {
    int socket;        // -1 while the slot is free
    uint32_t counter;  // datagrams sent
};
IpxSlot slots[IPX_SLOTS];
int control_slot = -1;
uint8_t broadcast_address[16];

// Receive and send areas: the counter, then a datagram.
uint8_t receive_area[4 + DGRAM_MAX_PACKET];
uint8_t send_area[4 + NET_MAX_MESSAGE];

// The kernel's IPX socket address: family, socket number, network number (both in network
// order), node number, packet type.
struct KernelIpxAddress {
    uint16_t family;
    uint8_t socket_number[2];
    uint8_t network[4];
    uint8_t node[6];
    uint8_t type;
    uint8_t zero;
};
// The struct is handed to the kernel as it stands, so its layout must stay free of padding: 2 + 2
// + 4 + 6 + 1 + 1 = 16 bytes.
static_assert(sizeof(KernelIpxAddress) == 16);

// The record's own family byte is not consulted: the kernel gets AF_IPX, while records carry
// IPX_FAMILY. Numbers are copied bytewise because both sides hold them in network order.
KernelIpxAddress ToKernel(const uint8_t* record)
{
    KernelIpxAddress k = {};
    k.family = AF_IPX;
    memcpy(k.network, record + 2, 4);
    memcpy(k.node, record + 6, 6);
    memcpy(k.socket_number, record + 12, 2);
    return k;
}

void FromKernel(const KernelIpxAddress& k, uint8_t* record)
{
    memset(record, 0, 16);
    record[0] = IPX_FAMILY;
    memcpy(record + 2, k.network, 4);
    memcpy(record + 6, k.node, 6);
    memcpy(record + 12, k.socket_number, 2);
}

int SystemOpen()
{
    return socket(AF_IPX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

void SystemClose(int socket)
{
    close(socket);
}

int SystemSetNonBlocking(int socket)
{
    // The flag is added to those already set, so the others survive. Without it, a read with
    // nothing waiting would stall the caller.
    const int flags = fcntl(socket, F_GETFL);
    return flags == -1 ? -1 : fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

int SystemEnableBroadcast(int socket)
{
    const int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

int SystemBind(int socket, const uint8_t* address)
{
    const KernelIpxAddress k = ToKernel(address);
    return bind(socket, (const sockaddr*)&k, sizeof k);
}

int SystemReceiveFrom(int socket, uint8_t* buffer, int capacity, uint8_t* address)
{
    KernelIpxAddress k = {};
    socklen_t length = sizeof k;
    const ssize_t n = recvfrom(socket, buffer, (size_t)capacity, 0, (sockaddr*)&k, &length);
    if (n < 0)
        return -1;
    FromKernel(k, address);
    return (int)n;
}

int SystemSendTo(int socket, const uint8_t* buffer, int length, const uint8_t* address)
{
    const KernelIpxAddress k = ToKernel(address);
    const ssize_t n = sendto(socket, buffer, (size_t)length, 0, (const sockaddr*)&k, sizeof k);
    // A full send queue is not an error: it gives 0, so that callers can tell it from a failed
    // send.
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return (int)n;
}

int SystemLocalAddress(int socket, uint8_t* address)
{
    KernelIpxAddress k = {};
    socklen_t length = sizeof k;
    if (getsockname(socket, (sockaddr*)&k, &length) != 0)
        return -1;
    FromKernel(k, address);
    return 0;
}

int SystemBytesWaiting(int socket)
{
    int waiting = 0;
    return ioctl(socket, FIONREAD, &waiting) == 0 ? waiting : -1;
}

int SystemMachineName(char* name, int size)
{
    if (gethostname(name, (size_t)size) != 0)
        return -1;
    // gethostname may leave a truncated name without a terminator.
    name[size - 1] = 0;
    return 0;
}

int Taken(int slot)
{
    return slot >= 0 && slot < IPX_SLOTS && slots[slot].socket != -1;
}

// `count` bytes written as two hexadecimal characters each.
int ReadHexBytes(const char* text, uint8_t* out, int count)
{
    for (int i = 0; i < count; i++) {
        const int high = COM_HexDigit((unsigned char)text[2 * i]);
        // The second character is looked at only when the first is a digit, so a string ending
        // early is not read past its terminator. "3f" gives 3 << 4 | 15 = 63.
        const int low = high < 0 ? -1 : COM_HexDigit((unsigned char)text[2 * i + 1]);
        if (low < 0)
            return 0;
        out[i] = (uint8_t)(high << 4 | low);
    }
    return 1;
}

}  // namespace

// The entries are matched by position and must keep the order of the struct's fields.
const IpxSocketLayer ipx_system_sockets = {
    SystemOpen,         SystemClose,        SystemSetNonBlocking, SystemEnableBroadcast,
    SystemBind,         SystemReceiveFrom,  SystemSendTo,         SystemLocalAddress,
    SystemBytesWaiting, SystemMachineName,
};
IpxSocketLayer ipx_socket_layer = ipx_system_sockets;

int WIPX_Init()
{
    ipx_available = 0;
    net_ipx_address[0] = 0;
    if (!COM_FindArg("-ipx"))
        return -1;
    // The static table begins zeroed, which would read as all slots taken and make the first open
    // fail.
    for (IpxSlot& slot : slots)
        slot = {-1, 0};
    wipx_accept_slot = -1;

    char machine[256];
    if (ipx_socket_layer.MachineName(machine, sizeof machine) == 0)
        NET_NameServerAfterMachine(machine);

    control_slot = WIPX_OpenSocket(0);
    if (control_slot == -1) {
        Con_Message("WIPX_Init: Unable to open control socket\n");
        return -1;
    }

    memset(broadcast_address, 0, sizeof broadcast_address);
    broadcast_address[0] = IPX_FAMILY;
    // Node number all ones addresses every node; the network number stays 0, the local network.
    memset(broadcast_address + 6, 0xFF, 6);
    WIPX_SetPort(broadcast_address, net_port);

    uint8_t own[16];
    WIPX_SocketAddr(control_slot, own);
    NET_CopyHostText(net_ipx_address, NET_ADDRESS_TEXT, WIPX_AddrToText(own));
    // Only the socket number after the last colon is cut off; the colon between network and node
    // stays.
    char* port = COM_Strrchr(net_ipx_address, ':');
    if (port)
        *port = 0;

    Con_Message("Winsock IPX Initialized\n");
    ipx_available = 1;
    return control_slot;
}

void WIPX_Shutdown()
{
    // Both closes are harmless when nothing is open, since slot -1 is refused.
    WIPX_Listen(0);
    WIPX_CloseSocket(control_slot);
    control_slot = -1;
}

void WIPX_Listen(int on)
{
    if (on) {
        if (wipx_accept_slot != -1)
            return;
        wipx_accept_slot = WIPX_OpenSocket(net_port);
        if (wipx_accept_slot == -1)
            Sys_FatalError("WIPX_Listen: Unable to open accept socket\n");
        return;
    }
    if (wipx_accept_slot == -1)
        return;
    WIPX_CloseSocket(wipx_accept_slot);
    wipx_accept_slot = -1;
}

// Returns the lowest free slot, or -1 when the table is full or the socket can't be prepared; a
// failed bind is fatal instead. Port 0 leaves the choice of socket number to the kernel.
int WIPX_OpenSocket(int port)
{
    int slot = 0;
    while (slot < IPX_SLOTS && slots[slot].socket != -1)
        slot++;
    if (slot == IPX_SLOTS)
        return -1;
    const int s = ipx_socket_layer.Open();
    if (s == -1)
        return -1;
    if (ipx_socket_layer.SetNonBlocking(s) == -1 || ipx_socket_layer.EnableBroadcast(s) == -1) {
        ipx_socket_layer.Close(s);
        return -1;
    }
    uint8_t address[16] = {};
    address[0] = IPX_FAMILY;
    WIPX_SetPort(address, port);
    if (ipx_socket_layer.Bind(s, address) == -1)
        Sys_FatalError("Winsock IPX bind failed\n");
    // The slot is claimed only now, so the failures above leave it free.
    slots[slot] = {s, 0};
    return slot;
}

int WIPX_CloseSocket(int slot)
{
    if (!Taken(slot))
        return -1;
    ipx_socket_layer.Close(slots[slot].socket);
    slots[slot].socket = -1;
    return 0;
}

// Nothing to set up: each write names its destination.
int WIPX_Connect(int, uint8_t*)
{
    return 0;
}

int WIPX_PollAccept()
{
    if (wipx_accept_slot == -1)
        return -1;
    const int waiting = ipx_socket_layer.BytesWaiting(slots[wipx_accept_slot].socket);
    if (waiting == -1)
        Sys_FatalError("WIPX: ioctlsocket (FIONREAD) failed\n");
    return waiting > 0 ? wipx_accept_slot : -1;
}

int WIPX_Read(int slot, uint8_t* buffer, int capacity, uint8_t* address)
{
    if (!Taken(slot))
        return 0;
    const int n = ipx_socket_layer.ReceiveFrom(slots[slot].socket, receive_area, (int)sizeof receive_area, address);
    // Errors, nothing waiting and datagrams too short for the counter all read as 0. A datagram
    // holding the counter alone gives 0 too.
    if (n < 4)
        return 0;
    int length = n - 4;
    if (length > (int)sizeof receive_area - 4)
        length = (int)sizeof receive_area - 4;
    // What exceeds the caller's capacity is dropped, not kept for the next read.
    if (length > capacity)
        length = capacity > 0 ? capacity : 0;
    memcpy(buffer, receive_area + 4, (size_t)length);
    return length;
}

int WIPX_Write(int slot, const uint8_t* buffer, int length, const uint8_t* address)
{
    if (!Taken(slot) || length < 0 || length > NET_MAX_MESSAGE)
        return -1;
    // The counter advances even if the send then fails or would block.
    const uint32_t counter = slots[slot].counter++;
    // Lowest byte first: counter 258 goes out as 2, 1, 0, 0.
    for (int i = 0; i < 4; i++)
        send_area[i] = (uint8_t)(counter >> (8 * i));
    memcpy(send_area + 4, buffer, (size_t)length);
    // On success the result includes the 4 counter bytes, so it is not equal to `length`.
    return ipx_socket_layer.SendTo(slots[slot].socket, send_area, length + 4, address);
}

int WIPX_Broadcast(int slot, const uint8_t* buffer, int length)
{
    return WIPX_Write(slot, buffer, length, broadcast_address);
}

// The text lives in a static buffer and lasts until the next call; the longest is 8 + 1 + 12 + 1 +
// 5 = 27 characters.
const char* WIPX_AddrToText(const uint8_t* a)
{
    static char text[32];
    snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x:%u", a[2], a[3], a[4], a[5], a[6],
             a[7], a[8], a[9], a[10], a[11], (unsigned)WIPX_GetPort(a));
    return text;
}

int WIPX_TextToAddr(const char* text, uint8_t* address)
{
    memset(address, 0, 16);
    address[0] = IPX_FAMILY;
    // nnnnnnnn:nnnnnnnnnnnn:socket, the separators where they belong.
    const int length = COM_Strlen(text);
    if (length < 22 || text[8] != ':' || text[21] != ':')
        return -1;
    if (!ReadHexBytes(text, address + 2, 4) || !ReadHexBytes(text + 9, address + 6, 6))
        return -1;
    int port = 0;
    for (const char* c = text + 22; *c; c++) {
        if (*c < '0' || *c > '9')
            return -1;
        port = port * 10 + (*c - '0');
        // Checked after each digit, so a long run of digits can't overflow the int. An empty
        // number passes as port 0.
        if (port > 65535)
            return -1;
    }
    WIPX_SetPort(address, port);
    return 0;
}

// The length alone tells the form: 12 is a node, 21 is network:node, 22 to 27 a full address.
// Missing parts become network 0 and net_port.
int WIPX_NameToAddr(const char* name, uint8_t* address)
{
    const int length = COM_Strlen(name);
    char text[32];
    if (length == 12)
        snprintf(text, sizeof text, "00000000:%s:%d", name, net_port);
    else if (length == 21)
        snprintf(text, sizeof text, "%s:%d", name, net_port);
    else if (length >= 22 && length <= 27)
        NET_CopyHostText(text, sizeof text, name);
    else
        return -1;
    return WIPX_TextToAddr(text, address);
}

// The record stays all zero for a slot that isn't open, and the result is 0 even then.
int WIPX_SocketAddr(int slot, uint8_t* address)
{
    memset(address, 0, 16);
    if (Taken(slot))
        ipx_socket_layer.LocalAddress(slots[slot].socket, address);
    return 0;
}

int WIPX_AddrToName(const uint8_t* address, char* name)
{
    NET_CopyHostText(name, NET_ADDRESS_TEXT, WIPX_AddrToText(address));
    return 0;
}

// Returns 0 for the same address, 1 for the same host with another socket number, -1 for different
// hosts.
int WIPX_CompareAddr(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0] || a[1] != b[1])
        return -1;
    // Network number 0 is the network the machine is on: it matches any.
    static const uint8_t no_network[4] = {};
    if (memcmp(a + 2, no_network, 4) && memcmp(b + 2, no_network, 4) && memcmp(a + 2, b + 2, 4))
        return -1;
    if (memcmp(a + 6, b + 6, 6))
        return -1;
    return memcmp(a + 12, b + 12, 2) ? 1 : 0;
}

int WIPX_GetPort(const uint8_t* address)
{
    return address[12] << 8 | address[13];
}

// High byte first: port 26000 (0x6590) is stored as 0x65, 0x90.
int WIPX_SetPort(uint8_t* address, int port)
{
    address[12] = (uint8_t)(port >> 8);
    address[13] = (uint8_t)port;
    return 0;
}
