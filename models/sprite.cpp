// Sprite and picture models. A sprite frame's image comes from an image file named after
// the sprite and the frame when there is one, else from the palette pixels in the file.
//
// Counts and sizes are checked against the file before anything is allocated for them: a
// file that ends inside its frames, or has a group without frames, is refused with
// Host_Error.
#include "models/sprite.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/common.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/brush_file.h"
#include "models/image.h"
#include "models/model.h"
#include "models/model_load.h"
#include "models/texture.h"
#include "render/render.h"

namespace {

enum {
    FRAME_IMAGE_HEADER = 16,
    SMALLEST_FRAME = 4 + FRAME_IMAGE_HEADER,  // a kind and an empty image
};

// Set by Mod_LoadSpriteModel for the load in progress. The frame and group readers check their
// positions against this pair, so they work only on pointers into that file.
const uint8_t* sprite_file;
int sprite_file_length;

// Returns p when count bytes from it lie in the file, so that a check can wrap the read it guards.
// Callers do not test the result and rely on Host_Error not returning.
const uint8_t* SpriteBytes(const uint8_t* p, int64_t count, const char* function)
{
    if (!Mod_InFile(p - sprite_file, count, sprite_file_length))
        Host_Error("%s: %s is truncated", function, loadmodel->name);
    return p;
}

int64_t SpriteBytesLeft(const uint8_t* p) { return sprite_file_length - (p - sprite_file); }

}  // namespace

const uint8_t* Mod_LoadSpriteFrame(const uint8_t* data, SpriteFrame** out, int number)
{
    SpriteBytes(data, FRAME_IMAGE_HEADER, "Mod_LoadSpriteFrame");
    const int origin_x = ReadI32(data), origin_y = ReadI32(data + 4);
    const int width = ReadI32(data + 8), height = ReadI32(data + 12);
    if (width < 0 || height < 0)
        Host_Error("Mod_LoadSpriteFrame: %s has a frame of %d x %d", loadmodel->name, width, height);
    // Multiplied in 64 bits: 65536 x 65536 would overflow an int before the check could refuse it.
    const int64_t size = static_cast<int64_t>(width) * height;
    // Checked even if an image file replaces these pixels, because the position of what follows
    // depends on their size.
    const uint8_t* pixels = SpriteBytes(data + FRAME_IMAGE_HEADER, size, "Mod_LoadSpriteFrame");

    SpriteFrame* frame = static_cast<SpriteFrame*>(Hunk_AllocName(sizeof(SpriteFrame), mod_block_name));
    *out = frame;
    frame->width = width;
    frame->height = height;
    frame->up = static_cast<float>(origin_y);
    // The difference is taken in double since extreme file values would overflow an int. A 16 x 16
    // frame with origin -8, 8 spans -8 to 8 both ways.
    frame->down = static_cast<float>(static_cast<double>(origin_y) - height);
    frame->left = static_cast<float>(origin_x);
    frame->right = static_cast<float>(static_cast<double>(origin_x) + width);

    char base[MAX_MODEL_NAME];
    COM_DropExtension(loadmodel->name, base, sizeof base);
    char name[MAX_MODEL_NAME + 16];
    snprintf(name, sizeof name, "%s_%i", base, number);
    // Frame 3 of "progs/flame.spr" is first sought as "progs/flame_3". A result of 0 sends it to
    // the palette pixels, which are loaded under the name "progs/flame.spr_3".
    frame->texnum = GL_LoadTextureFile(name, 0, 1);
    if (!frame->texnum) {
        snprintf(name, sizeof name, "%s_%i", loadmodel->name, number);
        frame->texnum = GL_LoadTexture(name, width, height, pixels, 1, 1, 1);
    }
    return pixels + size;
}

const uint8_t* Mod_LoadSpriteGroup(const uint8_t* data, SpriteFrameGroup** out, int group_number)
{
    const int count = ReadI32(SpriteBytes(data, 4, "Mod_LoadSpriteGroup"));
    // A group without frames would make Sprite_FrameAt read intervals[-1].
    if (count < 1)
        Host_Error("Mod_LoadSpriteGroup: %s has a group of %d frames", loadmodel->name, count);
    // Each frame takes an interval and an image header at least.
    if (count > (SpriteBytesLeft(data) - 4) / (4 + FRAME_IMAGE_HEADER))
        Host_Error("Mod_LoadSpriteGroup: %s is truncated", loadmodel->name);

    // The bound above keeps these sizes within an int: with 100 bytes left from the count on, at
    // most (100 - 4) / 20 = 4 frames pass.
    SpriteFrameGroup* group = static_cast<SpriteFrameGroup*>(
        Hunk_AllocName(static_cast<int>(sizeof(SpriteFrameGroup) + sizeof(SpriteFrame*) * static_cast<size_t>(count)), mod_block_name));
    *out = group;
    group->numframes = count;
    group->intervals = static_cast<float*>(Hunk_AllocName(4 * count, mod_block_name));

    const uint8_t* p = data + 4;
    // All intervals come before the first frame, so p ends at the frame images. The count test has
    // already covered these reads.
    for (int i = 0; i < count; i++, p += 4) {
        float interval = ReadF32(p);
        // Written as a negation so that NaN is refused too. The last interval becomes a divisor in
        // Sprite_FrameAt.
        if (!(interval > 0))
            Host_Error("Mod_LoadSpriteGroup: interval<=0");
        group->intervals[i] = interval;
    }
    for (int j = 0; j < count; j++)
        p = Mod_LoadSpriteFrame(p, &group->frames[j], j + 100 * group_number);
    return p;
}

void Mod_LoadSpriteModel(Model* model, uint8_t* data, int length)
{
    sprite_file = data;
    sprite_file_length = length;
    SpriteBytes(data, 8, "Mod_LoadSpriteModel");
    const int version = ReadI32(data + 4);
    if (version != SPRITE_VERSION)
        Sys_FatalError("%s has wrong version number (%i should be %i)", model->name, version, SPRITE_VERSION);
    SpriteBytes(data, SPRITE_HEADER_SIZE, "Mod_LoadSpriteModel");

    const int numframes = ReadI32(data + 24);
    if (numframes < 1)
        Host_Error("Mod_LoadSpriteModel: Invalid # of frames: %d\n", numframes);
    if (numframes > (length - SPRITE_HEADER_SIZE) / SMALLEST_FRAME)
        Host_Error("Mod_LoadSpriteModel: %s is truncated", model->name);

    // Version, header size and frame count are tested before this release, so a file refused by
    // them has not cost the model its earlier data.
    Mod_ReleaseModelData(model);
    ModHunkMark mark;
    SpriteModelData* sprite = static_cast<SpriteModelData*>(Hunk_AllocName(
        static_cast<int>(sizeof(SpriteModelData) + sizeof(SpriteFrameSlot) * static_cast<size_t>(numframes)), mod_block_name));
    sprite->orientation = ReadI32(data + 8);
    sprite->maxwidth = ReadI32(data + 16);
    sprite->maxheight = ReadI32(data + 20);
    sprite->beamlength = ReadF32(data + 28);
    sprite->numframes = numframes;
    model->sync_type = ReadI32(data + 32);
    // The halving is done on integers: a maxwidth of 33 gives 16.
    const float half_width = static_cast<float>(sprite->maxwidth / 2);
    const float half_height = static_cast<float>(sprite->maxheight / 2);
    model->mins[0] = model->mins[1] = -half_width;
    model->maxs[0] = model->maxs[1] = half_width;
    model->mins[2] = -half_height;
    model->maxs[2] = half_height;
    model->numframes = numframes;

    const uint8_t* p = data + SPRITE_HEADER_SIZE;
    for (int i = 0; i < numframes; i++) {
        SpriteFrameSlot& slot = sprite->frames[i];
        slot.kind = ReadI32(SpriteBytes(p, 4, "Mod_LoadSpriteModel"));
        p += 4;
        if (slot.kind == 0)
            p = Mod_LoadSpriteFrame(p, &slot.frame, i);
        else
            p = Mod_LoadSpriteGroup(p, &slot.group, i);
    }

    // Set only after each slot has been read, so the model is not pointed at a half-filled sprite.
    model->cache.data = sprite;
    model->type = MOD_SPRITE;
    mark.Keep();
    Mod_ApplyEffectPresets(model);
    Mod_ApplyModelScript(model->name, model);
}

void Mod_LoadPictureModel(Model* model, uint8_t*, int)
{
    // The picture cache reads the image itself; no presets, no model script.
    model->picture = Draw_CachePic(model->name);
    model->type = MOD_PICTURE;
}

const SpriteFrame* Sprite_FrameAt(const SpriteModelData* sprite, int frame, float time)
{
    // The loader guarantees at least one frame. The remainder keeps the sign of frame, so -1 of 4
    // frames gives -1 and then 3.
    int i = frame % sprite->numframes;
    if (i < 0)
        i += sprite->numframes;
    const SpriteFrameSlot& slot = sprite->frames[i];
    if (slot.kind == 0)
        return slot.frame;

    const SpriteFrameGroup* group = slot.group;
    const int n = group->numframes;
    const float full = group->intervals[n - 1];
    // The time within the cycle: ends of 0.1, 0.2 and 0.3 at time 0.75 give 0.75 - 0.3 * 2 = 0.15,
    // so the second frame shows. A negative time gives a target of 0 or less, and thus the first
    // frame.
    const float target = time - full * std::trunc(time / full);
    for (int j = 0; j < n - 1; j++)
        if (group->intervals[j] > target)
            return group->frames[j];
    return group->frames[n - 1];
}
