// Builtins that talk to the players: raw message writing into the four server buffers,
// prints, centre messages and console text for one client or all, light styles, static
// entities and sounds of the sign-on data, player colours, and the HUD picture messages.
#include "server/vm/builtins.h"

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/protocol.h"
#include "core/console.h"
#include "core/host.h"
#include "core/msg.h"
#include "render/render.h"
#include "server/server.h"

// ---------------------------------------------------------------------------------------
// Room in the buffers

bool PF_BufferTakes(sizebuf* buffer, size_t length)
{
    if (buffer->overflowed && buffer->allowoverflow)
        return false;  // emptied already: the client is dropped when its message is sent
    if (length <= (size_t)(buffer->maxsize - buffer->cursize))
        return true;
    if (buffer->allowoverflow) {
        buffer->overflowed = 1;
        buffer->cursize = 0;
    }
    return false;
}

bool PF_DatagramTakes(size_t length)
{
    sizebuf* datagram = &server_state.datagram;
    return datagram->cursize <= SV_DATAGRAM_ROOM_LIMIT && PF_BufferTakes(datagram, length);
}

// The length of a text on the wire, its terminator included.
static size_t PF_WireText(const char* text)
{
    return strlen(text) + 1;
}

// ---------------------------------------------------------------------------------------
// Clients

ClientSlot* PF_ClientOf(const Edict* ed)
{
    if (!ed || !server_edict_size || !server_session.clients)
        return nullptr;
    const int n = (int)(ED_Ref(ed) / server_edict_size);
    if (ED_Ref(ed) < 0 || n < 1 || n > server_session.maxclients)
        return nullptr;
    return &server_session.clients[n - 1];
}

namespace {

// Makes a client the current one for the length of a call.
struct CurrentClient {
    ClientSlot* const previous = host_client;
    explicit CurrentClient(ClientSlot* slot) { host_client = slot; }
    ~CurrentClient() { host_client = previous; }
    CurrentClient(const CurrentClient&) = delete;
    CurrentClient& operator=(const CurrentClient&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Raw writers

sizebuf* WriteDest()
{
    switch (PR_FloatToInt(PR_ParamFloat(0))) {
    case 0:
        return &server_state.datagram;
    case 1: {
        ClientSlot* slot = PF_ClientOf(ED_TryRef(pr_engine_globals->message_target));
        if (!slot)
            PR_ProgramError("WriteDest: not a client");
        return &slot->message;
    }
    case 2:
        return &server_state.reliable_broadcast;
    case 3:
        return &server_state.signon;
    default:
        PR_ProgramError("WriteDest: bad destination");
    }
}

// The destination of a raw writer with room for one value, or null when the value is lost.
// Raw values build a message piece by piece, so one that does not fit cannot drop its
// message whole. In the datagram, unreliable anyway, the frame's whole datagram is lost
// instead, and the rest of the frame's raw values with it; a client's message is emptied and
// the client dropped when it is sent (a slot never connected has no storage and takes
// nothing); in the reliable broadcast or the sign-on buffer every client would read the rest
// of the stream wrong, which ends the game.
static sizebuf* PF_RawDestination(const char* builtin, size_t length)
{
    sizebuf* buffer = WriteDest();
    if (buffer == &server_state.datagram) {
        if (buffer->overflowed)
            return nullptr;
        if (PF_BufferTakes(buffer, length))
            return buffer;
        SZ_Empty(buffer);
        buffer->overflowed = 1;
        return nullptr;
    }
    if (PF_BufferTakes(buffer, length))
        return buffer;
    if (buffer == &server_state.signon)
        PR_ProgramError("%s: the sign-on buffer is full", builtin);
    if (buffer == &server_state.reliable_broadcast)
        PR_ProgramError("%s: the reliable broadcast is full", builtin);
    return nullptr;
}

void PF_PutByte()
{
    if (sizebuf* buffer = PF_RawDestination("PF_PutByte", 1))
        MSG_PutByte(buffer, PR_FloatToInt(PR_ParamFloat(1)));
}

void PF_PutChar()
{
    if (sizebuf* buffer = PF_RawDestination("PF_PutChar", 1))
        MSG_PutChar(buffer, PR_FloatToInt(PR_ParamFloat(1)));
}

void PF_PutShort()
{
    if (sizebuf* buffer = PF_RawDestination("PF_PutShort", 2))
        MSG_PutShort(buffer, PR_FloatToInt(PR_ParamFloat(1)));
}

void PF_PutLong()
{
    if (sizebuf* buffer = PF_RawDestination("PF_PutLong", 4))
        MSG_PutLong(buffer, PR_FloatToInt(PR_ParamFloat(1)));
}

void PF_PutCoord()
{
    if (sizebuf* buffer = PF_RawDestination("PF_PutCoord", 2))
        MSG_PutCoord(buffer, PR_ParamFloat(1));
}

void PF_PutAngle()
{
    if (sizebuf* buffer = PF_RawDestination("PF_PutAngle", 1))
        MSG_PutAngle(buffer, PR_ParamFloat(1));
}

void PF_PutString()
{
    const char* text = PR_ParamString(1);
    if (sizebuf* buffer = PF_RawDestination("PF_PutString", PF_WireText(text)))
        MSG_PutString(buffer, text);
}

void PF_PutEntity()
{
    const int number = NUM_FOR_EDICT(PR_ParamEdict(1));
    if (sizebuf* buffer = PF_RawDestination("PF_PutEntity", 2))
        MSG_PutShort(buffer, number);
}

// ---------------------------------------------------------------------------------------
// Prints and commands

void PF_BroadcastPrint()
{
    Host_BroadcastPrint("%s", PR_JoinArgs(0));
}

void PF_ClientPrint()
{
    ClientSlot* slot = PF_ClientOf(PR_ParamEdict(0));
    const char* text = PR_JoinArgs(1);
    if (!slot) {
        Con_Message("tried to sprint to a non-client\n");
        return;
    }
    if (!slot->active)
        return;
    CurrentClient current(slot);
    Host_ClientPrint("%s", text);
}

void PF_DeveloperPrint()
{
    Con_DevMessage("%s", PR_JoinArgs(0));
}

void PF_CentreMessage()
{
    ClientSlot* slot = PF_ClientOf(PR_ParamEdict(0));
    const char* text = PR_JoinArgs(1);
    if (!slot) {
        Con_Message("tried to sprint to a non-client\n");
        return;
    }
    if (!SV_IsNetworked()) {
        SCR_CenterPrint(text);
        return;
    }
    if (!PF_BufferTakes(&slot->message, 1 + PF_WireText(text)))
        return;  // a slot never connected, or a message that overflowed
    MSG_PutByte(&slot->message, svc_centerprint);
    MSG_PutString(&slot->message, text);
}

// The client of a command builtin's first argument; a program error for any other entity.
static ClientSlot* PF_CommandClient()
{
    ClientSlot* slot = PF_ClientOf(PR_ParamEdict(0));
    if (!slot)
        PR_ProgramError("Parm 0 not a client");
    return slot;
}

void PF_ClientCommand()
{
    ClientSlot* slot = PF_CommandClient();
    const char* text = PR_ParamString(1);
    if (!slot->active)
        return;  // no connection to send it to
    CurrentClient current(slot);
    Host_ClientStuffText("%s", text);
}

void PF_ObsoleteClientPrint()
{
    CurrentClient current(PF_CommandClient());
    Host_ObsoleteWarning();
}

// ---------------------------------------------------------------------------------------
// Level data

// The server's light styles keep copies of their patterns: the text a program passes may be
// a temporary one that later builtins write over. A client keeps no more of a pattern than
// this either.
static char light_style_patterns[SV_MAX_LIGHTSTYLES][sizeof(ClientLightStyle::pattern)];

void PF_SetLightStyle()
{
    const int style = PR_FloatToInt(PR_ParamFloat(0));
    const char* pattern = PR_ParamString(1);
    if (style < 0 || style >= SV_MAX_LIGHTSTYLES) {
        Con_Message("PF_SetLightStyle: bad style %i\n", style);
        return;
    }
    char* kept = light_style_patterns[style];
    snprintf(kept, sizeof light_style_patterns[style], "%s", pattern);
    server_state.light_styles[style] = kept;
    if (server_state.load_state != 1)
        return;  // the clients get the styles with the sign-on data
    for (int i = 0; i < server_session.maxclients; i++) {
        ClientSlot* slot = &server_session.clients[i];
        if (!slot->active && !slot->spawned)
            continue;
        if (!SV_MessageTakes(&slot->message, 2 + (int)PF_WireText(kept)))
            continue;
        MSG_PutChar(&slot->message, svc_lightstyle);
        MSG_PutChar(&slot->message, style);
        MSG_PutString(&slot->message, kept);
    }
}

void PF_SendStaticEntity()
{
    Edict* ed = PR_ParamEdict(0);
    const int model = SV_ModelIndex(PR_GetString(ED_Vars(ed)->model_path));
    if (PF_BufferTakes(&server_state.signon, SvcFixedSize(svc_spawnstatic)))
        ED_PutStaticEntity(ed, svc_spawnstatic, model);
    else
        Con_Message("PF_SendStaticEntity: the sign-on buffer is full\n");
    ED_Release(ed);
}

void PF_StaticAmbientSound()
{
    float origin[3];
    PR_ParamVector(0, origin);
    const char* sample = PR_ParamString(1);
    if (!PF_BufferTakes(&server_state.signon, SvcFixedSize(svc_spawnstaticsound))) {
        Con_Message("PF_StaticAmbientSound: the sign-on buffer is full\n");
        return;
    }
    ED_SpawnAmbientSound(origin, sample, PR_ParamFloat(2), PR_ParamFloat(3));
}

void PF_SetClientColours()
{
    Edict* ed = PR_ParamEdict(0);
    ClientSlot* slot = PF_ClientOf(ed);
    if (!slot) {
        Con_Message("tried to setcolor a non-client\n");
        return;
    }
    const int colours = PR_FloatToInt(PR_ParamFloat(1));
    slot->colours = colours;
    ED_Vars(ed)->team_number = (float)((colours & 15) + 1);
    sizebuf* broadcast = &server_state.reliable_broadcast;
    if (!PF_BufferTakes(broadcast, SvcFixedSize(svc_updatecolors))) {
        Con_Message("PF_SetClientColours: the reliable broadcast is full\n");
        return;
    }
    MSG_PutByte(broadcast, svc_updatecolors);
    MSG_PutByte(broadcast, (int)(slot - server_session.clients));
    MSG_PutByte(broadcast, colours);
}

// ---------------------------------------------------------------------------------------
// HUD pictures

void HudAnchorBias(int* x, int* y, int anchor)
{
    constexpr uint32_t kCentre = 8000;
    if (anchor == 4 || anchor == 5 || anchor == 6)
        *x = (int)((uint32_t)*x + kCentre);
    if (anchor == 4 || anchor == 7 || anchor == 8)
        *y = (int)((uint32_t)*y + kCentre);
}

// Where a HUD picture message of this length goes: the server datagram (client_param -1) or
// the reliable message of the client in that argument. Null when it is not to be written: the
// datagram holds more than its guard allows (for the one-client messages too) or has no room
// for the whole message, or the client's message has overflowed.
static sizebuf* PF_HudDestination(int client_param, size_t length)
{
    if (server_state.datagram.cursize > SV_DATAGRAM_ROOM_LIMIT)
        return nullptr;
    if (client_param < 0)
        return PF_DatagramTakes(length) ? &server_state.datagram : nullptr;
    ClientSlot* slot = PF_ClientOf(ED_TryRef(PR_ParamInt(client_param)));
    if (!slot)
        PR_ProgramError("WriteDest: not a client");
    return PF_BufferTakes(&slot->message, length) ? &slot->message : nullptr;
}

// Tag, picture, x, y, anchor.
static void PF_ShowPictureMessage(int client_param)
{
    const char* tag = PR_ParamString(0);
    const char* picture = PR_ParamString(1);
    int x = PR_FloatToInt(PR_ParamFloat(2));
    int y = PR_FloatToInt(PR_ParamFloat(3));
    const int anchor = PR_FloatToInt(PR_ParamFloat(4));
    HudAnchorBias(&x, &y, anchor);
    sizebuf* message = PF_HudDestination(client_param, 2 + PF_WireText(tag) + PF_WireText(picture) + 4);
    if (!message)
        return;
    MSG_PutByte(message, svc_showlmp_anchored);
    MSG_PutByte(message, anchor);
    MSG_PutString(message, tag);
    MSG_PutString(message, picture);
    MSG_PutShort(message, x);
    MSG_PutShort(message, y);
}

// Tag.
static void PF_HidePictureMessage(int client_param)
{
    const char* tag = PR_ParamString(0);
    sizebuf* message = PF_HudDestination(client_param, 1 + PF_WireText(tag));
    if (!message)
        return;
    MSG_PutByte(message, svc_hidelmp);
    MSG_PutString(message, tag);
}

// Tag, x, y, anchor.
static void PF_MovePictureMessage(int client_param)
{
    const char* tag = PR_ParamString(0);
    int x = PR_FloatToInt(PR_ParamFloat(1));
    int y = PR_FloatToInt(PR_ParamFloat(2));
    const int anchor = PR_FloatToInt(PR_ParamFloat(3));
    HudAnchorBias(&x, &y, anchor);
    sizebuf* message = PF_HudDestination(client_param, 1 + PF_WireText(tag) + 5);
    if (!message)
        return;
    MSG_PutByte(message, svc_movelmp);
    MSG_PutString(message, tag);
    MSG_PutByte(message, anchor);
    MSG_PutShort(message, x);
    MSG_PutShort(message, y);
}

// Tag, picture.
static void PF_ReplacePictureMessage(int client_param)
{
    const char* tag = PR_ParamString(0);
    const char* picture = PR_ParamString(1);
    sizebuf* message = PF_HudDestination(client_param, 1 + PF_WireText(tag) + PF_WireText(picture));
    if (!message)
        return;
    MSG_PutByte(message, svc_updatelmp);
    MSG_PutString(message, tag);
    MSG_PutString(message, picture);
}

void PF_ShowPicture() { PF_ShowPictureMessage(-1); }
void PF_HidePicture() { PF_HidePictureMessage(-1); }
void PF_MovePicture() { PF_MovePictureMessage(-1); }
void PF_ReplacePicture() { PF_ReplacePictureMessage(-1); }
void PF_ShowPictureTo() { PF_ShowPictureMessage(5); }
void PF_HidePictureTo() { PF_HidePictureMessage(1); }
void PF_MovePictureTo() { PF_MovePictureMessage(4); }
void PF_ReplacePictureTo() { PF_ReplacePictureMessage(2); }
