// The heightmap terrain: loading and attaching, the clip of a move against a cell, point
// contents in and over it, the commands and the cvars.
#include "test_terrain_setup.h"

#include <cmath>

namespace {

using kit::Heightmap;

// The terrain as the cvars' defaults place it: cell (0, 0) at (-4096, -500, -4096), 20 units
// a cell, 4 units a height step.
const float kOrigin[3] = {-4096, -500, -4096};
const float kScale[3] = {20, 20, 4};

// The middle of cell (x, y) of the default placement.
float CellX(int x) { return kOrigin[0] + 20.0f * x + 10; }
float CellY(int y) { return kOrigin[1] + 20.0f * y + 10; }
// The surface over a cell of height h.
float Surface(int h) { return kOrigin[2] + 4.0f * h; }

trace Clip(Edict* ent, const float start[3], const float end[3])
{
    const float zero[3] = {0, 0, 0};
    trace tr;
    memset(&tr, 0, sizeof tr);
    tr.start_contents = 99;  // the clip writes it only where the terrain is met
    Env_ClipMove(ent, start, zero, zero, end, &tr);
    return tr;
}

}  // namespace

TEST_F(TerrainTest, AFallOntoAKnownCellStopsAtItsSurface)
{
    Heightmap heights;
    heights.Set(100, 50, 40);
    Attach(heights, kOrigin, kScale);

    // From 40 units above the surface of cell (100, 50) straight down to 10 below it.
    const float x = kOrigin[0] + 20 * 100, y = kOrigin[1] + 20 * 50;
    const float start[3] = {x, y, Surface(40) + 40}, end[3] = {x, y, Surface(40) - 10};
    trace tr = Clip(nullptr, start, end);
    EXPECT_EQ(tr.start_solid, 0);
    EXPECT_EQ(tr.all_solid, 0);
    EXPECT_FLOAT_EQ(tr.fraction, 0.8f);  // |trunc(40)| / |trunc(50)|
    EXPECT_EQ(tr.end[0], x);
    EXPECT_EQ(tr.end[1], y);
    EXPECT_EQ(tr.end[2], -4096 + 160);
    EXPECT_EQ(tr.normal[0], 0);
    EXPECT_EQ(tr.normal[1], 0);
    EXPECT_EQ(tr.normal[2], 1);
    EXPECT_EQ(tr.start_contents, LEAF_EMPTY);
    EXPECT_EQ(tr.end_contents, LEAF_SOLID);
    EXPECT_EQ(tr.ent, nullptr);
}

TEST_F(TerrainTest, MovesAgainstOneCell)
{
    Heightmap heights(10);
    heights.Set(200, 300, 50);
    Attach(heights, kOrigin, kScale);
    const float x = CellX(200), y = CellY(300), top = Surface(50);

    struct Case {
        const char* what;
        float start_z, end_z;
        int start_solid;
        float fraction;
        float end_z_after;
        int end_contents;
    } cases[] = {
        {"ends above the height step of the surface", top + 30, top + 4.5f, 0, 1, top + 4.5f, LEAF_EMPTY},
        {"ends inside", top + 25, top - 75, 0, 0.25f, top, LEAF_SOLID},
        {"starts inside", top - 8, top - 20, 1, 0, top, LEAF_SOLID},
        {"rests on the surface", top + 0.5f, top + 0.25f, 0, 1, top, LEAF_SOLID},
        {"ends over the surface, a unit above it", top + 3, top + 3.5f, 0, 1, top, LEAF_SOLID},
        {"rises from inside", top - 1, top + 2, 1, 0, top, LEAF_SOLID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float start[3] = {x, y, c.start_z}, end[3] = {x, y, c.end_z};
        trace tr = Clip(nullptr, start, end);
        EXPECT_EQ(tr.start_solid, c.start_solid);
        EXPECT_FLOAT_EQ(tr.fraction, c.fraction);
        EXPECT_FLOAT_EQ(tr.end[2], c.end_z_after);
        EXPECT_EQ(tr.end_contents, c.end_contents);
        EXPECT_FALSE(std::isnan(tr.fraction));
    }
}

TEST_F(TerrainTest, PointsOutsideTheGridAreNeverHit)
{
    Heightmap heights(255);
    Attach(heights, kOrigin, kScale);
    const float inside_x = CellX(10), inside_y = CellY(10);
    // Offsets from the origin, in units: cells 514 and 600, and the cell before the first.
    const float offsets[] = {20 * 514, 20 * 600, -25, 1e30f, -1e30f, NAN};
    for (float offset : offsets) {
        SCOPED_TRACE(offset);
        const float x = kOrigin[0] + offset, y = kOrigin[1] + offset;
        const float start[3] = {x, inside_y, Surface(0)}, end[3] = {x, inside_y, Surface(0) - 100};
        trace tr = Clip(nullptr, start, end);
        EXPECT_EQ(tr.fraction, 1);
        EXPECT_EQ(tr.end_contents, LEAF_EMPTY);
        EXPECT_EQ(tr.start_contents, 99);
        const float start_y[3] = {inside_x, y, Surface(0)}, end_y[3] = {inside_x, y, Surface(0) - 100};
        EXPECT_EQ(Clip(nullptr, start_y, end_y).fraction, 1);
    }
    // Cell 513 is the last one of the grid; the first cell is 0, with the negative side of its
    // edge truncating to it as well.
    const float last[3] = {kOrigin[0] + 20 * 513 + 1, inside_y, Surface(300)};
    const float last_end[3] = {last[0], last[1], Surface(0)};
    EXPECT_EQ(Clip(nullptr, last, last_end).start_solid, 0);
    EXPECT_LT(Clip(nullptr, last, last_end).fraction, 1);
    const float edge[3] = {kOrigin[0] - 5, inside_y, Surface(300)};
    const float edge_end[3] = {edge[0], edge[1], Surface(0)};
    EXPECT_LT(Clip(nullptr, edge, edge_end).fraction, 1);
}

TEST_F(TerrainTest, NoTerrainNoWorldNoHit)
{
    const float start[3] = {0, 0, 100}, end[3] = {0, 0, -100000};
    trace tr = Clip(nullptr, start, end);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.end[2], -100000);
    LoadWorld();
    tr = Clip(nullptr, start, end);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.end_contents, LEAF_EMPTY);
}

TEST_F(TerrainTest, TheEntitysBoxBottomLiftsTheCellAndItsOnGroundFlagFollows)
{
    Heightmap heights;
    heights.Set(20, 20, 30);
    Attach(heights, kOrigin, kScale);
    const float x = CellX(20), y = CellY(20), top = Surface(30);

    TestEdict e;
    e.v()->box_min[2] = -24;
    e.v()->flag_bits = 1 | 8;
    // Ending 20 units (5 height steps) above the surface: no hit for a point, but the box's
    // bottom counts in height steps and reaches into the cell.
    const float start[3] = {x, y, top + 60}, end[3] = {x, y, top + 20};
    EXPECT_EQ(Clip(nullptr, start, end).fraction, 1);
    trace tr = Clip(e.ed(), start, end);
    EXPECT_EQ(tr.ent, e.ed());
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.end[2], top);
    // The fall covers 40 units but the surface lies 60 below the start: it is not reached.
    EXPECT_EQ(static_cast<int>(e.v()->flag_bits), 1 | 8);

    // A move starting inside sets the on-ground bit, and keeps the others.
    const float in[3] = {x, y, top - 4}, in_end[3] = {x, y, top - 8};
    tr = Clip(e.ed(), in, in_end);
    EXPECT_EQ(tr.start_solid, 1);
    EXPECT_EQ(tr.fraction, 0);
    EXPECT_EQ(static_cast<int>(e.v()->flag_bits), 1 | 8 | FLAG_ON_GROUND);

    // A move that ends above the surface although its cell is inside clears it again.
    e.v()->box_min[2] = 0;
    const float over[3] = {x, y, top + 3}, over_end[3] = {x, y, top + 3.5f};
    tr = Clip(e.ed(), over, over_end);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(static_cast<int>(e.v()->flag_bits), 1 | 8);
}

TEST_F(TerrainTest, ZeroScalesNeitherDivideNorHit)
{
    Heightmap heights(100);
    const float flat_x[3] = {0, 20, 4};
    Attach(heights, kOrigin, flat_x);
    const float start[3] = {0, 0, Surface(200)}, end[3] = {0, 0, Surface(0) - 1000};
    EXPECT_EQ(Clip(nullptr, start, end).fraction, 1);
    env_terrain.scale[0] = 20;
    env_terrain.scale[1] = 0;
    EXPECT_EQ(Clip(nullptr, start, end).fraction, 1);

    // A height scale of 0 lays every cell on the plane of the origin.
    env_terrain.scale[1] = 20;
    env_terrain.scale[2] = 0;
    const float x = CellX(5), y = CellY(5);
    const float above[3] = {x, y, kOrigin[2] + 100}, below[3] = {x, y, kOrigin[2] - 100};
    trace tr = Clip(nullptr, above, below);
    EXPECT_FLOAT_EQ(tr.fraction, 0.5f);
    EXPECT_EQ(tr.end[2], kOrigin[2]);
    const float higher[3] = {x, y, kOrigin[2] + 50};
    EXPECT_EQ(Clip(nullptr, above, higher).fraction, 1);
}

TEST_F(TerrainTest, PointContentsInsideAndOverTheTerrain)
{
    LoadWorld();
    // Cells of 8 units from the room's corner, the surface 64 units up (height 16 of 4).
    Heightmap heights(16);
    const float origin[3] = {-256, -256, 0}, scale[3] = {8, 8, 4};
    Attach(heights, origin, scale);

    const float over[3] = {0, 0, 100}, inside[3] = {0, 0, 40}, wall[3] = {0, 0, -40};
    EXPECT_EQ(CL_PointContents(over), LEAF_EMPTY);
    EXPECT_EQ(CL_PointContents(inside), LEAF_SOLID);
    EXPECT_EQ(CL_PointContents(wall), LEAF_SOLID);
    EXPECT_EQ(CL_TerrainSolid(over), 0);
    EXPECT_EQ(CL_TerrainSolid(inside), LEAF_SOLID);
    // Within a unit of the surface a point is on it, not inside.
    const float on[3] = {0, 0, 64.5f};
    EXPECT_EQ(CL_TerrainSolid(on), 0);
}

TEST_F(TerrainTest, LoadAttachesTheFileToTheClientsWorld)
{
    LoadWorld("start");
    Heightmap heights;
    heights.Set(0, 0, 7);
    heights.Set(513, 513, 9);
    heights.Set(3, 511, 200);
    kit::Bytes file = heights.Build();
    file.resize(file.size() + 100, 0xEE);  // bytes behind the grid are ignored
    Put("maps/start.raw", file);

    std::string text = CaptureConsole([] { Env_Load("maps/start.raw"); });
    EXPECT_EQ(text, "mod name start\n----- ENV Environment loaded -----\n");
    ASSERT_EQ(world->terrain, &env_terrain);
    EXPECT_STREQ(env_terrain.name, "maps/start.raw");
    EXPECT_EQ(env_terrain.width, 514);
    EXPECT_EQ(env_terrain.height, 514);
    EXPECT_EQ(env_terrain.heights[0], 7);
    EXPECT_EQ(env_terrain.heights[513 * 514 + 513], 9);
    EXPECT_EQ(env_terrain.heights[3 * 514 + 511], 200);
    EXPECT_EQ(env_terrain.scale[0], 256);
    EXPECT_EQ(env_terrain.scale[1], 256);
    EXPECT_EQ(env_terrain.scale[2], 4);
    EXPECT_EQ(env_terrain.texture_scale, 128);
    EXPECT_EQ(env_terrain.detail_scale, 16);
    EXPECT_EQ(env_terrain.origin[0], 0);

    // The same map again: the slot keeps its terrain.
    text = CaptureConsole([] { Env_Load("maps/start.raw"); });
    EXPECT_EQ(text, "Model already has enviroment\n----- ENV Environment loaded -----\n");
}

TEST_F(TerrainTest, AShortFileFillsOnlyTheCellsItReaches)
{
    LoadWorld("short");
    memset(env_terrain.heights, 0x55, sizeof env_terrain.heights);
    Heightmap heights(9);
    Put("maps/short.raw", heights.Build(1000));
    Env_Load("maps/short.raw");
    ASSERT_EQ(world->terrain, &env_terrain);
    EXPECT_EQ(env_terrain.heights[999], 9);
    EXPECT_EQ(env_terrain.heights[1000], 0);
    EXPECT_EQ(env_terrain.heights[ENV_HEIGHT_BYTES - 1], 0);
}

TEST_F(TerrainTest, LoadFailures)
{
    std::string text = CaptureConsole([] { Env_Load("maps/none.raw"); });
    EXPECT_EQ(text, "----- NO buff -----\n");

    // No client world model (a dedicated server, or before a map): nothing is attached.
    Put("maps/lone.raw", Heightmap(3).Build());
    text = CaptureConsole([] { Env_Load("maps/lone.raw"); });
    EXPECT_EQ(text, "Not env model loaded error\n----- ENV Environment loaded -----\n");
    EXPECT_STREQ(env_terrain.name, "maps/lone.raw");

    // Switched off: nothing stored, nothing printed.
    env_engine.value = 0;
    text = CaptureConsole([] { Env_Load("maps/other.raw"); });
    EXPECT_EQ(text, "");
    EXPECT_STREQ(env_terrain.name, "maps/lone.raw");

    // A path that leaves the game tree is not found.
    env_engine.value = 1;
    LoadWorld();
    text = CaptureConsole([] { Env_Load("../lone.raw"); });
    EXPECT_EQ(text, "----- NO buff -----\n");
    EXPECT_EQ(world->terrain, nullptr);
}

TEST_F(TerrainTest, TexturesAreNamedAfterTheMap)
{
    sys_dedicated_mode = 0;  // the image search runs; no image is found, so nothing uploads
    LoadWorld("e1m1");
    Put("maps/other.raw", Heightmap(1).Build());
    std::string text = CaptureConsole([] { Env_Load("maps/other.raw"); });
    EXPECT_NE(text.find("'terra/terra_e1m1' external texture not found\n"), std::string::npos) << text;
    EXPECT_NE(text.find("'terra/detail_e1m1' external texture not found\n"), std::string::npos) << text;
    EXPECT_EQ(env_terrain.terrain_texture, 0);
    EXPECT_EQ(env_terrain.detail_texture, 0);
}

TEST_F(TerrainTest, LoadenvAndEnvCommands)
{
    LoadWorld("start");
    Put("maps/start.raw", Heightmap(1).Build());
    EXPECT_EQ(Run("loadenv"), "Error: No env has been set\n");
    EXPECT_EQ(Run("loadenv a b"), "Usage: loadenv envname\n");
    Run("loadenv maps/start.raw");
    EXPECT_EQ(world->terrain, &env_terrain);
    EXPECT_EQ(Run("loadenv"), "Current env: maps/start.raw\n");

    Run("env_x 12.5");
    Run("env_sz 3");
    EXPECT_EQ(Run("env"), "x/y/z: 12.500000 -500.000000 -4096.000000\nsx/sy/sz: 20.000000 20.000000 3.000000\n");
}

TEST_F(TerrainTest, CvarsAreRegisteredArchivedWithTheirDefaults)
{
    const struct {
        const char* name;
        const char* text;
    } expected[] = {
        {"env_engine", "0"}, {"env_dist", "8"},     {"env_detaildist", "1"}, {"env_x", "-4096"},
        {"env_y", "-500"},   {"env_z", "-4096"},    {"env_sx", "20"},        {"env_sy", "20"},
        {"env_sz", "4"},     {"env_sdetail", "40"}, {"env_stex", "1"},       {"env_hiddenworld", "0"},
        {"env_compiled", "1"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        CvarRecord* cvar = Cvar_Find(e.name);
        ASSERT_NE(cvar, nullptr);
        EXPECT_STREQ(cvar->string, e.text);
        EXPECT_EQ(cvar->archive, 1);
    }
    EXPECT_TRUE(Cmd_IsCommand("loadenv"));
    EXPECT_TRUE(Cmd_IsCommand("env"));
}
