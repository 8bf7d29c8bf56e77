// Sprites: models of flat images that face the viewer, single frames or groups of frames
// that cycle in time. The data lives on the level's hunk; the model's cache user points at
// its SpriteModelData.
#pragma once

#include <cstdint>

enum {
    SPRITE_VERSION = 1,
    SPRITE_HEADER_SIZE = 36,
    SPRITE_ORIENTED = 3,  // turned by the entity's angles; every other type faces the view
};

struct SpriteFrame {
    int width, height;
    float up, down, left, right;  // sprite units from the entity's origin
    int texnum;
};

struct SpriteFrameGroup {
    int numframes;
    float* intervals;  // the end time of each frame within the group's cycle, in seconds
    SpriteFrame* frames[];
};

struct SpriteFrameSlot {
    int kind;  // 0 a single frame, anything else a group
    SpriteFrame* frame;       // a single frame
    SpriteFrameGroup* group;  // a group
};

struct SpriteModelData {
    int orientation;
    int maxwidth, maxheight;
    int numframes;
    float beamlength;
    SpriteFrameSlot frames[];
};

// The frame of a sprite to show for an entity frame number at a time (the entity's time
// base plus the client time): the frame number wraps around the frame count (a negative one
// too); a group shows the first frame whose interval ends after the time within its cycle.
const SpriteFrame* Sprite_FrameAt(const SpriteModelData* sprite, int frame, float time);

// The sprite loader's readers (Mod_LoadSpriteModel is declared with the registry): one frame
// image, numbered for its texture name, and one group of frames; each returns the position
// after what it read.
const uint8_t* Mod_LoadSpriteFrame(const uint8_t* data, SpriteFrame** out, int number);
const uint8_t* Mod_LoadSpriteGroup(const uint8_t* data, SpriteFrameGroup** out, int group_number);
