// Sprite writer ("VYSP", version 1): single frames and groups of frame images, with the
// counts and sizes listed as FileFields for tests that break them on purpose.
//
//     kit::Sprite spr;
//     spr.frames.push_back(kit::SpriteSingle(kit::SpriteFlatImage(16, 16, 7)));
//     kit::Bytes file = kit::BuildSprite(spr);
#pragma once

#include <vector>

#include "kit/fields.h"
#include "kit/kit.h"

namespace kit {

struct SpriteImage {
    int32_t origin_x = 0, origin_y = 0;  // default: centred on the entity
    int32_t width = 0, height = 0;
    Bytes pixels;  // width x height palette indexes, rows from the top
};

struct SpriteFrameEntry {
    bool group = false;
    std::vector<SpriteImage> images;  // one for a single frame
    std::vector<float> intervals;     // a group's end times; empty: 0.1 apart
};

struct Sprite {
    int32_t version = 1;
    int32_t orientation = 0;  // 3: oriented by the entity's angles
    float radius = 0;
    int32_t maxwidth = -1, maxheight = -1;  // -1: the largest image's
    float beamlength = 0;
    int32_t sync_type = 0;
    std::vector<SpriteFrameEntry> frames;
};

constexpr size_t kSpriteVersionAt = 4, kSpriteMaxWidthAt = 16, kSpriteMaxHeightAt = 20,
                 kSpriteNumFramesAt = 24;

// An image of width x height all of one index, with its origin at its centre.
SpriteImage SpriteFlatImage(int32_t width, int32_t height, uint8_t index);
SpriteFrameEntry SpriteSingle(const SpriteImage& image);
SpriteFrameEntry SpriteGroup(const std::vector<SpriteImage>& images, const std::vector<float>& intervals = {});

Bytes BuildSprite(const Sprite& sprite, FileFields* fields = nullptr);

}  // namespace kit
