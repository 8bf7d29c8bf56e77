// The built-in particle images: 32 x 32, white, with an alpha shape of their own each (soft
// dot, smoke clouds, blood, bubble, snowflake, rain streak, glow, currency sign, flame, ring and
// focus spot). They stand in for the image files a game does not have.
#include <algorithm>
#include <cmath>

#include "particles/particles.h"

namespace {

constexpr int kSize = PARTICLE_IMAGE_SIZE;
constexpr float kCentre = (kSize - 1) * 0.5f;

float Clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// A smooth bump: 1 at the centre, 0 at the radius and beyond.
float Bump(float dx, float dy, float radius)
{
    const float d = std::sqrt(dx * dx + dy * dy) / radius;
    if (d >= 1)
        return 0;
    const float c = std::cos(d * 1.5707963f);
    return c * c;
}

// The alpha (0 .. 1) of the image at pixel x, y (rows from the top).
float Alpha(ParticleImage image, int x, int y)
{
    const float dx = x - kCentre, dy = y - kCentre;
    const float r = std::sqrt(dx * dx + dy * dy);
    switch (image) {
    case PIMG_SOFT_DOT:
        return Bump(dx, dy, 8.5f);
    case PIMG_SMOKE1:
    case PIMG_SMOKE2:
    case PIMG_SMOKE3:
    case PIMG_SMOKE4: {
        // Lumps around the middle, placed differently for each cloud.
        const int k = image - PIMG_SMOKE1;
        float a = Bump(dx, dy, 11);
        for (int i = 0; i < 5; i++) {
            const float angle = (float)(i * 1.2566371 + k * 0.7);
            const float reach = 5.0f + (float)((i * 3 + k) % 4);
            const float lump = 6.0f + (float)((i + 2 * k) % 3);
            a = std::max(a, 0.8f * Bump(dx - reach * std::cos(angle), dy - reach * std::sin(angle), lump));
        }
        return a;
    }
    case PIMG_BLOOD: {
        float a = Bump(dx, dy, 9);
        const float drops[4][3] = {{8, -7, 3.5f}, {-9, 5, 3}, {6, 10, 2.5f}, {-6, -10, 2.5f}};
        for (const auto& d : drops)
            a = std::max(a, Bump(dx - d[0], dy - d[1], d[2]));
        return a;
    }
    case PIMG_BUBBLE: {
        const float ring = Clamp01(1 - std::fabs(r - 12) / 2);
        const float highlight = Bump(dx + 5, dy + 5, 3.5f);
        return std::max(ring * 0.75f, highlight);
    }
    case PIMG_SNOWFLAKE: {
        if (r > 14)
            return 0;
        // The distance to the nearest of three lines through the centre (six arms).
        float nearest = 99;
        for (int i = 0; i < 3; i++) {
            const float angle = (float)(i * 1.0471976);
            nearest = std::min(nearest, std::fabs(dx * std::sin(angle) - dy * std::cos(angle)));
        }
        return Clamp01(1.5f - nearest) * Clamp01((14 - r) / 3);
    }
    case PIMG_STREAK:
        return (x >= 14 && x <= 17) ? 1 : 0;
    case PIMG_GLOW: {
        // A bright core in a halo that fades out before the edges.
        const float halo = Clamp01(1 - r / 15);
        return Clamp01(halo * halo * 0.55f + Bump(dx, dy, 5) * 0.45f);
    }
    case PIMG_CURRENCY: {
        // A dollar sign: a bar through an S of three strokes and two half sides.
        const bool bar = x >= 15 && x <= 16 && y >= 3 && y <= 28;
        const bool strokes = x >= 9 && x <= 22 && ((y >= 6 && y <= 7) || (y >= 15 && y <= 16) || (y >= 24 && y <= 25));
        const bool left = x >= 9 && x <= 10 && y >= 6 && y <= 16;
        const bool right = x >= 21 && x <= 22 && y >= 15 && y <= 25;
        return bar || strokes || left || right ? 1 : 0;
    }
    case PIMG_FLAME: {
        // A tongue: round at the bottom, narrowing to a point at the top.
        const float top = 3, bottom = 28;
        if (y < top || y > bottom)
            return 0;
        const float t = (y - top) / (bottom - top);  // 0 at the tip, 1 at the foot
        const float half = 9 * std::sqrt(t) * Clamp01((1 - t) * 4 + 0.2f);
        if (half <= 0)
            return 0;
        return Clamp01(1 - std::fabs(dx) / half) * Clamp01(t * 3);
    }
    case PIMG_RING:
        return (r >= 12 && r <= 14.5f) ? 1 : 0;
    case PIMG_FOCUS: {
        // Stored values of a spot near the top, taken through 0.7 v - 41.
        const float v = 255 * Bump(dx, y - 9.0f, 14);
        return std::max(0.0f, std::trunc(0.7f * v - 41)) / 255;
    }
    default:
        return 0;
    }
}

}  // namespace

void R_BuildParticleImage(ParticleImage image, uint8_t rgba[PARTICLE_IMAGE_SIZE * PARTICLE_IMAGE_SIZE * 4])
{
    // The shape's brightest pixel is given the image's peak alpha.
    static const int kPeak[PIMG_COUNT] = {255, 203, 203, 203, 203, 165, 246, 254, 130, 223, 255, 239, 255, 0};
    float alpha[kSize * kSize], most = 0;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++) {
            alpha[y * kSize + x] = Clamp01(Alpha(image, x, y));
            most = std::max(most, alpha[y * kSize + x]);
        }
    for (int i = 0; i < kSize * kSize; i++) {
        uint8_t* p = rgba + i * 4;
        p[0] = p[1] = p[2] = 255;
        // The focus spot keeps its transformed values as they are.
        const float a = image == PIMG_FOCUS || most == 0 ? alpha[i] * 255 : alpha[i] / most * (float)kPeak[image];
        p[3] = (uint8_t)std::lround(a);
    }
}
