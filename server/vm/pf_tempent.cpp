// Builtins of short-lived effects: temporary entities of any type or of one type each and the
// static-effect emitter, all written whole into the server datagram, and the particle burst
// and coloured line that play in the local client.
#include "server/vm/builtins.h"

#include "client/protocol.h"
#include "core/console.h"
#include "core/host.h"
#include "core/msg.h"
#include "particles/particles.h"
#include "server/server.h"

namespace {

// What a temporary-entity builtin reads from its arguments for the payload, one letter per
// argument from the first it reads: p a point, b a byte, s a short, e an entity (its edict
// number as a short).
struct TempEntityArgs {
    int type;
    const char* args;
};

// The types the any-type sender writes; the point of its second argument comes first.
constexpr TempEntityArgs kSendableTypes[] = {
    {0, "p"},  {1, "p"},  {2, "p"},  {3, "p"},  {4, "p"},  {7, "p"},        {8, "p"},
    {10, "p"}, {11, "p"}, {12, "pbb"}, {14, "pps"}, {15, "pps"}, {16, "p"}, {17, "ppp"},
    {19, "p"}, {20, "p"}, {21, "p"}, {22, "p"}, {46, "ppp"}, {50, "p"}, {51, "p"}, {52, "pppbb"},
};

constexpr int kTypeExplosion2 = 12;
constexpr int kTypeEmitter = 49;

int ArgBytes(char kind)
{
    return kind == 'p' ? 6 : kind == 'b' ? 1 : 2;
}

}  // namespace

// Writes svc_temp_entity, the type and the payload read from the arguments from first_param
// on, whole into the server datagram, or nothing when the datagram cannot take all of it.
static void PF_WriteTempEntity(int type, const char* args, int first_param)
{
    int length = 2;
    for (const char* a = args; *a; a++)
        length += ArgBytes(*a);
    if (!PF_DatagramTakes((size_t)length))
        return;
    sizebuf* datagram = &server_state.datagram;
    MSG_PutByte(datagram, svc_temp_entity);
    MSG_PutByte(datagram, type);
    int param = first_param;
    for (const char* a = args; *a; a++, param++) {
        switch (*a) {
        case 'p': {
            float point[3];
            PR_ParamVector(param, point);
            for (int i = 0; i < 3; i++)
                MSG_PutCoord(datagram, point[i]);
            break;
        }
        case 'b':
            MSG_PutByte(datagram, PR_FloatToInt(PR_ParamFloat(param)));
            break;
        case 's':
            MSG_PutShort(datagram, PR_FloatToInt(PR_ParamFloat(param)));
            break;
        case 'e':
            MSG_PutShort(datagram, NUM_FOR_EDICT(PR_ParamEdict(param)));
            break;
        }
    }
}

void PF_SendTempEntity()
{
    const int type = PR_FloatToInt(PR_ParamFloat(0));
    // The beam types (5, 6, 9, 13, 47, and 48 with its model) carry an owner entity that
    // these arguments do not hold: they are left to the beam senders.
    for (const TempEntityArgs& t : kSendableTypes) {
        if (t.type == type) {
            PF_WriteTempEntity(type, t.args, 1);
            return;
        }
    }
    Con_Message("Unimplemented Builtin handling\n");
}

void PF_SendEmitterEffect()
{
    // Version, two points and five bytes; the third argument is not read.
    if (!PF_DatagramTakes(2 + 1 + 12 + 5))
        return;
    sizebuf* datagram = &server_state.datagram;
    MSG_PutByte(datagram, svc_temp_entity);
    MSG_PutByte(datagram, kTypeEmitter);
    MSG_PutByte(datagram, TEMP_ENTITY_EMITTER_VERSION);
    for (int param = 0; param < 2; param++) {
        float point[3];
        PR_ParamVector(param, point);
        for (int i = 0; i < 3; i++)
            MSG_PutCoord(datagram, point[i]);
    }
    for (int param = 3; param < 8; param++)
        MSG_PutByte(datagram, PR_FloatToInt(PR_ParamFloat(param)));
}

#define PF_TEMP_ENTITY_SENDER(builtin, type, args) \
    void builtin() { PF_WriteTempEntity(type, args, 0); }

PF_TEMP_ENTITY_SENDER(PF_TempEntityGunShot, 2, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntitySpike, 0, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntitySuperSpike, 1, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityExplosion, 3, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityTarExplosion, 4, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityWizSpike, 7, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityKnightWizSpike, 8, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityLavaSplash, 10, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityTeleport, 11, "p")
PF_TEMP_ENTITY_SENDER(PF_TempEntityExplosion2, kTypeExplosion2, "pbb")
PF_TEMP_ENTITY_SENDER(PF_TempEntityBeam5, 5, "epp")
PF_TEMP_ENTITY_SENDER(PF_TempEntityBeam6, 6, "epp")
PF_TEMP_ENTITY_SENDER(PF_TempEntityBeam13, 13, "epp")

// ---------------------------------------------------------------------------------------
// Effects of the local client

void PF_ParticleBurst()
{
    float point[3], direction[3];
    PR_ParamVector(0, point);
    PR_ParamVector(1, direction);
    const int colour = PR_FloatToInt(PR_ParamFloat(2));
    const int count = PR_FloatToInt(PR_ParamFloat(3));
    if (SV_IsNetworked())
        SV_SendParticle(point, direction, colour, count);
    else  // the low bytes, as the message carries them: both paths give the same burst
        R_ColourParticleEffect(point, direction, colour & 255, count & 255);
}

void PF_DrawLine()
{
    if (deathmatch.value != 0 || coop.value != 0)
        return;
    float start[3], end[3], colour[3];
    PR_ParamVector(0, start);
    PR_ParamVector(1, end);
    PR_ParamVector(2, colour);
    R_ColouredLine(start, end, colour);
}
