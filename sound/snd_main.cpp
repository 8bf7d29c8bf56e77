// The sound registry, the mixing channels and their placement around the listener, the
// ambient sounds of the listener's leaf, start-up, the per-frame update and the sound
// console commands.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/brush.h"
#include "models/model.h"
#include "render/render.h"
#include "sound/snd_local.h"

// ---------------------------------------------------------------------------------------
// State

SoundChannel snd_channels[MAX_CHANNELS];
// Slots 0 to 3 hold the ambients, 4 to 131 the dynamic sounds and 132 to 515 the static ones. This
// is the end of the slots in use, so it does not drop below 132.
int total_channels = FIRST_STATIC_CHANNEL;
sfx_t* snd_known_sfx = nullptr;
// Records are only added, and they do not move, so an sfx_t pointer stays good and one name has
// one pointer. Channels are compared by that pointer.
int snd_num_sfx = 0;

float snd_listener_origin[3];
float snd_listener_forward[3], snd_listener_right[3], snd_listener_up[3];
sfx_t* snd_ambient_sfx[NUM_AMBIENTS];
int snd_ambient_enabled = 1;

int sound_started = 0;
int snd_initialised = 0;
int snd_simulated = 0;

// Frames the output has played since the clock started, on the same scale as snd_paint_time and
// each channel's end_time.
int snd_play_time = 0;
int snd_buffer_wraps = 0;
int snd_old_position = 0;

CvarRecord smodvolume = CVAR("smodvolume", "1", 1, 0);
CvarRecord smodname = CVAR("smodname", "riduduzo.uni", 1, 0);
CvarRecord nosound = CVAR("nosound", "0", 0, 0);
CvarRecord volume = CVAR("volume", "0.7", 1, 0);
CvarRecord precache = CVAR("precache", "1", 0, 0);
CvarRecord loadas8bit = CVAR("loadas8bit", "0", 0, 0);
CvarRecord bgmvolume = CVAR("bgmvolume", "1", 1, 0);
CvarRecord bgmbuffer = CVAR("bgmbuffer", "4096", 0, 0);
CvarRecord ambient_level = CVAR("ambient_level", "0.3", 0, 0);
CvarRecord ambient_fade = CVAR("ambient_fade", "100", 0, 0);
CvarRecord snd_noextraupdate = CVAR("snd_noextraupdate", "0", 0, 0);
CvarRecord snd_show = CVAR("snd_show", "0", 0, 0);
CvarRecord _snd_mixahead = CVAR("_snd_mixahead", "0.1", 1, 0);

// The origin for sounds of the view entity, whose volume does not depend on place.
static const float kZero[3] = {0, 0, 0};

// Both bounds are tested before the cast, because converting a NaN or an out-of-range value to int
// is undefined. With bounds 0 and 255, 7.9 gives 7, 300 gives 255 and NaN gives 0.
int S_ClampToInt(double value, int lo, int hi)
{
    if (!(value >= lo))  // NaN too
        return lo;
    if (value >= hi)
        return hi;
    return (int)value;
}

static bool S_Finite(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// ---------------------------------------------------------------------------------------
// The registry

sfx_t* S_FindName(const char* name)
{
    if (!name)
        Sys_FatalError("S_FindName: NULL\n");
    // A name from a server, a demo or a command may be anything: one the record cannot hold,
    // or one past the end of a full registry, is refused rather than ending the program.
    if (strlen(name) >= sizeof(sfx_t::name) - 1) {
        Con_Message("Sound name too long: %s\n", name);
        return nullptr;
    }
    for (int i = 0; i < snd_num_sfx; i++) {
        if (!strcmp(snd_known_sfx[i].name, name))
            return &snd_known_sfx[i];
    }
    if (snd_num_sfx == MAX_SFX) {
        Con_Message("S_FindName: out of sfx_t\n");
        return nullptr;
    }
    // The record is reset before the name goes in, so a new sound starts with no cached data.
    sfx_t* sfx = &snd_known_sfx[snd_num_sfx++];
    *sfx = sfx_t{};
    strcpy(sfx->name, name);
    return sfx;
}

// Registers the name if it is new, then looks up its cache entry; no sample data is loaded here.
void S_KeepSoundCached(const char* name)
{
    if (!sound_started)
        return;
    if (sfx_t* sfx = S_FindName(name))
        Cache_Get(&sfx->cache);
}

// Returns the record even if loading its data failed. With precache at 0 the data is loaded when
// S_PlaySoundAt first needs it.
sfx_t* S_PrepareSound(const char* name)
{
    if (!sound_started || nosound.value)
        return nullptr;
    sfx_t* sfx = S_FindName(name);
    if (sfx && precache.value)
        S_LoadSoundData(sfx);
    return sfx;
}

void S_BeginSoundPrecache() {}
void S_EndSoundPrecache() {}

// ---------------------------------------------------------------------------------------
// Channels

SoundChannel* S_ChooseChannel(int entity, int entity_channel)
{
    // A channel this entity already uses for the same entity_channel wins at once; -1 matches
    // whichever it uses, and 0 matches none, so such sounds do not replace each other by match.
    // Otherwise the channel with the least time left is taken. The result is null only when other
    // sounds may not displace the player's and those fill all 128 dynamic channels.
    SoundChannel* chosen = nullptr;
    int least_left = 0x7FFFFFFF;
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* ch = &snd_channels[i];
        if (entity_channel != 0 && ch->entity == entity &&
            (ch->entity_channel == entity_channel || entity_channel == -1)) {
            chosen = ch;
            break;
        }
        // Another entity never overrides the player's own sounds.
        if (ch->entity == cl.view_entity && entity != cl.view_entity && ch->sfx)
            continue;
        // Free channels normally have an end time in the past, which makes this negative and puts
        // them ahead of sounds still playing.
        const int left = ch->end_time - snd_paint_time;
        if (left < least_left) {
            least_left = left;
            chosen = ch;
        }
    }
    // The old sound is cut here, and the channel stays free if the caller gives up before setting
    // a new sfx.
    if (chosen)
        chosen->sfx = nullptr;
    return chosen;
}

void S_SpatializeChannel(SoundChannel* ch)
{
    // The player's own sounds play at full volume on both sides, wherever their origin is.
    if (ch->entity == cl.view_entity) {
        ch->left_volume = ch->master_volume;
        ch->right_volume = ch->master_volume;
        return;
    }
    // Game logic and servers can place a sound anywhere, NaN included: such a sound is silent.
    if (!S_Finite(ch->origin) || !S_Finite(snd_listener_origin)) {
        ch->left_volume = ch->right_volume = 0;
        return;
    }

    float fraction = 1.0f;
    if (sound_block.value) {
        float end[3], normal[3];
        // A fraction of 1 means the line from the sound reached the listener unobstructed.
        fraction = Chase_TraceLine(ch->origin, snd_listener_origin, end, normal);
    }
    float direction[3];
    for (int i = 0; i < 3; i++)
        direction[i] = ch->origin[i] - snd_listener_origin[i];
    // Scaled so that 1 is the range at which the sound fades out; direction is a unit vector from
    // here on. With attenuation 1, a sound 750 units away gives 0.5, and behind a wall 1, which is
    // silence. Attenuation 0 gives no fading at all.
    float distance = Vec_Normalize(direction) * ch->distance_factor;
    if (sound_block.value && fraction != 1.0f)
        distance *= 2;  // a wall between sound and listener damps it

    // The cosine of the angle to the listener's right: 1 is fully right, -1 fully left, 0 ahead or
    // behind. For master volume 255 at distance 0.5 and fully right, the right side gets 255 x 0.5
    // x 2 = 255 and the left side 0.
    const float dot = snd_listener_right[0] * direction[0] + snd_listener_right[1] * direction[1] +
                      snd_listener_right[2] * direction[2];
    float right_scale = 1.0f, left_scale = 1.0f;
    if (shm && shm->channels != 1) {
        right_scale = 1.0f + dot;
        left_scale = 1.0f - dot;
    }
    // At most 255 x 2; NaN (an attenuation that is not a number) gives 0.
    ch->right_volume = S_ClampToInt((float)ch->master_volume * (1.0f - distance) * right_scale, 0, 510);
    ch->left_volume = S_ClampToInt((float)ch->master_volume * (1.0f - distance) * left_scale, 0, 510);
}

// Sets up a dynamic channel in an order that lets it give up at each step: sfx is assigned only
// after the sound proved audible and its data loaded, so an early return leaves the channel free.
void S_PlaySoundAt(int entity, int entity_channel, sfx_t* sfx, const float origin[3], float volume_scale,
                   float attenuation)
{
    if (!sound_started || !sfx || nosound.value)
        return;
    // Volumes are 0..1: outside it (a local sound of game logic, a playvol) they are clamped,
    // so that no placement gives a negative volume.
    const int master = S_ClampToInt(volume_scale * 255, 0, 255);

    SoundChannel* ch = S_ChooseChannel(entity, entity_channel);
    if (!ch)
        return;
    memset(ch, 0, sizeof *ch);
    for (int i = 0; i < 3; i++)
        ch->origin[i] = origin[i];
    ch->distance_factor = attenuation / sound_clip_distance;
    ch->master_volume = master;
    ch->entity = entity;
    ch->entity_channel = entity_channel;
    // Done before loading, so that a sound out of range costs no load.
    S_SpatializeChannel(ch);
    if (!ch->left_volume && !ch->right_volume)
        return;  // not heard: the channel stays free

    SoundCache* sc = S_LoadSoundData(sfx);
    if (!sc)
        return;
    ch->sfx = sfx;
    ch->position = 0;
    ch->end_time = snd_paint_time + sc->length;

    // Two copies of one sound started in the same mix play up to a tenth of a second apart.
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* other = &snd_channels[i];
        if (other == ch || other->sfx != sfx || other->position != 0)
            continue;
        // At 11025 frames per second the offset is 0 to 1101 frames.
        int skip = Sys_Random() % (int)(0.1 * shm->rate);
        if (skip >= ch->end_time)
            skip = ch->end_time - 1;
        if (skip < 0)
            skip = 0;
        // Position and end time move together, so the sound still ends with its last sample. A
        // sound of 5000 frames begun at paint time 10000 ends at 15000; with a skip of 300 it
        // begins at sample 300 and ends at 14700.
        ch->position += skip;
        ch->end_time -= skip;
        break;
    }
}

// Stops the first dynamic channel that matches both numbers exactly; -1 is no wildcard here.
// Ambient and static channels are not searched.
void S_StopEntitySound(int entity, int entity_channel)
{
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* ch = &snd_channels[i];
        if (ch->entity == entity && ch->entity_channel == entity_channel) {
            // An end time of 0 also makes the channel an early choice for the next sound.
            ch->end_time = 0;
            ch->sfx = nullptr;
            return;
        }
    }
}

// Static sounds keep their slot until S_SilenceAll, and they must loop. When the sound is refused,
// the slot stays counted with a null sfx, which the frame loop skips.
void S_AddStaticSound(sfx_t* sfx, const float origin[3], int volume_byte, int attenuation)
{
    if (!sfx)
        return;
    if (total_channels == MAX_CHANNELS) {
        Con_Message("total_channels == MAX_CHANNELS\n");
        return;
    }
    SoundChannel* ch = &snd_channels[total_channels++];
    SoundCache* sc = S_LoadSoundData(sfx);
    if (!sc)
        return;
    if (sc->loop_start == -1) {
        Con_Message("Sound %s not looped\n", sfx->name);
        return;
    }
    ch->sfx = sfx;
    for (int i = 0; i < 3; i++)
        ch->origin[i] = origin[i];
    // A short message reads as -1: no volume may leave 0..255 (it indexes the 8-bit table).
    ch->master_volume = volume_byte < 0 ? 0 : volume_byte > 255 ? 255 : volume_byte;
    // The attenuation comes in 64ths: 64 is 1.0, and 192 is 3.0, which fades out at 1500 / 3 = 500
    // units.
    ch->distance_factor = (attenuation / 64.0f) / sound_clip_distance;
    ch->end_time = snd_paint_time + sc->length;
    S_SpatializeChannel(ch);
}

// Frees every channel, the static ones included, so those have to be added again afterwards. A
// nonzero clear also empties the output buffer.
void S_SilenceAll(int clear)
{
    if (!sound_started)
        return;
    S_ResetMod_f();
    total_channels = FIRST_STATIC_CHANNEL;
    memset(snd_channels, 0, sizeof snd_channels);
    if (clear)
        S_ClearBuffer();
}

// ---------------------------------------------------------------------------------------
// The frame

void S_FadeAmbients()
{
    if (!snd_ambient_enabled || !cl.world_model)
        return;
    // The leaf the listener stands in sets the ambient levels, so snd_listener_origin has to be up
    // to date.
    const BrushLeaf* leaf = Mod_PointInLeaf(snd_listener_origin, cl.world_model);
    if (!leaf || !ambient_level.value) {
        for (int i = 0; i < NUM_AMBIENTS; i++)
            snd_channels[i].sfx = nullptr;
        return;
    }
    for (int i = 0; i < NUM_AMBIENTS; i++) {
        SoundChannel* ch = &snd_channels[i];
        ch->sfx = snd_ambient_sfx[i];
        // With ambient_level 0.3, a leaf level of 255 aims at 76.5, while a level of 20 gives 6,
        // which is below 8 and counts as silence.
        float target = ambient_level.value * leaf->ambient_levels[i];
        if (!(target >= 8))  // NaN too
            target = 0;
        if (target > 255)
            target = 255;
        // The fade speed is in volume units per second: at 100, a frame of 0.02 s moves the volume
        // by 2. The checks after each step keep it from passing the target.
        const double step = host_frame_interval * ambient_fade.value;
        if (ch->master_volume < target) {
            ch->master_volume = S_ClampToInt(ch->master_volume + step, 0, 255);
            if (ch->master_volume > target)
                ch->master_volume = (int)target;
        } else if (ch->master_volume > target) {
            ch->master_volume = S_ClampToInt(ch->master_volume - step, 0, 255);
            if (ch->master_volume < target)
                ch->master_volume = (int)target;
        }
        // Ambients have no position, and S_FrameUpdate does not spatialize them, so both sides are
        // set here.
        ch->left_volume = ch->right_volume = ch->master_volume;
    }
}

// Takes the new listener position, recomputes all volumes from it and then mixes. The placement
// must be stored before the ambients and channels are worked out.
void S_FrameUpdate(const float origin[3], const float forward[3], const float right[3], const float up[3])
{
    if (!sound_started || snd_block_count > 0)
        return;
    for (int i = 0; i < 3; i++) {
        snd_listener_origin[i] = origin[i];
        snd_listener_forward[i] = forward[i];
        snd_listener_right[i] = right[i];
        snd_listener_up[i] = up[i];
    }
    S_FadeAmbients();

    // Static channels of one sound are merged into the earliest of them, which carries the
    // summed volume: ten torches are mixed once.
    SoundChannel* combine = nullptr;
    for (int i = NUM_AMBIENTS; i < total_channels; i++) {
        SoundChannel* ch = &snd_channels[i];
        if (!ch->sfx)
            continue;
        // Volumes are worked out afresh each frame, so the sums made below do not pile up from one
        // frame to the next.
        S_SpatializeChannel(ch);
        if (!ch->left_volume && !ch->right_volume)
            continue;
        if (i < FIRST_STATIC_CHANNEL)
            continue;
        // Neighbouring slots often hold the same sound, so the last target is tried before
        // searching.
        if (combine && combine->sfx == ch->sfx) {
            combine->left_volume += ch->left_volume;
            combine->right_volume += ch->right_volume;
            ch->left_volume = ch->right_volume = 0;
            continue;
        }
        // The search ends at ch itself at the latest. Slots before it were spatialized earlier in
        // this loop, so a volume added to one of them is not overwritten this frame.
        combine = &snd_channels[FIRST_STATIC_CHANNEL];
        while (combine != ch && combine->sfx != ch->sfx)
            combine++;
        if (combine != ch) {
            combine->left_volume += ch->left_volume;
            combine->right_volume += ch->right_volume;
            ch->left_volume = ch->right_volume = 0;
        }
    }

    if (snd_show.value) {
        // Counted after merging, so merged static sounds count as one.
        int audible = 0;
        for (int i = 0; i < total_channels; i++) {
            const SoundChannel* ch = &snd_channels[i];
            if (ch->sfx && (ch->left_volume || ch->right_volume))
                audible++;
        }
        Con_Message("----(%i)----\n", audible);
    }

    S_UpdateMix();
}

// Turns the position in the ring into a running frame count. With 32768 samples and 2 channels a
// ring is 16384 frames; a position falling from 32000 to 1000 counts one wrap and gives 16384 +
// 500 = 16884. A whole ring played between two calls would go unnoticed, so this has to run more
// often than that.
void S_ReadOutputTime()
{
    // A video capture advances the clock by its own frame rate.
    if (Capture_Active()) {
        Capture_AdvanceSoundTime();
        return;
    }
    const int frames_per_buffer = shm->samples / shm->channels;
    const int position = SNDDMA_PlayPosition();
    if (position < snd_old_position) {
        snd_buffer_wraps++;
        if (snd_paint_time > 0x40000000) {
            // The clock restarts before the frame counts can overflow.
            snd_buffer_wraps = 0;
            // One ring ahead of the restarted play time, which is less than a ring, so nothing is
            // skipped. Channel end times belong to the old clock, which is why all sounds are
            // silenced.
            snd_paint_time = frames_per_buffer;
            S_SilenceAll(1);
        }
    }
    snd_old_position = position;
    snd_play_time = snd_buffer_wraps * frames_per_buffer + position / shm->channels;
}

// Reads the clock, then paints from where the last mix stopped to a little past the play position,
// and hands the result to the device. It uses the volumes last computed and does not move the
// listener.
void S_UpdateMix()
{
    if (!sound_started || snd_block_count > 0 || !shm)
        return;
    S_UpdateModMusic();

    S_ReadOutputTime();
    if (snd_paint_time < snd_play_time)
        snd_paint_time = snd_play_time;  // what was not painted in time is skipped

    // Painted ahead by _snd_mixahead seconds, never more than one buffer.
    const int buffer_frames = shm->samples >> (shm->channels - 1);
    // At 22050 frames per second and 0.1 s this is 2205 frames. A longer lead lasts through slower
    // frames but delays new sounds.
    const int ahead = S_ClampToInt((double)shm->rate * _snd_mixahead.value, 0, buffer_frames);
    S_MixChannels(snd_play_time + ahead);
    SNDDMA_QueueBlocks();
}

// Keeps the output fed while a long load holds up the frame. Mouse movement is gathered even when
// the mixing is skipped.
void S_MixDuringLoad()
{
    IN_AccumulateMouse();
    if (Capture_Active() || snd_noextraupdate.value)
        return;
    S_UpdateMix();
}

// ---------------------------------------------------------------------------------------
// Start-up and shutdown

void S_StartOutput()
{
    if (!snd_initialised)
        return;
    if (snd_simulated) {
        snd_simulated_start = host_real_clock;
        sound_started = 1;
    } else {
        sound_started = SNDDMA_OpenDevice();
    }
}

static void S_Play_f();
static void S_Play2_f();
static void S_PlayVol_f();
static void S_StopSound_f();
static void S_SoundList_f();
static void S_SoundInfo_f();

// The order matters: cvars come before the code that sets or reads them, the output starts before
// sounds are prepared, and the registry is allocated before the first name is looked up.
void S_InitSystem()
{
    Con_Message("\nSound Initialization\n");

    // The cvars are registered even when no sound starts: config.cfg is written from the
    // registered cvars, and one -nosound (or -safe) run would otherwise drop the player's
    // sound settings from it.
    for (CvarRecord* var : {&smodvolume, &smodname, &nosound, &volume, &precache, &loadas8bit, &bgmvolume,
                            &bgmbuffer, &ambient_level, &ambient_fade, &snd_noextraupdate, &snd_show,
                            &_snd_mixahead})
        Cvar_RegisterVariable(var);
    // From here on sound_started stays 0, and the sound commands are not registered either.
    if (COM_FindArg("-nosound"))
        return;
    if (COM_FindArg("-simsound"))
        snd_simulated = 1;

    Cmd_AddCommand("play", S_Play_f);
    Cmd_AddCommand("play2", S_Play2_f);
    Cmd_AddCommand("playvol", S_PlayVol_f);
    Cmd_AddCommand("stopsound", S_StopSound_f);
    Cmd_AddCommand("soundlist", S_SoundList_f);
    Cmd_AddCommand("soundinfo", S_SoundInfo_f);
    Cmd_AddCommand("playmod", S_PlayMod_f);
    Cmd_AddCommand("setmodvolume", S_SetModVolume_f);
    Cmd_AddCommand("resetmod", S_ResetMod_f);
    Cmd_AddCommand("stopmod", S_StopMod_f);

    S_InitModMusic();

    if (host_start_params.heap_size < 0x800000) {
        // Set before the ambient sounds below are loaded, so that it applies to them too.
        Cvar_Set("loadas8bit", "1");
        Con_Message("loading all sounds as 8bit\n");
    }

    snd_initialised = 1;
    S_StartOutput();
    S_BuildVolumeTable();

    snd_known_sfx = static_cast<sfx_t*>(Hunk_AllocName(MAX_SFX * (int)sizeof(sfx_t), "sfx_t"));
    snd_num_sfx = 0;

    if (snd_simulated) {
        shm = static_cast<DmaDescriptor*>(Hunk_AllocName(sizeof(DmaDescriptor), "shm"));
        shm->game_alive = 1;
        shm->sound_alive = 1;
        shm->split_buffer = 0;
        shm->channels = 2;
        // 32768 samples of 16 bits fill the 65536 bytes allocated below: 16384 stereo frames,
        // about 0.74 s at 22050.
        shm->samples = 32768;
        shm->submission_chunk = 1;
        shm->sample_position = 0;
        shm->sample_bits = 16;
        shm->rate = 22050;
        shm->buffer = static_cast<uint8_t*>(Hunk_AllocName(65536, "shmbuf"));
    }
    if (shm)
        Con_Message("Sound sampling rate: %i\n", shm->rate);

    snd_paint_time = 0;
    snd_play_time = 0;
    snd_buffer_wraps = 0;
    snd_old_position = 0;
    // These return null unless sound_started is set; a null entry just leaves its ambient channel
    // free.
    snd_ambient_sfx[0] = S_PrepareSound("ambience/water1.wav");
    snd_ambient_sfx[1] = S_PrepareSound("ambience/wind2.wav");
    snd_ambient_sfx[2] = snd_ambient_sfx[3] = nullptr;

    // Comes last, as it sets the channel table and total_channels to their starting state.
    S_SilenceAll(1);
}

// shm is cleared and sound_started dropped before the device is closed, so S_UpdateMix does
// nothing from then on.
void S_ShutdownSystem()
{
    if (!sound_started)
        return;
    S_ShutdownModMusic();
    if (shm)
        shm->game_alive = 0;
    shm = nullptr;
    sound_started = 0;
    if (!snd_simulated)
        SNDDMA_CloseDevice();
}

// ---------------------------------------------------------------------------------------
// The local sound and the commands

void S_LocalSound(const char* name)
{
    if (nosound.value || !sound_started)
        return;
    sfx_t* sfx = S_PrepareSound(name);
    if (!sfx) {
        Con_Message("S_LocalSound: can't cache %s\n", name);
        return;
    }
    // Entity channel -1 takes over the first dynamic channel the view entity already has, so a
    // local sound may cut another of the player's sounds.
    S_PlaySoundAt(cl.view_entity, -1, sfx, kZero, 1, 1);
}

// A sound of the play commands: ".wav" is added to a name without a "."; names the copy
// cannot hold are refused.
static void S_PlayNamed(const char* arg, int entity, float volume_scale, float attenuation)
{
    // Room for 255 characters, the four of ".wav" and the closing zero: 260 in all.
    char name[256 + 4];
    if (strlen(arg) > 255) {
        Con_Message("Sound name too long: %s\n", arg);
        return;
    }
    strcpy(name, arg);
    if (!strchr(arg, '.'))
        strcat(name, ".wav");
    sfx_t* sfx = S_PrepareSound(name);
    // Played at the listener's own position; a refused name gives a null sfx, which S_PlaySoundAt
    // ignores.
    S_PlaySoundAt(entity, 0, sfx, snd_listener_origin, volume_scale, attenuation);
}

static void S_Play_f()
{
    // Counts on across calls, so successive sounds carry different entity numbers.
    static int entity = 345;
    for (int i = 1; i < Cmd_ArgCount(); i++)
        S_PlayNamed(Cmd_Arg(i), entity++, 1.0f, 1.0f);
}

static void S_Play2_f()
{
    static int entity = 345;
    // Attenuation 0 keeps the sound at full strength however far the listener then moves.
    for (int i = 1; i < Cmd_ArgCount(); i++)
        S_PlayNamed(Cmd_Arg(i), entity++, 1.0f, 0.0f);
}

static void S_PlayVol_f()
{
    static int entity = 543;
    // Arguments come in pairs of name and volume; S_PlaySoundAt limits the volume to 0..1.
    for (int i = 1; i < Cmd_ArgCount(); i += 2)
        S_PlayNamed(Cmd_Arg(i), entity++, COM_Atof(Cmd_Arg(i + 1)), 1.0f);
}

static void S_StopSound_f()
{
    S_SilenceAll(1);
}

static void S_SoundList_f()
{
    int total = 0;
    for (int i = 0; i < snd_num_sfx; i++) {
        sfx_t* sfx = &snd_known_sfx[i];
        // Null when the sound's data is not in the cache; such sounds are neither listed nor
        // counted.
        const SoundCache* sc = static_cast<const SoundCache*>(Cache_Get(&sfx->cache));
        if (!sc)
            continue;
        // Bytes of sample data: 11025 frames take 11025 bytes in 8-bit mono and 44100 in 16-bit
        // stereo.
        const int size = sc->length * sc->width * (sc->stereo + 1);
        total += size;
        Con_Message("%s", sc->loop_start >= 0 ? "L" : " ");
        Con_Message("(%2db) %6i : %s\n", sc->width * 8, size, sfx->name);
    }
    Con_Message("Total resident: %i\n", total);
}

static void S_SoundInfo_f()
{
    if (!sound_started || !shm) {
        Con_Message("sound system not started\n");
        return;
    }
    // Prints 1 for stereo and 0 for mono.
    Con_Message("%5d stereo\n", shm->channels - 1);
    Con_Message("%5d samples\n", shm->samples);
    Con_Message("%5d samplepos\n", shm->sample_position);
    Con_Message("%5d samplebits\n", shm->sample_bits);
    Con_Message("%5d submission_chunk\n", shm->submission_chunk);
    Con_Message("%5d speed\n", shm->rate);
    Con_Message("0x%x dma buffer\n", (unsigned)(uintptr_t)shm->buffer);
    Con_Message("%5d total_channels\n", total_channels);
}
