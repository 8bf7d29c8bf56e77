/*
 * Replays decoded messages, in stream order, onto a client state and an entity table. Order
 * matters: an entity update fills its absent fields from the baseline stored earlier and stamps
 * the entity with the latest server time, so baselines and times have to come before the updates
 * that rely on them. Where two samples are kept, index 0 is the newest and index 1 the one before.
 */
#include "support/protocol_client.h"

#include <cmath>

#include "core/common.h"

namespace proto {

namespace {

// Looks up an entity and grows the entity count to cover it: number 37 with a count of 20 makes
// the count 38. A number outside the table throws before anything is touched.
ClientEntity* Entity(ClientRecords client, long number)
{
    if (number < 0 || number >= CL_MAX_EDICTS)
        throw DecodeError("entity number " + std::to_string(number) + " out of range");
    if (number >= client.state->entity_count)
        client.state->entity_count = (int)number + 1;
    return &client.entities[number];
}

void ApplyBaseline(const Message& m, ClientRecords client)
{
    ClientEntity* e = Entity(client, m.values[0].integer);
    EntityBaseline& b = e->baseline;
    b.model_index = (uint16_t)m.values[1].integer;
    b.frame = (uint16_t)m.values[2].integer;
    b.colormap = (int8_t)m.values[3].integer;
    b.skin = (int8_t)m.values[4].integer;
    // Origins and angles alternate in the message: origins come from values 5, 7 and 9, angles
    // from 6, 8 and 10.
    for (int i = 0; i < 3; i++) {
        b.origin[i] = (float)m.values[5 + 2 * i].number;
        b.angles[i] = (float)m.values[6 + 2 * i].number;
    }
    e->alpha = e->scale = 1;
}

void ApplyEntityUpdate(const Message& m, ClientRecords client)
{
    const EntityUpdate u = ReadEntityUpdate(m);
    ClientEntity* e = Entity(client, u.number);
    const EntityBaseline& b = e->baseline;
    e->message_time = client.state->message_times[0];

    const int model = u.has[EUF_MODEL] ? (int)u.value[EUF_MODEL] : b.model_index;
    // A baseline holds 16 bits of model index, so the limit can be passed even when the update
    // names no model.
    if (model > 255)
        throw DecodeError("model index above 255");
    e->model = client.state->model_precache[model];
    e->frame = u.has[EUF_FRAME] ? (int)u.value[EUF_FRAME] : b.frame;
    e->colormap = CL_ColourMapOfNumber(client.state, u.has[EUF_COLOUR_MAP] ? (int)u.value[EUF_COLOUR_MAP] : b.colormap);
    e->skin = u.has[EUF_SKIN] ? (int)u.value[EUF_SKIN] : b.skin;
    e->effects = u.has[EUF_EFFECTS] ? (int)u.value[EUF_EFFECTS] : b.effects;

    // The last sample moves to index 1 before index 0 is overwritten, for fields that did not
    // change as well.
    for (int i = 0; i < 3; i++) {
        e->message_origins[1][i] = e->message_origins[0][i];
        e->message_angles[1][i] = e->message_angles[0][i];
    }
    const int origin_slots[3] = {EUF_ORIGIN_X, EUF_ORIGIN_Y, EUF_ORIGIN_Z};
    const int angle_slots[3] = {EUF_PITCH, EUF_YAW, EUF_ROLL};
    for (int i = 0; i < 3; i++) {
        e->message_origins[0][i] = u.has[origin_slots[i]] ? (float)u.value[origin_slots[i]] : b.origin[i];
        e->message_angles[0][i] = u.has[angle_slots[i]] ? (float)u.value[angle_slots[i]] : b.angles[i];
    }

    // Alpha, scale and glow fall back to fixed defaults, not to the baseline.
    e->alpha = u.has[EUF_ALPHA] ? (float)u.value[EUF_ALPHA] : 1;
    e->scale = u.has[EUF_SCALE] ? (float)u.value[EUF_SCALE] : 1;
    const float red = u.has[EUF_GLOW_RED] ? (float)u.value[EUF_GLOW_RED] : 0;
    // One special glow size turns the red field into an effect code. The size then becomes 0, the
    // stored red is left alone, and without a red field the earlier effect code stays.
    if (u.has[EUF_GLOW_SIZE] && u.value[EUF_GLOW_SIZE] == ENT_GLOW_EFFECT_CODE) {
        e->glow_size = 0;
        if (u.has[EUF_GLOW_RED])
            e->effect_code = (int)red;
    } else {
        e->glow_size = u.has[EUF_GLOW_SIZE] ? (float)u.value[EUF_GLOW_SIZE] : 0;
        e->glow_colour[0] = red;
    }
    e->glow_colour[1] = u.has[EUF_GLOW_GREEN] ? (float)u.value[EUF_GLOW_GREEN] : 0;
    e->glow_colour[2] = u.has[EUF_GLOW_BLUE] ? (float)u.value[EUF_GLOW_BLUE] : 0;
    // The high byte of the frame travels separately. With a baseline frame of 0x0123, an update
    // carrying only frame 5 gives 0x0105; with a high byte of 2 as well it gives 0x0205.
    e->frame |= u.has[EUF_FRAME_HIGH] ? (int)u.value[EUF_FRAME_HIGH] << 8 : b.frame & 0xFF00;
    if (u.bits & ENT_NO_LERP)
        e->force_link = 1;
}

void ApplyClientData(const Message& m, ClientRecords client)
{
    ClientState& cs = *client.state;
    const ClientData d = ReadClientData(m);
    cs.view_height = d.has[CDF_VIEW_HEIGHT] ? (float)d.value[CDF_VIEW_HEIGHT] : CLIENT_DATA_DEFAULT_VIEW_HEIGHT;
    // Absent fields read as 0, so a missing pitch, punch or velocity resets the old value instead
    // of keeping it.
    cs.ideal_pitch = (float)d.value[CDF_IDEAL_PITCH];
    const int punch[3] = {CDF_PUNCH_PITCH, CDF_PUNCH_YAW, CDF_PUNCH_ROLL};
    const int velocity[3] = {CDF_VELOCITY_X, CDF_VELOCITY_Y, CDF_VELOCITY_Z};
    for (int i = 0; i < 3; i++) {
        cs.message_velocity[1][i] = cs.message_velocity[0][i];
        cs.punch_angle[i] = (float)d.value[punch[i]];
        cs.message_velocity[0][i] = (float)(d.value[velocity[i]] * CLIENT_DATA_VELOCITY_SCALE);
    }
    const int items = (int)d.value[CDF_ITEMS];
    if (items != cs.items) {
        // Only newly gained items get a time. Going from items 0b0011 to 0b0110 stamps bit 2,
        // leaves the time of bit 1 and merely drops bit 0.
        for (int b = 0; b < CL_ITEM_BITS; b++)
            if (((uint32_t)items & (1u << b)) && !((uint32_t)cs.items & (1u << b)))
                cs.item_get_time[b] = (float)cs.time;
        cs.items = items;
    }
    cs.on_ground = (d.bits & CD_ON_GROUND) != 0;
    cs.in_water = (d.bits & CD_IN_WATER) != 0;
    cs.stats[STAT_WEAPON_FRAME] = (int)d.value[CDF_WEAPON_FRAME];
    cs.stats[STAT_ARMOUR] = (int)d.value[CDF_ARMOUR];
    cs.stats[STAT_WEAPON_MODEL] = (int)d.value[CDF_WEAPON_MODEL];
    cs.stats[STAT_HEALTH] = (int)d.value[CDF_HEALTH];
    cs.stats[STAT_AMMO] = (int)d.value[CDF_AMMO];
    cs.stats[STAT_SHELLS] = (int)d.value[CDF_AMMO1];
    cs.stats[STAT_NAILS] = (int)d.value[CDF_AMMO2];
    cs.stats[STAT_ROCKETS] = (int)d.value[CDF_AMMO3];
    cs.stats[STAT_CELLS] = (int)d.value[CDF_AMMO4];
    const long weapon = d.value[CDF_ACTIVE_WEAPON];
    // With either pack the wire holds a bit number, so 5 is stored as 1 << 5 = 32. A number
    // outside 0 to 31 cannot be shifted and is stored as 0.
    if (com_talvo_pack || com_merrasin_pack)
        cs.stats[STAT_ACTIVE_WEAPON] = weapon >= 0 && weapon < 32 ? (int)(1u << weapon) : 0;
    else
        cs.stats[STAT_ACTIVE_WEAPON] = (int)weapon;
}

}  // namespace

void Apply(const std::vector<Message>& messages, ClientRecords client)
{
    for (const Message& m : messages) {
        switch (m.number) {
        case kEntityUpdate: ApplyEntityUpdate(m, client); break;
        case svc_spawnbaseline: ApplyBaseline(m, client); break;
        case svc_clientdata: ApplyClientData(m, client); break;
        case svc_time:
            // The old time has to move to index 1 before the new one replaces it.
            client.state->message_times[1] = client.state->message_times[0];
            client.state->message_times[0] = m.values[0].number;
            break;
        case svc_setangle:
            for (int i = 0; i < 3; i++)
                client.state->view_angles[i] = (float)m.values[i].number;
            break;
        default: break;
        }
    }
}

}  // namespace proto
