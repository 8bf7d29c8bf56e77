#include "kit/sample_map.h"

#include <cmath>
#include <string>

#include "kit/bsp.h"

namespace kit {

namespace {

// Colour rows of the built-in palette (16 shades each, dark to bright).
constexpr int kGreys = 0, kBrowns = 1, kSteel = 2, kGreens = 3, kReds = 4, kTeal = 11;

constexpr int kSize = 64;

uint8_t Shade(int row, int shade)
{
    shade = shade < 0 ? 0 : shade > 15 ? 15 : shade;
    return static_cast<uint8_t>(row * 16 + shade);
}

// A small deterministic noise value 0..n-1 for a pixel.
int Noise(int x, int y, int n)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) % static_cast<uint32_t>(n));
}

template <class F>
Bytes Paint(F colour)
{
    Bytes pixels(kSize * kSize);
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++)
            pixels[static_cast<size_t>(y * kSize + x)] = colour(x, y);
    return pixels;
}

// Red bricks 32 x 16 in offset courses, grey mortar.
Bytes Bricks()
{
    return Paint([](int x, int y) {
        int course = y / 16;
        int bx = x + (course % 2) * 16;
        if (y % 16 >= 14 || bx % 32 >= 30)
            return Shade(kGreys, 6 + Noise(x, y, 2));
        int brick = (bx / 32) * 7 + course * 3;
        return Shade(kReds, 6 + brick % 3 + Noise(x, y, 2));
    });
}

// Brown planks 16 high with a dark seam and wavy grain.
Bytes Planks()
{
    return Paint([](int x, int y) {
        if (y % 16 == 15)
            return Shade(kBrowns, 3);
        int grain = static_cast<int>(std::lround(2 * std::sin((x + 11 * (y / 16)) * 0.3))) + y % 4;
        return Shade(kBrowns, 7 + (grain % 3) + Noise(x, y, 2));
    });
}

// A steel panel: a raised border, rivets in its corners and a middle seam.
Bytes Panel()
{
    return Paint([](int x, int y) {
        int edge = x < 4 || y < 4 || x >= kSize - 4 || y >= kSize - 4;
        if (edge)
            return Shade(kSteel, x < 2 || y < 2 ? 12 : 9);
        for (int cx : {8, kSize - 9})
            for (int cy : {8, kSize - 9})
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 2)
                    return Shade(kSteel, 13);
        if (x == kSize / 2 || x == kSize / 2 - 1)
            return Shade(kSteel, 4);
        return Shade(kSteel, 7 + Noise(x, y, 2));
    });
}

// Teal water with soft crossing waves (the pattern wraps at the edges).
Bytes Water()
{
    return Paint([](int x, int y) {
        const double k = 2 * 3.14159265358979 / kSize;
        double v = std::sin(x * k * 2 + std::sin(y * k) * 1.5) + std::sin(y * k * 3 + x * k);
        return Shade(kTeal, 7 + static_cast<int>(std::lround(v * 2)));
    });
}

// The sky, 256 x 128: on the right the far layer, a deep blue brightening towards the
// horizon rows; on the left the near layer, soft grey clouds on index 0 (see-through).
Bytes Sky()
{
    constexpr int kWidth = 256, kHeight = 128, kBlue = 13;
    Bytes pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            uint8_t& out = pixels[static_cast<size_t>(y * kWidth + x)];
            if (x >= kHeight) {
                out = Shade(kBlue, 5 + (y % 64) / 16 + Noise(x, y, 2));
                continue;
            }
            const double k = 2 * 3.14159265358979 / kHeight;
            const double cloud = std::sin(x * k * 2 + std::sin(y * k * 3)) + std::sin(y * k * 2 - x * k);
            out = cloud > 0.6 ? Shade(kGreys, 11 + static_cast<int>(std::lround(cloud * 2))) : 0;
        }
    }
    return pixels;
}

// The way out of a level: bright green bars across a dark green ground.
Bytes ExitPanel()
{
    return Paint([](int x, int y) {
        if ((y / 8) % 2)
            return Shade(kGreens, 10 + (x % 16) / 4 + Noise(x, y, 2));  // a bar, lit across
        return Shade(kGreens, 3 + Noise(x, y, 2));
    });
}

// The textures both levels draw with.
void SampleTextures(MapBuilder& map)
{
    map.Texture("wall", kSize, kSize, Bricks());
    map.Texture("step", kSize, kSize, Planks());
    map.Texture("door", kSize, kSize, Panel());
    map.Texture("exit", kSize, kSize, ExitPanel());
}

// A player start: standing on the floor (the player's box reaches 24 below its origin),
// facing the given yaw.
void PlayerStart(MapBuilder& map, int x, int y, int yaw)
{
    map.Entity({{"classname", "info_player_start"},
                {"position", std::to_string(x) + " " + std::to_string(y) + " 24"},
                {"angles", "0 " + std::to_string(yaw) + " 0"}});
}

// An alcove in a wall, walled with the exit texture, filled by a trigger that changes the
// level to the map: the box of the alcove from min to max.
void LevelExit(MapBuilder& map, Vec3i min, Vec3i max, const std::string& next_map)
{
    map.Room(min, max, "exit");
    map.BrushEntity({{"classname", "trigger_changelevel"}, {"map", next_map}},
                    {{{min.x + 16, min.y, min.z}, max, Contents::Solid, "exit"}});
}

}  // namespace

Bytes SampleMap()
{
    MapBuilder map(29);
    map.WorldKeys({{"message_text", "The sample rooms"}});
    SampleTextures(map);
    map.Texture("*water", kSize, kSize, Water());
    // A rain sky: its faces drop rain into the room below.
    map.Texture("skyrain1", 256, 128, Sky());

    // The first room with a step up to a ledge along its west wall.
    map.Room({-256, -256, 0}, {256, 256, 192});
    map.Box({-256, -256, 0}, {-160, 256, 16}, Contents::Solid, "step");
    map.Box({-256, -256, 16}, {-224, 256, 32}, Contents::Solid, "step");

    // The corridor to the second room, closed by a door.
    map.Room({256, -64, 0}, {512, 64, 128});
    map.BrushEntity({{"classname", "func_door"}},
                    {{{376, -64, 0}, {392, 64, 128}, Contents::Solid, "door"}});

    // A lift in the first room's south-east corner.
    map.BrushEntity({{"classname", "func_lift"}}, {{{96, -224, 0}, {224, -96, 8}, Contents::Solid, "door"}});

    // The second room, taller, with a shallow pool under an opening to a rainy sky.
    map.Room({512, -256, 0}, {1024, 256, 256});
    map.Box({704, -128, 0}, {896, 128, 24}, Contents::Water);
    map.Entity({{"classname", "monster_wanderer"}, {"position", "960 -192 40"}, {"angles", "0 180 0"}});
    map.Room({640, -192, 256}, {960, 192, 320});
    map.Box({640, -192, 256}, {960, 192, 320}, Contents::Sky, "skyrain1");

    // The way on, in the second room's east wall: to the hall.
    LevelExit(map, {1024, -64, 0}, {1088, 64, 128}, "hall");

    // Four starts in the middle of the first room, the first where a single player begins.
    PlayerStart(map, 0, 0, 0);
    PlayerStart(map, 0, 128, 0);
    PlayerStart(map, 0, -128, 0);
    PlayerStart(map, -96, 0, 0);
    // A spark fountain by the corridor, ahead of the player's start.
    map.Entity({{"classname", "fx_sparks"}, {"position", "232 120 112"}});
    // Rain under the sky opening of the second room.
    map.Entity({{"classname", "fx_rain"}, {"position", "800 0 140"}});

    // The second room's leaves sound of water.
    Bytes bsp = map.Build();
    const uint8_t water[4] = {200, 0, 0, 0};
    SetLeafAmbience(bsp, {512, -256, 0}, {1024, 256, 256}, water);
    return bsp;
}

Bytes SampleHallMap()
{
    MapBuilder map(29);
    map.WorldKeys({{"message_text", "The hall"}});
    SampleTextures(map);
    map.Room({-384, -128, 0}, {384, 128, 160});
    // Two pairs of pillars down the middle.
    for (int x : {-96, 64})
        for (int y : {-96, 64})
            map.Box({x, y, 0}, {x + 32, y + 32, 160}, Contents::Solid, "door");
    PlayerStart(map, -320, 0, 0);
    PlayerStart(map, -320, 64, 0);
    PlayerStart(map, -320, -64, 0);
    PlayerStart(map, -256, 0, 0);
    // The way back to the first level, in the east wall.
    LevelExit(map, {384, -48, 0}, {448, 48, 112}, "start");
    return map.Build();
}

}  // namespace kit
