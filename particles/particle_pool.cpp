// The main particle pool: one block of records on the hunk with a free list and an active list,
// the texture set the records are drawn with (image files where the game has them, built-in
// images where it does not), the small helpers the spawners share, and the point file shown
// as still particles.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/image.h"
#include "models/model.h"
#include "models/scripts.h"
#include "models/texture.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"

// Shares one block of particle records between two doubly linked lists, free and active. Spawning
// moves the free head to the active head, so the active list runs newest first; releasing clears a
// record and puts it back at the free head. A message share can cut spawning off before the free
// list is empty. The pool has to be built before records can be taken, and the texture set filled
// before its texture numbers mean anything. The point file reader spawns through the same
// allocator, so it obeys both limits.
Particle* particle_pool = nullptr;
int particle_pool_count = 0;
Particle* free_particles = nullptr;
Particle* active_particles = nullptr;
// NAN equals no number, itself included, so a real clock time cannot be mistaken for this unset
// state. Relinking the pool sets it again.
double particle_move_time = NAN;
ParticleTextures particle_textures = {};

// The effect kind of the grass models (the model effects' grass).
constexpr int kGrassEffect = 24;

// ---------------------------------------------------------------------------------------
// The pool

int R_ParticleOption()
{
    // Absent gives -1, present without a usable number gives 0; R_InitParticlePool turns both into
    // the default size.
    const int p = COM_FindArg("-particles");
    if (!p)
        return -1;
    if (p + 1 >= com_arg_count)
        return 0;
    const char* text = com_arg_list[p + 1];
    if (*text == '-')
        return 0;
    // Reading stops at the first character that is not a digit, so "500x" gives 500 and "abc"
    // gives 0. Testing the limit after each digit keeps the value from growing until it overflows.
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > PARTICLE_POOL_MAX)
            return PARTICLE_POOL_MAX;
    }
    return (int)value;
}

// Chains the records in array order and drops the active list without clearing its records, so old
// contents must be dealt with by the caller, as R_ResetParticlePool does.
static void R_LinkFreeParticles()
{
    for (int i = 0; i < particle_pool_count; i++) {
        particle_pool[i].prev = i > 0 ? &particle_pool[i - 1] : nullptr;
        particle_pool[i].next = i + 1 < particle_pool_count ? &particle_pool[i + 1] : nullptr;
    }
    free_particles = particle_pool_count > 0 ? particle_pool : nullptr;
    active_particles = nullptr;
    particle_move_time = NAN;
}

void R_BuildParticlePool(int count)
{
    // At least one record is made, whatever the caller asks for.
    if (count < 1)
        count = 1;
    if (count > PARTICLE_POOL_MAX)
        count = PARTICLE_POOL_MAX;
    particle_pool = static_cast<Particle*>(Hunk_AllocName(count * (int)sizeof(Particle), "particles"));
    particle_pool_count = count;
    R_LinkFreeParticles();
}

// How many records of the default pool the hunk holds: at most a quarter of what is free, so
// that the smallest heap still has room for the sound registry, the pictures and a level.
static int R_DefaultPoolCount()
{
    // The free space lies between the low and high ends of the hunk. If a record took 200 bytes,
    // 8,000,000 free bytes would give 8,000,000 / 4 / 200 = 10,000 records, before the cap at the
    // default.
    const int64_t free_bytes = (int64_t)hunk_total - hunk_low_bytes - hunk_high_bytes;
    const int64_t room = free_bytes / 4 / (int64_t)sizeof(Particle);
    if (room >= PARTICLE_POOL_DEFAULT)
        return PARTICLE_POOL_DEFAULT;
    const int count = room > 1 ? (int)room : 1;
    Con_Message("R_InitParticlePool: room for %i particles\n", count);
    return count;
}

void R_InitParticlePool()
{
    // A count given on the command line skips the quarter-of-the-hunk limit and is held just to
    // the pool maximum.
    int count = R_ParticleOption();
    if (count < 1)
        count = R_DefaultPoolCount();
    R_BuildParticlePool(count);
    R_InitParticleTextures();
}

void R_ResetParticlePool()
{
    if (!particle_pool)
        return;
    // The clearing wipes the list links too, so the relinking has to follow. Pointers to records
    // kept from before now point at free ones.
    memset(static_cast<void*>(particle_pool), 0, sizeof(Particle) * (size_t)particle_pool_count);
    R_LinkFreeParticles();
}

// Records the current message may still take; -1 outside a message.
static int message_records_left = -1;

// Opens a share for as long as the object lives. With a share of 500, a message inside one that
// has 120 left gets 120, and one inside a spent share gets 0; outside a message the saved -1 gives
// the full 500.
ParticleMessageShare::ParticleMessageShare() : saved_(message_records_left)
{
    int share = particle_pool_count / PARTICLE_MESSAGE_SHARE;
    if (share < 1)
        share = 1;
    // Inside another message's share, what that one has left.
    message_records_left = saved_ >= 0 && saved_ < share ? saved_ : share;
}

ParticleMessageShare::~ParticleMessageShare()
{
    // Puts back the count from before this share, which is -1 for the outermost one and lifts the
    // limit. Nested shares must therefore end in the reverse order of their start.
    message_records_left = saved_;
}

bool R_ParticlesLeft()
{
    // The same two conditions R_AllocParticle tests. Outside a message the count is -1, which is
    // not zero and so sets no limit.
    return free_particles && message_records_left != 0;
}

Particle* R_AllocParticle()
{
    // Null means that the pool or the message's share is used up, so callers must check. Nothing
    // but the links is set here: release and reset leave records zeroed, and the spawner fills in
    // the rest.
    Particle* p = free_particles;
    if (!p || message_records_left == 0)
        return nullptr;
    // The test for above zero keeps the -1 of no limit from being counted down.
    if (message_records_left > 0)
        message_records_left--;
    free_particles = p->next;
    if (free_particles)
        free_particles->prev = nullptr;
    p->prev = nullptr;
    p->next = active_particles;
    if (active_particles)
        active_particles->prev = p;
    active_particles = p;
    return p;
}

// The record must be on the active list: one without a predecessor is taken for the active head,
// and active_particles is overwritten. The return value lets a loop over the list go on after the
// release.
Particle* R_ReleaseParticle(Particle* p)
{
    if (!p)
        return nullptr;
    // Read before the record is cleared, which would lose it.
    Particle* next = p->next;
    if (p->prev)
        p->prev->next = next;
    else
        active_particles = next;
    if (next)
        next->prev = p->prev;
    // Clearing also nulls prev, as the new head of the free list needs.
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->next = free_particles;
    if (free_particles)
        free_particles->prev = p;
    free_particles = p;
    return next;
}

Particle* R_FreeParticle(Particle* p)
{
    if (!p)
        return nullptr;
    // A record of kind 0 stays on the active list, so a caller cannot count on the record being
    // gone afterwards.
    if (p->kind == 0)
        return p->next;
    // This kind gets a second stage: the first call changes it to 0x20000 and leaves it active,
    // and a later call with that kind releases it.
    if (p->kind == 0x100000) {
        p->kind = 0x20000;
        return p->next;
    }
    return R_ReleaseParticle(p);
}

bool R_SpawnersReady()
{
    return particle_pool && glow_pool && cl.world_model;
}

float R_SpawnerFrameSeconds()
{
    // The result stays within 0 to 0.1: a frame of 0.25 s counts as 0.1, and a negative or NaN
    // time fails the first test and counts as 0.
    const double t = cl.frame_time;
    if (!(t > 0))
        return 0;
    return t > 0.1 ? 0.1f : (float)t;
}

// ---------------------------------------------------------------------------------------
// The texture set

int R_LoadParticleImage(const char* name)
{
    char path[96];
    snprintf(path, sizeof path, "particle/%s", name);
    // The size globals used below belong to this load, so the upload must come before another
    // image is loaded. The pixels are ours to free once uploaded.
    uint8_t* pixels = loadimage(path, 1);
    if (!pixels)
        return 0;
    char identifier[64];
    snprintf(identifier, sizeof identifier, "%s", name);
    const int texture = GL_LoadTexture(identifier, loaded_image_width, loaded_image_height, pixels, 1, 1, 4);
    free(pixels);
    return texture;
}

namespace {

// Shared by the fallbacks: BuiltIn uploads whatever was drawn here last, so the matching
// R_BuildParticleImage call must come first.
uint8_t work_image[PARTICLE_IMAGE_SIZE * PARTICLE_IMAGE_SIZE * 4];

int BuiltIn(const char* identifier)
{
    char id[64];
    snprintf(id, sizeof id, "%s", identifier);
    return GL_LoadTexture(id, PARTICLE_IMAGE_SIZE, PARTICLE_IMAGE_SIZE, work_image, 1, 1, 4);
}

// The image file of the name, else the work image under the identifier.
int ImageOrBuiltIn(const char* name, const char* identifier)
{
    const int texture = R_LoadParticleImage(name);
    return texture ? texture : BuiltIn(identifier);
}

// The texture scripts' grass models and images, loaded at start-up; the grass models take the
// grass effect.
void LoadTextureScriptAssets()
{
    // Entry 0 is passed over, as are entries without a name.
    for (int i = 1; i < MAX_TEXTURE_SCRIPTS; i++) {
        TextureScript* e = &texture_scripts[i];
        if (!e->name[0])
            continue;
        // The assignment inside the test keeps a failed load as null and skips setting the effect
        // on it.
        if (e->grass_model_name[0])
            if ((e->grass_model = Mod_GetModel(e->grass_model_name, 0)))
                e->grass_model->effect = static_cast<EffectKind>(kGrassEffect);
        if (e->grass2_model_name[0])
            if ((e->grass2_model = Mod_GetModel(e->grass2_model_name, 0)))
                e->grass2_model->effect = static_cast<EffectKind>(kGrassEffect);
        if (e->map) {
            // Without an image name of its own, the entry uses its script name, and the field
            // keeps that name.
            if (!e->base_image[0])
                snprintf(e->base_image, sizeof e->base_image, "%s", e->name);
            e->base_texture = GL_LoadTextureFile(e->base_image, 0, 1);
        }
    }
    // Needs the grass model already loaded, so R_InitParticleTextures fetches it before calling
    // here.
    if (particle_textures.grass)
        particle_textures.grass->effect = static_cast<EffectKind>(kGrassEffect);
}

}  // namespace

void R_InitParticleTextures()
{
    ParticleTextures& t = particle_textures;
    t = {};
    t.grass = Mod_GetModel("textures/grass.mdl", 0);
    t.sphere = Mod_GetModel("textures/_sphere.md3", 0);
    t.cloud = GL_LoadTextureFile(r_cloudimage.string, 0, 1);
    if (!t.cloud)
        Con_DevMessage("Cant find cloud texture '%s'\n", r_cloudimage.string);
    else
        Con_DevMessage("Cloud image ok\n");

    LoadTextureScriptAssets();

    // The first of three names that loads wins. The geodetail texture below has no second choice
    // and may stay 0.
    t.detail = GL_LoadTextureFile("textures/corvalen_detail.pcx", 0, 1);
    if (!t.detail)
        t.detail = GL_LoadTextureFile("textures/detail.pcx", 0, 1);
    if (!t.detail)
        t.detail = GL_LoadTextureFile("textures/detail", 0, 1);
    t.geodetail = GL_LoadTextureFile("textures/corvalen_geodetail.tga", 0, 1);

    R_BuildParticleImage(PIMG_SOFT_DOT, work_image);
    // A game's file can replace this one, while bparticle is the built-in dot in every case.
    t.particle = ImageOrBuiltIn("particle", "particle");
    t.bparticle = BuiltIn("bparticle");
    // The flies have no built-in shape; a missing one borrows t.particle, which must therefore be
    // loaded by now.
    int* flies[3] = {&t.fly0, &t.fly1, &t.fly2};
    for (int i = 0; i < 3; i++) {
        char name[8];
        snprintf(name, sizeof name, "fly%d", i);
        *flies[i] = R_LoadParticleImage(name);
    }
    for (int* fly : flies)
        if (!*fly)
            *fly = t.particle;
    // The soft dot is still in the work image and serves as the fallback here too.
    t.fglow = ImageOrBuiltIn("fglow", "flareglow");

    // Pairs of the replaceable cloud and its built-in twin, both made from one drawing.
    int* smokes[4][2] = {{&t.smoke1, &t.b_smoke1}, {&t.smoke2, &t.b_smoke2},
                         {&t.smoke3, &t.b_smoke3}, {&t.smoke4, &t.b_smoke4}};
    for (int i = 0; i < 4; i++) {
        R_BuildParticleImage(static_cast<ParticleImage>(PIMG_SMOKE1 + i), work_image);
        char name[16], built[16];
        snprintf(name, sizeof name, "smoke%d", i + 1);
        snprintf(built, sizeof built, "b_smoke%d", i + 1);
        *smokes[i][0] = ImageOrBuiltIn(name, name);
        *smokes[i][1] = BuiltIn(built);
    }

    R_BuildParticleImage(PIMG_BLOOD, work_image);
    t.blood = ImageOrBuiltIn("blood", "blood");
    R_BuildParticleImage(PIMG_BUBBLE, work_image);
    t.bubble = ImageOrBuiltIn("bubble", "bubble");
    R_BuildParticleImage(PIMG_SNOWFLAKE, work_image);
    t.snow = ImageOrBuiltIn("snow", "snow");
    t.snow1 = ImageOrBuiltIn("snow1", "snow1");
    t.snow2 = ImageOrBuiltIn("snow2", "snow2");
    R_BuildParticleImage(PIMG_STREAK, work_image);
    t.rain = ImageOrBuiltIn("rain_tex", "rain");

    // Drawn again because the shapes since then have overwritten the dot.
    R_BuildParticleImage(PIMG_SOFT_DOT, work_image);
    t.fire = ImageOrBuiltIn("fire", "fire");
    for (int i = 0; i < 6; i++) {
        char name[16];
        snprintf(name, sizeof name, "fcycle%d", i);
        t.fcycle[i] = ImageOrBuiltIn(name, "fire");
    }

    R_BuildParticleImage(PIMG_GLOW, work_image);
    t.flare = ImageOrBuiltIn("flare", "flare");
    t.bolt = ImageOrBuiltIn("bolt", "bolt");
    R_BuildParticleImage(PIMG_CURRENCY, work_image);
    t.money = ImageOrBuiltIn("money", "money");
    R_BuildParticleImage(PIMG_FLAME, work_image);
    t.flama = ImageOrBuiltIn("flama", "flama");
    R_BuildParticleImage(PIMG_RING, work_image);
    t.circle = ImageOrBuiltIn("circle", "circle");
    R_BuildParticleImage(PIMG_FOCUS, work_image);
    t.focus = ImageOrBuiltIn("focus", "focus");
    // The focus spot, drawn last, is also the fallback for these four.
    int* zings[4] = {&t.zing1, &t.zing2, &t.zing3, &t.zing4};
    for (int i = 0; i < 4; i++) {
        char name[8];
        snprintf(name, sizeof name, "zing%d", i + 1);
        *zings[i] = ImageOrBuiltIn(name, name);
    }
}

int R_RandomParticleTexture(int picker_class)
{
    const ParticleTextures& t = particle_textures;
    switch (picker_class) {
    case 1: {
        // 0 to 4 pick a flame frame, 6 a smoke through class 5 and 7 the flama image; 5, and 8 at
        // the very top of the range, give the plain particle. The last frame, fcycle[5], is not
        // picked here.
        const int i = (int)CL_RandomUpTo(8);
        if (i <= 4)
            return t.fcycle[i];
        if (i == 6)
            return R_RandomParticleTexture(5);
        return i == 7 ? t.flama : t.particle;
    }
    case 2:
        // A set first bit gives the dot; otherwise a second draw chooses between two smokes.
        if (Sys_Random() & 1)
            return t.particle;
        return (Sys_Random() & 1) ? t.smoke1 : t.smoke2;
    case 3: {
        // 3 comes up only when the generator gives its largest value: the texture made next.
        const int snow[4] = {t.snow, t.snow1, t.snow2, t.rain};
        return snow[(int)CL_RandomUpTo(3)];
    }
    case 4: {
        const int zing[4] = {t.zing1, t.zing2, t.zing3, t.zing4};
        // As with the snow, the fourth entry comes up just at the generator's largest value; the
        // array holds it so that the index stays inside.
        return zing[(int)CL_RandomUpTo(3)];
    }
    case 5: {
        const int smoke[4] = {t.smoke1, t.b_smoke1, t.smoke2, t.b_smoke2};
        return smoke[Sys_Random() & 3];
    }
    case 6: {
        const int smoke[4] = {t.b_smoke1, t.b_smoke2, t.b_smoke3, t.b_smoke4};
        return smoke[(int)(1 + CL_RandomUpTo(3)) - 1];
    }
    case 7: {
        const int fly[3] = {t.fly0, t.fly1, t.fly2};
        return fly[(int)CL_RandomUpTo(2)];
    }
    default:
        return t.particle;
    }
}

void R_SparkColour(int colour_class, Particle* p)
{
    // Other classes stop at the first test and draw no random number, so they leave the
    // generator's sequence alone.
    if (colour_class == 1 && !(Sys_Random() & 1)) {
        p->red = 255, p->green = 200, p->blue = 100;
        return;
    }
    p->red = p->green = p->blue = 99;
}

int R_VectorDistanceSum(const float a[3], const float b[3])
{
    // Distance along the axes, not in a straight line: from (0, 0, 0) to (3, -4, 5.5) it is 12.5,
    // returned as 12.
    const double sum = std::fabs((double)a[0] - b[0]) + std::fabs((double)a[1] - b[1]) +
                       std::fabs((double)a[2] - b[2]);
    // Written as a negated test so that NaN lands here as well. NaN gives 0 and larger sums give
    // INT_MAX, since converting either to int is undefined.
    if (!(sum < INT_MAX))
        return sum != sum ? 0 : INT_MAX;
    return (int)sum;
}

// ---------------------------------------------------------------------------------------
// The point file

namespace {

// Numbers read from a file's stream no further than its length: inside a pack the stream goes
// on into the next entry.
class PointFileReader {
public:
    PointFileReader(FILE* stream, int length) : stream_(stream), remaining_(length > 0 ? length : 0) {}

    // The next number, as "%f" reads it; false at the end, at text that is not a number,
    // and at a number that is not finite.
    bool Number(float* out)
    {
        for (;;) {
            Fill(1);
            if (pos_ >= length_)
                return false;
            if (!isspace((unsigned char)buffer_[pos_]))
                break;
            pos_++;
        }
        // Looks far enough ahead that a number lying across the window's end is not cut in two.
        Fill(kLongestNumber);
        char* end = nullptr;
        const float value = strtof(buffer_ + pos_, &end);
        if (end == buffer_ + pos_)
            return false;
        // A number running on past the window is longer than any that reads.
        if (end == buffer_ + length_ && remaining_ > 0)
            return false;
        // Stops at "nan", "inf" and numbers too large for a float, such as 1e99. The position does
        // not move on a failure.
        if (!std::isfinite(value))
            return false;
        pos_ = (int)(end - buffer_);
        *out = value;
        return true;
    }

private:
    static constexpr int kWindow = 4096;
    static constexpr int kLongestNumber = 512;

    // At least `want` bytes ahead of the position, or all that is left.
    void Fill(int want)
    {
        // With 96 unread bytes at position 4000 and 512 wanted, the 96 move to the front and up to
        // 4000 more are read behind them.
        if (length_ - pos_ >= want || remaining_ == 0)
            return;
        memmove(buffer_, buffer_ + pos_, (size_t)(length_ - pos_));
        length_ -= pos_;
        pos_ = 0;
        while (length_ < kWindow && remaining_ > 0) {
            const size_t room = (size_t)(kWindow - length_);
            const size_t ask = (size_t)remaining_ < room ? (size_t)remaining_ : room;
            const size_t got = fread(buffer_ + length_, 1, ask, stream_);
            // A stream that ends or fails early counts as finished; otherwise the loop would go on
            // asking.
            if (got == 0) {
                remaining_ = 0;
                break;
            }
            length_ += (int)got;
            remaining_ -= (int)got;
        }
        // strtof needs the terminator. The buffer has one byte more than the window, so it fits
        // even when the window is full.
        buffer_[length_] = 0;
    }

    FILE* stream_;
    // Bytes of the file not yet taken from the stream, which bounds the reads.
    int remaining_;
    char buffer_[kWindow + 1] = {};
    int length_ = 0;
    int pos_ = 0;
};

}  // namespace

// Takes over the stream and closes it on both ways out. Returns the number of points placed.
int R_ReadPointStream(FILE* stream, int length, const char* path)
{
    Con_Message("Reading %s...\n", path);
    PointFileReader reader(stream, length);
    int n = 0;
    float point[3];
    // A last point with fewer than three numbers is dropped.
    while (reader.Number(&point[0]) && reader.Number(&point[1]) && reader.Number(&point[2])) {
        n++;
        Particle* p = R_AllocParticle();
        // The point just read was counted but got no record, hence n - 1.
        if (!p) {
            fclose(stream);
            return n - 1;
        }
        p->texture = particle_textures.particle;
        p->die_time = 99;
        p->alpha = 200;
        p->size = 2;
        // Steps backwards through the first 16 palette entries: point 1 takes 15, point 2 takes
        // 14, point 16 takes 0 and point 17 takes 15 again.
        const uint8_t* rgba = reinterpret_cast<const uint8_t*>(&palette_rgba_table[(-n) & 15]);
        p->red = rgba[0], p->green = rgba[1], p->blue = rgba[2];
        for (int i = 0; i < 3; i++)
            p->origin[i] = point[i];
        p->additive = 1;
    }
    fclose(stream);
    Con_Message("%i points read\n", n);
    return n;
}

int R_ReadPointFile(const char* path)
{
    FILE* stream = nullptr;
    const int length = COM_FindFileStream(path, &stream);
    // The -1 tells a file that did not open from one without points, which gives 0.
    if (length < 0 || !stream) {
        Con_Message("couldn't open %s\n", path);
        return -1;
    }
    return R_ReadPointStream(stream, length, path);
}

void R_PointFileCommand()
{
    // The file name comes from the running server's map, and the points need the pool.
    if (!SV_IsActive() || !R_SpawnersReady())
        return;
    char path[128];
    snprintf(path, sizeof path, "maps/%s.pts", server_state.map_name);
    R_ReadPointFile(path);
}
