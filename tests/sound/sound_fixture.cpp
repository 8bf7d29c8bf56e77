/*
 * Brings up the real sound system once per process, then puts its globals back to a known state
 * around each test. SetUp points the shared output descriptor, shm, at the fixture's own ring, so
 * tests read there what was mixed. The helpers feed sounds in, either straight into the cache or
 * as files under the game directory, and start them on channels.
 */
#include "sound/sound_fixture.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/host.h"
#include "core/memory.h"
#include "kit/engine_start.h"

namespace {

constexpr int kHeapSize = 64 << 20;
kit::TempBaseDir* base_dir = nullptr;
std::string game_dir;

}  // namespace

void SoundTest::SetUpTestSuite()
{
    // googletest calls this for each suite derived from the fixture, so later suites return here
    // and reuse the running system.
    if (base_dir)
        return;
    base_dir = new kit::TempBaseDir;  // goes with the process
    game_dir = base_dir->path + "/vy1";
    static unsigned char* heap = static_cast<unsigned char*>(malloc(kHeapSize));
    static const char* args[] = {"", "-simsound"};
    COM_InitArgs(2, args);
    kit::StartModelRegistry(heap, kHeapSize, base_dir->path.c_str());
    host_start_params.heap_size = kHeapSize;
    S_InitSystem();
}

void SoundTest::SetUp()
{
    // A fatal failure here skips the test body, though TearDown still runs.
    ASSERT_EQ(sound_started, 1);
    // Channels hold sfx pointers, so they are silenced before the registry count drops to 0 and
    // its slots are reused.
    S_SilenceAll(0);
    Cache_Flush_f();
    snd_num_sfx = 0;
    snd_paint_time = snd_play_time = 0;
    snd_buffer_wraps = snd_old_position = 0;
    snd_block_count = 0;
    snd_simulated = 1;
    memset(&cl, 0, sizeof cl);
    cl.view_entity = 1;
    const float right[3] = {0, -1, 0}, forward[3] = {1, 0, 0}, up[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        snd_listener_origin[i] = 0;
        snd_listener_forward[i] = forward[i];
        snd_listener_right[i] = right[i];
        snd_listener_up[i] = up[i];
    }
    ring.assign(32768, 0);
    descriptor = {1, 1, 0, 2, 32768, 1, 0, 16, 11025, reinterpret_cast<uint8_t*>(ring.data())};
    shm = &descriptor;
    cvars.Set(volume, 1);
    cvars.Set(loadas8bit, 0);
    cvars.Set(precache, 1);
    cvars.Set(_snd_mixahead, 0.1f);
    cvars.Set(ambient_level, 0.3f);
    cvars.Set(ambient_fade, 100);
}

void SoundTest::TearDown()
{
    S_SilenceAll(0);
    Cache_Flush_f();
    shm = &descriptor;
}

const std::string& SoundTest::GameDir()
{
    return game_dir;
}

sfx_t* SoundTest::MakeSound(const char* name, int width, const std::vector<int>& samples, int loop_start)
{
    sfx_t* sfx = S_FindName(name);
    if (!sfx)
        return nullptr;
    const int n = (int)samples.size();
    // Room for the header, the samples and 4 spare bytes: three 16-bit samples take 3 * 2 + 4 = 10
    // bytes past the header.
    SoundCache* sc = static_cast<SoundCache*>(
        Cache_Alloc(&sfx->cache, (int)offsetof(SoundCache, data) + n * width + 4, name));
    sc->length = n;
    sc->loop_start = loop_start;
    sc->rate = shm->rate;
    sc->width = width;
    sc->stereo = 0;
    for (int i = 0; i < n; i++) {
        if (width == 1) {
            // Keeps the two's complement byte: -1 is stored as 255.
            sc->data[i] = (uint8_t)(int8_t)samples[(size_t)i];
        } else {
            const int16_t v = (int16_t)samples[(size_t)i];
            memcpy(sc->data + (size_t)i * 2, &v, 2);
        }
    }
    return sfx;
}

SoundCache* SoundTest::LoadFile(const std::string& name, const kit::Bytes& file)
{
    if (!kit::WriteFile(game_dir + "/sound/" + name, file))
        return nullptr;
    sfx_t* sfx = S_FindName(name.c_str());
    return sfx ? S_LoadSoundData(sfx) : nullptr;
}

// Only writes and registers the file; unlike LoadFile, it does not load the samples.
sfx_t* SoundTest::WriteSound(const std::string& name, const kit::Wav& wav)
{
    if (!kit::WriteFile(game_dir + "/sound/" + name, kit::BuildWav(wav)))
        return nullptr;
    return S_FindName(name.c_str());
}

SoundChannel* SoundTest::PlayUnplaced(sfx_t* sfx, int entity_channel)
{
    static const float origin[3] = {0, 0, 0};
    S_PlaySoundAt(cl.view_entity, entity_channel, sfx, origin, 1, 1);
    // Free channels are taken lowest first: the newest copy is the last one.
    SoundChannel* found = nullptr;
    // No break on a match, so the highest matching channel wins.
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++)
        if (snd_channels[i].sfx == sfx)
            found = &snd_channels[i];
    return found;
}
