// The output side of the server step: the broadcast sounds and particles that game logic and
// physics add during the frame, the frag announcements and the reliable broadcast, every
// client's frame datagram, the keep-alive of clients still signing on, the reliable sends
// with their drop rules, and the fat visibility row that decides what a client may see.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/msg.h"
#include "models/brush.h"
#include "models/model.h"
#include "net/net.h"
#include "server/server.h"
#include "server/vm/vm.h"

void SV_ResetDatagram()
{
    SZ_Empty(&server_state.datagram);
}

// Whether a writer of the server datagram still adds its message.
static bool SV_DatagramHasRoom()
{
    return server_state.datagram.cursize <= SV_DATAGRAM_ROOM_LIMIT;
}

// ---------------------------------------------------------------------------------------
// Particles

// A direction component on the wire: x 16 toward zero, held to a char.
static int SV_ParticleDirection(float component)
{
    const float v = component * 16;
    if (!(v == v))
        return 0;
    if (v <= -128)
        return -128;
    if (v >= 127)
        return 127;
    return (int)v;
}

void SV_SendParticle(const float* origin, const float* direction, int colour, int count)
{
    if (!SV_DatagramHasRoom())
        return;
    sizebuf* datagram = &server_state.datagram;
    MSG_PutByte(datagram, svc_particle);
    for (int i = 0; i < 3; i++)
        MSG_PutCoord(datagram, origin[i]);
    for (int i = 0; i < 3; i++)
        MSG_PutChar(datagram, SV_ParticleDirection(direction[i]));
    MSG_PutByte(datagram, count);
    MSG_PutByte(datagram, colour);
}

// ---------------------------------------------------------------------------------------
// Sounds

int SV_ScaledByte(float value, float scale)
{
    const float v = value * scale;
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return (int)v;
}

// The position a sound of the entity comes from: the centre of its box.
static void SV_PutSoundOrigin(sizebuf* message, Edict* entity)
{
    const EntityFields* v = ED_Vars(entity);
    for (int i = 0; i < 3; i++)
        MSG_PutCoord(message, v->position[i] + (v->box_min[i] + v->box_max[i]) * 0.5f);
}

// The sound list position of the sample, 0 with the console message when it is missing.
static int SV_PrecachedSound(const char* sample)
{
    const int index = sample ? SV_SoundIndex(sample) : 0;
    if (!index)
        Con_Message("SV_StartSound: %s not precacheed\n", sample ? sample : "");
    return index;
}

// Whether every active slot reads the compact sound.
static bool SV_AllSlotsUpgraded()
{
    for (int i = 0; i < server_session.maxclients; i++) {
        const ClientSlot* slot = &server_session.clients[i];
        if (slot->active && slot->protocol_level < PROTOCOL_UPGRADED)
            return false;
    }
    return true;
}

void SV_StartSound(Edict* entity, int channel, const char* sample, int volume, float attenuation)
{
    // Game logic hands these over unchecked; a bad one loses the sound, not the server.
    if (volume < 0 || volume > 255) {
        Con_Message("SV_StartSound: volume = %i\n", volume);
        return;
    }
    if (!(attenuation >= 0 && attenuation <= SOUND_MAX_ATTENUATION)) {
        Con_Message("SV_StartSound: attenuation = %f\n", attenuation);
        return;
    }
    if (channel < 0 || channel >= SOUND_CHANNELS) {
        Con_Message("SV_StartSound: channel = %i\n", channel);
        return;
    }
    if (!SV_DatagramHasRoom())
        return;

    if (volume == SOUND_DEFAULT_VOLUME && attenuation == SOUND_DEFAULT_ATTENUATION && channel == 0 &&
        SV_AllSlotsUpgraded()) {
        SV_StartSoundCompact(entity, sample);
        return;
    }

    const int index = SV_PrecachedSound(sample);
    if (!index)
        return;

    int mask = 0;
    if (volume != SOUND_DEFAULT_VOLUME)
        mask |= SOUND_HAS_VOLUME;
    if (attenuation != SOUND_DEFAULT_ATTENUATION)
        mask |= SOUND_HAS_ATTENUATION;

    sizebuf* datagram = &server_state.datagram;
    MSG_PutByte(datagram, svc_sound);
    MSG_PutByte(datagram, mask);
    if (mask & SOUND_HAS_VOLUME)
        MSG_PutByte(datagram, volume);
    if (mask & SOUND_HAS_ATTENUATION)
        MSG_PutByte(datagram, SV_ScaledByte(attenuation, SOUND_ATTENUATION_SCALE));
    MSG_PutShort(datagram, NUM_FOR_EDICT(entity) * SOUND_CHANNELS + channel);
    MSG_PutByte(datagram, index);
    SV_PutSoundOrigin(datagram, entity);
}

void SV_StartSoundCompact(Edict* entity, const char* sample)
{
    const int index = SV_PrecachedSound(sample);
    if (!index)
        return;
    sizebuf* datagram = &server_state.datagram;
    MSG_PutByte(datagram, svc_sound_compact);
    MSG_PutByte(datagram, index);
    SV_PutSoundOrigin(datagram, entity);
}

// ---------------------------------------------------------------------------------------
// The end of the server step

void SV_BroadcastReliable()
{
    const int slots = server_session.maxclients;
    for (int i = 0; i < slots; i++) {
        ClientSlot* slot = &server_session.clients[i];
        if (!slot->edict)
            continue;
        const int frags = PR_FloatToInt(ED_Vars(slot->edict)->score_count);
        if (slot->previous_frags == frags)
            continue;
        for (int j = 0; j < slots; j++) {
            ClientSlot* to = &server_session.clients[j];
            if (!to->active || !SV_MessageTakes(&to->message, SvcFixedSize(svc_updatefrags)))
                continue;
            MSG_PutByte(&to->message, svc_updatefrags);
            MSG_PutByte(&to->message, i);
            MSG_PutShort(&to->message, frags);
        }
        slot->previous_frags = frags;
    }

    sizebuf* broadcast = &server_state.reliable_broadcast;
    for (int i = 0; i < slots; i++) {
        ClientSlot* to = &server_session.clients[i];
        if (to->active && broadcast->cursize && SV_MessageTakes(&to->message, broadcast->cursize))
            SZ_Append(&to->message, broadcast->data, broadcast->cursize);
    }
    SZ_Empty(broadcast);
}

void SV_SendKeepalive(ClientSlot* slot)
{
    uint8_t data[4];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    MSG_PutByte(&message, svc_nop);
    ClientSlot* const previous = host_client;
    host_client = slot;
    if (NET_SendUnreliable(slot->connection, &message) == -1)
        Host_DropClient(1);
    host_client = previous;
    slot->last_message_time = host_real_clock;
}

int SV_SendClientFrame(ClientSlot* slot)
{
    uint8_t data[SV_DATAGRAM_SIZE];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};

    if (SV_IsNetworked()) {
        MSG_PutByte(&message, svc_time);
        MSG_PutFloat(&message, (float)server_state.time);
    } else {
        cl.message_times[1] = cl.message_times[0];
        cl.message_times[0] = server_state.time;
    }

    SV_WriteClientState(slot->edict, &message);
    SV_WriteEntities(slot->edict, &message);

    const sizebuf* datagram = &server_state.datagram;
    if (message.cursize + datagram->cursize < SV_DATAGRAM_SIZE)
        SZ_Append(&message, datagram->data, datagram->cursize);

    if (NET_SendUnreliable(slot->connection, &message) == -1) {
        ClientSlot* const previous = host_client;
        host_client = slot;
        Host_DropClient(1);
        host_client = previous;
        return 0;
    }
    return 1;
}

void SV_SendAllClients()
{
    sv_send_step++;
    SV_BroadcastReliable();

    ClientSlot* const previous = host_client;
    for (int i = 0; i < server_session.maxclients; i++) {
        host_client = &server_session.clients[i];
        ClientSlot* slot = host_client;
        if (!slot->active)
            continue;

        if (slot->spawned) {
            if (!SV_SendClientFrame(slot))
                continue;
        } else if (!slot->signon_pending) {
            if (host_real_clock - slot->last_message_time > SV_KEEPALIVE_INTERVAL)
                SV_SendKeepalive(slot);
            continue;
        }

        if (slot->message.overflowed) {
            Con_Message("Client %s overflowed\n", slot->name);
            Host_DropClient(1);
            slot->message.overflowed = 0;
            continue;
        }
        if (!slot->message.cursize)
            continue;
        if (!NET_CanSend(slot->connection))
            continue;
        // One reliable message a step; a sign-on stage stays pending until its last piece.
        if (SV_SendReliablePiece(slot) == -1) {
            Host_DropClient(1);
            SZ_Empty(&slot->message);
        }
        slot->last_message_time = host_real_clock;
        if (!slot->message.cursize)
            slot->signon_pending = 0;
    }
    host_client = previous;

    SV_EntityFrameUpkeep();
}

// ---------------------------------------------------------------------------------------
// The fat visibility row

static uint8_t sv_vis_row[SV_VIS_ROW_SIZE];
int sv_vis_row_length = 0;

// ORs in the rows of every leaf within 8 units of the point, below the item.
static void SV_MergeLeafVisibility(const float* point, BrushTreeItem* item)
{
    Model* world = server_state.world_model;
    for (;;) {
        if (item->contents < 0) {
            if (item->contents != LEAF_SOLID) {
                const uint8_t* row = Mod_LeafVisibility(static_cast<BrushLeaf*>(item), world);
                for (int i = 0; i < sv_vis_row_length; i++)
                    sv_vis_row[i] |= row[i];
            }
            return;
        }
        BrushNode* node = static_cast<BrushNode*>(item);
        const BrushPlane* plane = node->plane;
        const float d = (plane->type < 3 ? point[plane->type]
                                         : point[0] * plane->normal[0] + point[1] * plane->normal[1] +
                                               point[2] * plane->normal[2]) -
                        plane->dist;
        if (d > 8) {
            item = node->children[0];
        } else if (d < -8) {
            item = node->children[1];
        } else {
            SV_MergeLeafVisibility(point, node->children[0]);
            item = node->children[1];
        }
    }
}

uint8_t* SV_ViewVisibility(const float* point)
{
    Model* world = server_state.world_model;
    // A row is one bit per leaf; a map with more leaves than the row holds sees the rest of
    // them nowhere.
    int length = world ? (world->numleafs + 31) / 8 : 0;
    if (length > SV_VIS_ROW_SIZE)
        length = SV_VIS_ROW_SIZE;
    if (length < 0)
        length = 0;
    sv_vis_row_length = length;
    memset(sv_vis_row, 0, (size_t)length);
    if (world && world->nodes)
        SV_MergeLeafVisibility(point, world->nodes);
    return sv_vis_row;
}

int SV_EntityLeafVisible(const Edict* ed, const uint8_t* row)
{
    for (int i = 0; i < ed->leaf_count; i++) {
        const int leaf = ed->leaf_numbers[i];
        if ((leaf >> 3) < sv_vis_row_length && (row[leaf >> 3] & (1 << (leaf & 7))))
            return 1;
    }
    return 0;
}
