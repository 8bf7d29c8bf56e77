/*
 * Makes sprite images and frames and lays them out as a sprite file. BuildSprite writes a 36-byte
 * header, then for each frame its kind, a group's image count and times, and the images. On
 * request it also appends to a list the byte positions of the frame count, the first frame's kind,
 * the first group's image count and the first image's size, taking the offsets as it writes.
 */
#include "kit/sprite.h"

#include <algorithm>
#include <string>

namespace kit {

SpriteImage SpriteFlatImage(int32_t width, int32_t height, uint8_t index)
{
    SpriteImage image;
    image.width = width;
    image.height = height;
    // The origin is the top-left corner relative to the centre, with y upwards: 16 x 16 gives (-8,
    // 8). Odd sizes round towards zero, so 7 gives -3 and 3.
    image.origin_x = -width / 2;
    image.origin_y = height / 2;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
    return image;
}

SpriteFrameEntry SpriteSingle(const SpriteImage& image) { return {false, {image}, {}}; }

SpriteFrameEntry SpriteGroup(const std::vector<SpriteImage>& images, const std::vector<float>& intervals)
{
    return {true, images, intervals};
}

Bytes BuildSprite(const Sprite& sprite, FileFields* fields)
{
    int32_t maxwidth = 0, maxheight = 0;
    for (const SpriteFrameEntry& f : sprite.frames)
        for (const SpriteImage& image : f.images) {
            maxwidth = std::max(maxwidth, image.width);
            maxheight = std::max(maxheight, image.height);
        }
    Bytes out;
    PutName(out, "VYSP", 4);
    PutI32(out, sprite.version);
    PutI32(out, sprite.orientation);
    PutF32(out, sprite.radius);
    // Zero is kept as an explicit size; only a negative value asks for the largest image's.
    PutI32(out, sprite.maxwidth >= 0 ? sprite.maxwidth : maxwidth);
    PutI32(out, sprite.maxheight >= 0 ? sprite.maxheight : maxheight);
    PutI32(out, static_cast<int32_t>(sprite.frames.size()));
    PutF32(out, sprite.beamlength);
    PutI32(out, sprite.sync_type);
    if (fields)
        fields->push_back({"frames", kSpriteNumFramesAt, 4});

    bool group_noted = false, image_noted = false;
    for (size_t i = 0; i < sprite.frames.size(); i++) {
        const SpriteFrameEntry& f = sprite.frames[i];
        if (fields && i == 0)
            fields->push_back({"frame 0 kind", out.size(), 4});
        PutI32(out, f.group ? 1 : 0);
        if (f.group) {
            if (fields && !group_noted)
                fields->push_back({"frame " + std::to_string(i) + " images", out.size(), 4});
            group_noted = true;
            PutI32(out, static_cast<int32_t>(f.images.size()));
            // The number of times follows the images, not the intervals: extra ones are dropped
            // and missing ones filled by position, so {0.05} with three images gives 0.05, 0.2,
            // 0.3.
            for (size_t j = 0; j < f.images.size(); j++)
                PutF32(out, j < f.intervals.size() ? f.intervals[j] : 0.1f * static_cast<float>(j + 1));
        }
        for (const SpriteImage& image : f.images) {
            if (fields && !image_noted) {
                // Nothing of the image is written yet; its two origin fields take the first 8
                // bytes.
                fields->push_back({"image width", out.size() + 8, 4});
                fields->push_back({"image height", out.size() + 12, 4});
            }
            image_noted = true;
            PutI32(out, image.origin_x);
            PutI32(out, image.origin_y);
            PutI32(out, image.width);
            PutI32(out, image.height);
            PutBytes(out, image.pixels.data(), image.pixels.size());
        }
    }
    return out;
}

}  // namespace kit
