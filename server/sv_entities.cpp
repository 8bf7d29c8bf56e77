// Entity and client-data updates: which entities a client may see, the update of each
// against its baseline, the player's own view and status values, and the direct path that
// writes them straight into the client of a lone local player. After the frame, the upkeep
// pass ages a few entity effects and runs the HUD pointer test of picture entities.
#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "server/server.h"
#include "server/world.h"
#include "server/vm/vm.h"

HudPointer sv_hud_pointer = {};

int SV_IsNetworked()
{
    return server_session.maxclients > 1 || client_session.state == 0 || client_session.recording ||
           client_session.playing_back;
}

// ---------------------------------------------------------------------------------------
// Reading entities

// An optional field of the entity, null when the program has no such field.
static PrWord* SV_OptionalField(Edict* ed, int offset)
{
    return offset ? &ED_FieldArea(ed)[offset / 4] : nullptr;
}

// A text field's text; a bad offset reads as empty.
static const char* SV_FieldText(int32_t offset)
{
    const char* text = PR_TryString(offset);
    return text ? text : "";
}

// A picture entity: a model number of the list whose model is a picture.
static bool SV_IsPictureEntity(const EntityFields* v)
{
    const int n = PR_FloatToInt(v->model_number);
    if (n < 1 || n >= SV_MAX_MODELS)
        return false;
    const Model* model = server_state.models[n];
    return model && model->type == MOD_PICTURE;
}

// What the client is told of an entity's look beyond its baseline.
struct EntityLook {
    float alpha, scale;
    float glow_size, glow[3];
};

// False when the entity is left out of the client's update (a negative alpha).
static bool SV_ReadEntityLook(Edict* ed, EntityLook* look)
{
    const OptionalFieldOffsets& o = pr_optional_fields;
    look->alpha = 1;
    if (ed->effect_code == 56 || ed->effect_code == 57 || ed->effect_code == 58)
        look->alpha = 0.3f;
    if (const PrWord* alpha = SV_OptionalField(ed, o.alpha)) {
        look->alpha = alpha->f;
        if (look->alpha < 0)
            return false;
    }
    if (const PrWord* renderamt = SV_OptionalField(ed, o.renderamt); renderamt && renderamt->f != 0)
        look->alpha = renderamt->f / 255;

    look->scale = 1;
    if (const PrWord* scale = SV_OptionalField(ed, o.scale)) {
        look->scale = scale->f;
        if (look->scale > 4)
            look->scale = 4;
    }

    look->glow_size = 0;
    look->glow[0] = look->glow[1] = look->glow[2] = 0;
    if (const PrWord* size = SV_OptionalField(ed, o.glow_size)) {
        look->glow_size = size->f;
        if (look->glow_size > 1024)
            look->glow_size = 1024;
    }
    const int colour_fields[3] = {o.glow_red, o.glow_green, o.glow_blue};
    for (int i = 0; i < 3; i++)
        if (const PrWord* c = SV_OptionalField(ed, colour_fields[i]))
            look->glow[i] = c->f;

    if (ed->effect_code) {
        look->glow_size = ENT_GLOW_EFFECT_CODE;
        look->glow[0] = (float)ed->effect_code;
    }
    return true;
}

// One entity update, its fields by their place in the wire order.
struct EntityUpdate {
    uint32_t bits;
    int number;
    int ints[EUF_COUNT];      // byte fields
    float floats[EUF_COUNT];  // coord, angle and float fields
};

// The update of an entity against its baseline, every field the networked form sends.
static void SV_BuildEntityUpdate(Edict* ed, int number, const EntityLook& look, EntityUpdate* u)
{
    const EntityFields* v = ED_Vars(ed);
    const int frame = PR_FloatToInt(v->anim_frame);
    const int model = PR_FloatToInt(v->model_number);
    const int colour_map = PR_FloatToInt(v->colour_map);
    const int skin = PR_FloatToInt(v->skin_number);
    const int effects = PR_FloatToInt(v->effect_bits);

    uint32_t bits = 0;
    static const uint32_t origin_bits[3] = {ENT_ORIGIN_X, ENT_ORIGIN_Y, ENT_ORIGIN_Z};
    static const uint32_t angle_bits[3] = {ENT_PITCH, ENT_YAW, ENT_ROLL};
    for (int i = 0; i < 3; i++) {
        const float d = v->position[i] - ed->base_origin[i];
        if (d < -0.1f || d > 0.1f)
            bits |= origin_bits[i];
        if (v->angles[i] != ed->base_angles[i])
            bits |= angle_bits[i];
    }
    if (v->motion_kind == 4)
        bits |= ENT_NO_LERP;
    if (colour_map != (int8_t)ed->base_colour_map)
        bits |= ENT_COLOUR_MAP;
    if (skin != (int8_t)ed->base_skin)
        bits |= ENT_SKIN;
    if (frame != ed->base_frame)
        bits |= ENT_FRAME;
    if (effects != ed->base_effects)
        bits |= ENT_EFFECTS;
    if (model != ed->base_model)
        bits |= ENT_MODEL;
    if (look.alpha < 1)
        bits |= ENT_ALPHA;
    if (look.scale > 0 && look.scale <= 4)
        bits |= ENT_SCALE;
    if (look.glow_size >= 0 || look.glow_size == ENT_GLOW_EFFECT_CODE)
        bits |= ENT_GLOW_BITS;
    if (((ed->base_frame >> 8) & 0xFF) != ((frame >> 8) & 0xFF))
        bits |= ENT_FRAME_HIGH;
    if (number >= 256)
        bits |= ENT_LONG_NUMBER;

    u->bits = bits;
    u->number = number;
    u->ints[EUF_MODEL] = model;
    u->ints[EUF_FRAME] = frame;
    u->ints[EUF_COLOUR_MAP] = colour_map;
    u->ints[EUF_SKIN] = skin;
    u->ints[EUF_EFFECTS] = effects;
    u->ints[EUF_FRAME_HIGH] = frame >> 8;
    u->floats[EUF_ORIGIN_X] = v->position[0];
    u->floats[EUF_ORIGIN_Y] = v->position[1];
    u->floats[EUF_ORIGIN_Z] = v->position[2];
    u->floats[EUF_PITCH] = v->angles[0];
    u->floats[EUF_YAW] = v->angles[1];
    u->floats[EUF_ROLL] = v->angles[2];
    u->floats[EUF_ALPHA] = look.alpha;
    u->floats[EUF_SCALE] = look.scale;
    u->floats[EUF_GLOW_SIZE] = look.glow_size;
    u->floats[EUF_GLOW_RED] = look.glow[0];
    u->floats[EUF_GLOW_GREEN] = look.glow[1];
    u->floats[EUF_GLOW_BLUE] = look.glow[2];
}

// One field by its code: bytes and chars from the integer, the rest from the float.
static void SV_PutField(sizebuf* message, char code, int i, float f)
{
    switch (code) {
    case 'b': MSG_PutByte(message, i); break;
    case 'c': MSG_PutChar(message, i); break;
    case 's': MSG_PutShort(message, i); break;
    case 'l': MSG_PutLong(message, i); break;
    case 'C': MSG_PutCoord(message, f); break;
    case 'A': MSG_PutAngle(message, f); break;
    case 'f': MSG_PutFloat(message, f); break;
    }
}

// The bytes SV_PutField writes for a field code.
static constexpr int SV_FieldBytes(char code)
{
    return code == 's' || code == 'C' ? 2 : code == 'l' || code == 'f' ? 4 : 1;
}

// The bytes of an update with these bits (chaining bits included), from its bits alone: the
// bytes of bits, the number, and each field that is sent.
static int SV_EntityUpdateBytes(uint32_t bits)
{
    int bytes = 1 + ((bits & ENT_MORE_BITS) != 0) + ((bits & ENT_EXTEND1) != 0) + ((bits & ENT_EXTEND2) != 0) +
                ((bits & ENT_LONG_NUMBER) ? 2 : 1);
    for (int slot = 0; slot < EUF_COUNT; slot++)
        if (bits & entity_update_fields[slot].bit)
            bytes += SV_FieldBytes(entity_update_fields[slot].code);
    return bytes;
}

static void SV_PutEntityUpdate(sizebuf* message, const EntityUpdate& u)
{
    const uint32_t bits = EntityUpdateChainBits(u.bits);
    MSG_PutByte(message, (int)((bits & 0xFF) | ENT_UPDATE_MARK));
    if (bits & ENT_MORE_BITS)
        MSG_PutByte(message, (int)((bits >> 8) & 0xFF));
    if (bits & ENT_EXTEND1)
        MSG_PutByte(message, (int)((bits >> 16) & 0xFF));
    if (bits & ENT_EXTEND2)
        MSG_PutByte(message, (int)((bits >> 24) & 0xFF));
    if (bits & ENT_LONG_NUMBER)
        MSG_PutShort(message, u.number);
    else
        MSG_PutByte(message, u.number);
    for (int slot = 0; slot < EUF_COUNT; slot++)
        if (bits & entity_update_fields[slot].bit)
            SV_PutField(message, entity_update_fields[slot].code, u.ints[slot], u.floats[slot]);
}

// The smallest update entity e can have: the first byte and its number (a short, announced
// by the second byte of bits, from 256 on).
static int SV_SmallestUpdateBytes(int e)
{
    return SV_EntityUpdateBytes(EntityUpdateChainBits(e >= 256 ? ENT_LONG_NUMBER : 0));
}

// ---------------------------------------------------------------------------------------
// Choosing the entities

// What the room rules of one client's frame met: whether the room fell below 16 and below 8
// for an entity taken, and how many entities were left out for want of room (by those rules,
// or as their update did not fit).
struct RoomReport {
    bool short_of_room = false;
    bool heavy = false;
    int left_out = 0;
};

// Whether the room left in the message keeps the entity in this frame's update.
static bool SV_RoomKeepsEntity(const sizebuf* message, const EntityFields* v, RoomReport* report)
{
    const int room = message->maxsize - message->cursize;
    if (room < 16) {
        report->short_of_room = true;
        const char* model = SV_FieldText(v->model_path);
        if (model[0]) {
            if (!strcmp(SV_FieldText(v->classname), "spike") || !strncmp(model, "progs/zom", 9) ||
                !strncmp(model, "progs/gib", 9))
                return false;
        }
    }
    if (room < 8) {
        report->heavy = true;
        if (!SV_FieldText(v->classname)[0])
            return false;
        if (room < 6 && (v->motion_kind == 5 || v->motion_kind == 10))
            return false;
    }
    return true;
}

// The overflow lines of one client's frame, once each, with what was left out.
static void SV_ReportRoom(const RoomReport& report)
{
    if (report.short_of_room)
        Con_Message("-packet overflow (%i left out)\n", report.left_out);
    if (report.heavy)
        Con_Message("packet overflow..heavy level\n");
}

// Calls write(edict, number, look) for every entity the player's client gets this frame, in
// order of edict number; write returns false when the update did not fit. An entity whose
// smallest update cannot fit the room left is not built at all.
template <class Write>
static void SV_ForEachSentEntity(Edict* player, sizebuf* message, bool local, Write write)
{
    const EntityFields* pv = ED_Vars(player);
    float view[3];
    for (int i = 0; i < 3; i++)
        view[i] = pv->position[i] + pv->eye_offset[i];
    if (local && chase_active.value)
        view[2] += chase_up.value;
    const uint8_t* row = SV_ViewVisibility(view);
    const int32_t player_ref = ED_Ref(player);
    const OptionalFieldOffsets& o = pr_optional_fields;

    RoomReport report;
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        const EntityFields* v = ED_Vars(ed);
        if (ed != player) {
            if (v->model_number == 0 || !SV_FieldText(v->model_path)[0])
                continue;
            if (const PrWord* f = SV_OptionalField(ed, o.nodrawtoclient); f && f->i == player_ref)
                continue;
            if (const PrWord* f = SV_OptionalField(ed, o.drawonlytoclient); f && f->i && f->i != player_ref)
                continue;
            if (!SV_IsPictureEntity(v) && !SV_EntityLeafVisible(ed, row))
                continue;
        }
        if (!SV_RoomKeepsEntity(message, v, &report)) {
            report.left_out++;
            continue;
        }
        if (mod_showbbox.value)
            SV_DrawEntityBox(ed);

        EntityLook look;
        if (!SV_ReadEntityLook(ed, &look))
            continue;
        if (message->maxsize - message->cursize < SV_SmallestUpdateBytes(e) || !write(ed, e, look))
            report.left_out++;
    }
    SV_ReportRoom(report);
}

// Adds the update when it fits the room left; one that does not waits for a later frame.
static bool SV_AppendUpdate(sizebuf* message, const EntityUpdate& u)
{
    if (SV_EntityUpdateBytes(EntityUpdateChainBits(u.bits)) > message->maxsize - message->cursize)
        return false;
    SV_PutEntityUpdate(message, u);
    return true;
}

void SV_WriteEntities(Edict* player, sizebuf* message)
{
    if (!SV_IsNetworked()) {
        SV_WriteEntitiesLocal(player, message);
        return;
    }
    SV_ForEachSentEntity(player, message, false, [&](Edict* ed, int e, const EntityLook& look) {
        EntityUpdate u;
        SV_BuildEntityUpdate(ed, e, look, &u);
        return SV_AppendUpdate(message, u);
    });
}

// The fields the direct path writes into the client itself; the reduced update carries the rest.
constexpr uint32_t SV_LOCAL_UPDATE_BITS = ENT_NO_LERP | ENT_SKIN | ENT_EFFECTS | ENT_ALPHA | ENT_SCALE |
                                          ENT_GLOW_BITS | ENT_FRAME_HIGH | ENT_LONG_NUMBER;

void SV_WriteEntitiesLocal(Edict* player, sizebuf* message)
{
    SV_ForEachSentEntity(player, message, true, [&](Edict* ed, int e, const EntityLook& look) {
        EntityUpdate u;
        SV_BuildEntityUpdate(ed, e, look, &u);
        u.bits &= SV_LOCAL_UPDATE_BITS;
        if (!SV_AppendUpdate(message, u))
            return false;

        const EntityFields* v = ED_Vars(ed);
        ClientEntity* ce = CL_EntityNum(e);
        for (int i = 0; i < 3; i++) {
            ce->origin[i] = ce->baseline.origin[i] = v->position[i];
            ce->angles[i] = ce->baseline.angles[i] = v->angles[i];
        }
        ce->baseline.frame = (uint16_t)u.ints[EUF_FRAME];
        // The model and colour map as the wire carries them: one byte each.
        ce->baseline.model_index = (uint16_t)(u.ints[EUF_MODEL] & 0xFF);
        const int colour_map = u.ints[EUF_COLOUR_MAP] & 0xFF;
        ce->baseline.colormap = (int8_t)colour_map;
        ce->colormap = CL_ColourMapOfNumber(&cl, colour_map);
        return true;
    });
}

// ---------------------------------------------------------------------------------------
// Client data

// The player's values as the client data message carries them, each as the integer the
// wire holds.
struct ClientData {
    uint32_t bits;
    int values[CDF_COUNT];
};

// The number of the lowest set bit of a weapon word, for the mission packs' active-weapon byte.
static int SV_WeaponBitNumber(int weapon)
{
    for (int b = 0; b < 32; b++)
        if ((uint32_t)weapon & (1u << b))
            return b;
    return CLIENT_DATA_NO_WEAPON_BIT;
}

static int SV_ItemsWord(Edict* player)
{
    const EntityFields* v = ED_Vars(player);
    uint32_t items = (uint32_t)PR_FloatToInt(v->item_bits);
    if (const PrWord* items2 = SV_OptionalField(player, pr_optional_fields.items2))
        items |= (uint32_t)PR_FloatToInt(items2->f) << CLIENT_DATA_ITEMS2_SHIFT;
    else
        items |= (uint32_t)PR_FloatToInt(pr_engine_globals->server_flag_bits) << CLIENT_DATA_SERVER_FLAGS_SHIFT;
    return (int)items;
}

static void SV_ReadClientData(Edict* player, ClientData* d)
{
    const EntityFields* v = ED_Vars(player);
    uint32_t bits = CD_ITEMS | CD_WEAPON_MODEL;
    if (v->eye_offset[2] != CLIENT_DATA_DEFAULT_VIEW_HEIGHT)
        bits |= CD_VIEW_HEIGHT;
    if (v->ideal_pitch_angle != 0)
        bits |= CD_IDEAL_PITCH;
    static const int punch_slots[3] = {CDF_PUNCH_PITCH, CDF_PUNCH_YAW, CDF_PUNCH_ROLL};
    static const int velocity_slots[3] = {CDF_VELOCITY_X, CDF_VELOCITY_Y, CDF_VELOCITY_Z};
    for (int i = 0; i < 3; i++) {
        if (v->view_kick[i] != 0)
            bits |= CD_PUNCH_PITCH << i;
        if (v->linear_velocity[i] != 0)
            bits |= CD_VELOCITY_X << i;
        d->values[punch_slots[i]] = PR_FloatToInt(v->view_kick[i]);
        d->values[velocity_slots[i]] = PR_FloatToInt(v->linear_velocity[i] / CLIENT_DATA_VELOCITY_SCALE);
    }
    if (PR_FloatToInt(v->flag_bits) & 0x200)
        bits |= CD_ON_GROUND;
    if (v->water_depth >= 2)
        bits |= CD_IN_WATER;
    if (v->weapon_anim_frame != 0)
        bits |= CD_WEAPON_FRAME;
    if (v->armour_points != 0)
        bits |= CD_ARMOUR;

    d->bits = bits;
    d->values[CDF_VIEW_HEIGHT] = PR_FloatToInt(v->eye_offset[2]);
    d->values[CDF_IDEAL_PITCH] = PR_FloatToInt(v->ideal_pitch_angle);
    d->values[CDF_ITEMS] = SV_ItemsWord(player);
    d->values[CDF_WEAPON_FRAME] = PR_FloatToInt(v->weapon_anim_frame);
    d->values[CDF_ARMOUR] = PR_FloatToInt(v->armour_points);
    d->values[CDF_WEAPON_MODEL] = SV_ModelIndex(SV_FieldText(v->weapon_model_path));
    d->values[CDF_HEALTH] = PR_FloatToInt(v->health_value);
    d->values[CDF_AMMO] = PR_FloatToInt(v->ammo_in_use);
    d->values[CDF_AMMO1] = PR_FloatToInt(v->ammo_count1);
    d->values[CDF_AMMO2] = PR_FloatToInt(v->ammo_count2);
    d->values[CDF_AMMO3] = PR_FloatToInt(v->ammo_count3);
    d->values[CDF_AMMO4] = PR_FloatToInt(v->ammo_count4);
    const int weapon = PR_FloatToInt(v->weapon_code);
    d->values[CDF_ACTIVE_WEAPON] = com_talvo_pack || com_merrasin_pack ? SV_WeaponBitNumber(weapon) : weapon;
}

void SV_WriteClientState(Edict* player, sizebuf* message)
{
    EntityFields* v = ED_Vars(player);
    if (v->damage_taken != 0 || v->damage_absorbed != 0) {
        // A source that names no edict is taken as the world.
        Edict* source = ED_TryRef(v->damage_source);
        if (!source)
            source = EDICT_NUM(0);
        const EntityFields* s = ED_Vars(source);
        MSG_PutByte(message, svc_damage);
        MSG_PutByte(message, PR_FloatToInt(v->damage_absorbed));
        MSG_PutByte(message, PR_FloatToInt(v->damage_taken));
        for (int i = 0; i < 3; i++)
            MSG_PutCoord(message, s->position[i] + (s->box_min[i] + s->box_max[i]) * 0.5f);
        v->damage_taken = 0;
        v->damage_absorbed = 0;
    }

    SV_ComputeIdealPitch(player);

    if (v->fix_view != 0) {
        MSG_PutByte(message, svc_setangle);
        for (int i = 0; i < 3; i++)
            MSG_PutAngle(message, v->angles[i]);
        v->fix_view = 0;
    }

    if (!SV_IsNetworked()) {
        SV_WriteClientStateLocal(player);
        return;
    }

    ClientData d;
    SV_ReadClientData(player, &d);
    MSG_PutByte(message, svc_clientdata);
    MSG_PutShort(message, (int)d.bits);
    for (int slot = 0; slot < CDF_COUNT; slot++) {
        const ProtoField& f = client_data_fields[slot];
        if (!f.bit || (d.bits & f.bit))
            SV_PutField(message, f.code, d.values[slot], 0);
    }
}

// What the client keeps of a value sent as a char: the value itself while its truncation
// fits a char, else the char the wire carries (its low 8 bits).
static float SV_CharValue(float value, int truncated, int scale = 1)
{
    if (truncated >= -128 && truncated <= 127 && value == value)
        return value;
    return (float)((int8_t)truncated * scale);
}

void SV_WriteClientStateLocal(Edict* player)
{
    const EntityFields* v = ED_Vars(player);
    ClientData d;
    SV_ReadClientData(player, &d);

    cl.view_height = SV_CharValue(v->eye_offset[2], d.values[CDF_VIEW_HEIGHT]);
    cl.ideal_pitch = SV_CharValue(v->ideal_pitch_angle, d.values[CDF_IDEAL_PITCH]);
    static const int punch_slots[3] = {CDF_PUNCH_PITCH, CDF_PUNCH_YAW, CDF_PUNCH_ROLL};
    static const int velocity_slots[3] = {CDF_VELOCITY_X, CDF_VELOCITY_Y, CDF_VELOCITY_Z};
    for (int i = 0; i < 3; i++) {
        cl.message_velocity[1][i] = cl.message_velocity[0][i];
        cl.message_velocity[0][i] =
            SV_CharValue(v->linear_velocity[i], d.values[velocity_slots[i]], CLIENT_DATA_VELOCITY_SCALE);
        cl.punch_angle[i] = SV_CharValue(v->view_kick[i], d.values[punch_slots[i]]);
    }
    cl.on_ground = PR_FloatToInt(v->flag_bits) & 0x200;
    cl.in_water = v->water_depth >= 2 ? 1 : 0;

    // The stats as the client reads them off the wire: bytes and a short.
    cl.stats[STAT_WEAPON_FRAME] = d.values[CDF_WEAPON_FRAME] & 0xFF;
    cl.stats[STAT_ARMOUR] = d.values[CDF_ARMOUR] & 0xFF;
    cl.stats[STAT_WEAPON_MODEL] = d.values[CDF_WEAPON_MODEL] & 0xFF;
    cl.stats[STAT_HEALTH] = (int16_t)d.values[CDF_HEALTH];
    cl.stats[STAT_AMMO] = d.values[CDF_AMMO] & 0xFF;
    cl.stats[STAT_SHELLS] = d.values[CDF_AMMO1] & 0xFF;
    cl.stats[STAT_NAILS] = d.values[CDF_AMMO2] & 0xFF;
    cl.stats[STAT_ROCKETS] = d.values[CDF_AMMO3] & 0xFF;
    cl.stats[STAT_CELLS] = d.values[CDF_AMMO4] & 0xFF;
    const int weapon = d.values[CDF_ACTIVE_WEAPON];
    if (com_talvo_pack || com_merrasin_pack)
        cl.stats[STAT_ACTIVE_WEAPON] = weapon < 32 ? (int)(1u << weapon) : 0;
    else
        cl.stats[STAT_ACTIVE_WEAPON] = weapon & 0xFF;

    const int items = d.values[CDF_ITEMS];
    if (items != cl.items) {
        for (int b = 0; b < CL_ITEM_BITS; b++)
            if (((uint32_t)items & (1u << b)) && !((uint32_t)cl.items & (1u << b)))
                cl.item_get_time[b] = (float)cl.time;
        cl.items = items;
    }
}

// ---------------------------------------------------------------------------------------
// The upkeep after the frame

void SV_EntityFrameUpkeep()
{
    const OptionalFieldOffsets& o = pr_optional_fields;
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        EntityFields* v = ED_Vars(ed);

        v->effect_bits = (float)(PR_FloatToInt(v->effect_bits) & ~2);

        if (PrWord* alpha = SV_OptionalField(ed, o.alpha); alpha && v->vanish_code == 23) {
            SV_AreaFieldsMayHaveChanged();  // a program may place an optional field anywhere
            if (alpha->f == 0)
                alpha->f = 1;
            else if (alpha->f > 0.02f)
                alpha->f -= 0.01f;
            else if (!ed->is_free)  // released once; its free time must age
                ED_Release(ed);
        }

        if (PrWord* anim = SV_OptionalField(ed, o.autoanimagic); anim && anim->f != 0) {
            const PrWord* low_field = SV_OptionalField(ed, o.autoanimagic_lowframe);
            const int low = low_field ? PR_FloatToInt(low_field->f) : 0;
            if (low < v->anim_frame)
                v->anim_frame -= 1;
            else
                v->anim_frame = anim->f;
        }

        if (r_efflies.value == 2 && v->health_value < 0) {
            const int r = Sys_Random() & 0x7fff;
            if (r * 500 / 32767 < 2)
                v->effect_bits = (float)(PR_FloatToInt(v->effect_bits) | 1);
        }

        if (mod_mousehud.value && SV_IsPictureEntity(v))
            SV_HudPointerTest(ed);
    }
}

// Runs a function of the entity's with the two event codes, when it has that function.
static void SV_HudEvent(int32_t function, float fraction, float in_open)
{
    if (!function)
        return;
    pr_engine_globals->tr_fraction = fraction;
    pr_engine_globals->tr_in_open = in_open;
    PR_ExecuteProgram(function);
}

void SV_HudPointerTest(Edict* ed)
{
    EntityFields* v = ED_Vars(ed);
    const int state = PR_FloatToInt(v->attack_button);
    const int x = sv_hud_pointer.x, y = sv_hud_pointer.y;
    const bool a = sv_hud_pointer.button_a, b = sv_hud_pointer.button_b;
    // The absolute box already holds the position.
    const bool inside = v->position[0] < x && x < v->abs_box_max[0] && v->position[1] < y && y < v->abs_box_max[1];

    int new_state = 0;
    if (inside) {
        if (!(state & 1))
            SV_HudEvent(v->touch, 1, 1);
        if (a && !(state & 2))
            SV_HudEvent(v->use, 2, 2);
        if (!a)
            SV_HudEvent(v->use, 8, 4);
        if (!a && (state & 2))
            SV_HudEvent(v->use, 2, 8);
        if (b && !(state & 4))
            SV_HudEvent(v->use, 4, 32);
        if (!b && (state & 4))
            SV_HudEvent(v->use, 4, 64);
        new_state = 1 | (a ? 2 : 0) | (b ? 4 : 0);
    } else {
        if (state & 1)
            SV_HudEvent(v->touch, 1, 256);
        if (state & 2)
            SV_HudEvent(v->use, 2, 4);
        if (state & 4)
            SV_HudEvent(v->use, 4, 64);
    }
    ED_Vars(ed)->attack_button = (float)new_state;
}

void SV_DrawEntityBox(Edict* ed)
{
    const EntityFields* v = ED_Vars(ed);
    const float* lo = v->abs_box_min;
    const float* hi = v->abs_box_max;
    // Corner c has x from bit 0, y from bit 1 and z from bit 2 (set: the maximum).
    float corner[8][3];
    for (int c = 0; c < 8; c++)
        for (int i = 0; i < 3; i++)
            corner[c][i] = (c >> i) & 1 ? hi[i] : lo[i];
    // Each edge joins two corners that differ in one axis.
    for (int c = 0; c < 8; c++)
        for (int i = 0; i < 3; i++)
            if (!((c >> i) & 1))
                R_DebugLine(corner[c], corner[c | (1 << i)]);
}
