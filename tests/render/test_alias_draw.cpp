// Alias models drawn: the shade rows of a yaw, the pose of a frame at a time and its blend
// over real time, smooth movement and turning, skins of entities and players, the distance
// fade, the frame blend of the second generation and the last frame of the third; pixels of
// a fullbright model and of a shadow; hostile values a model file or a server may carry,
// drawn under the sanitizers. Skipped without a display.
#include "model_draw_setup.h"

#include <cmath>
#include <limits>

#include "core/host.h"
#include "support/console_capture.h"

namespace {

// Eye point for the tests that set a model at (100, 0, 128): with yaw 0 the view looks along x at
// that same height, so the middle of the screen falls on the model.
const std::array<float, 3> kEye = {0, 0, 128};

// The x of the first vertex of every polygon caught.
std::vector<float> FirstX(const std::vector<CapturedPolygon>& polygons)
{
    // Polygons without vertices are skipped, so the result can be shorter than the input. An empty
    // result means that nothing was drawn; ShellX and K2X turn that into -1000, which matches no
    // expected position.
    std::vector<float> x;
    for (const CapturedPolygon& p : polygons)
        if (!p.vertices.empty())
            x.push_back(p.vertices[0].x);
    return x;
}

// ---------------------------------------------------------------------------------------
// Shading

TEST(AliasShading, TheShadeRowsOfAYawWrapAroundTheTurn)
{
    // A row spans 22.5 degrees, and the fraction is how far the yaw lies below the upper row. Yaw
    // 359 is 359 / 22.5 = 15.9556 rows: the floor is 15, the ceiling 16 wraps to 0, and the
    // fraction is 16 - 15.9556 = 0.0444. Yaw -10 is -0.4444 rows: the ceiling is 0, the floor -1
    // wraps to 15, and the fraction is 0.4444.
    struct Case {
        float yaw;
        // A row of -1 means that the exact row is left open, as for the yaw of -3e38; the range
        // checks below still apply to it.
        int ceil_row, floor_row;
        float fraction;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0, 0, 0, 0}, Case{11.25f, 1, 0, 0.5f}, Case{90, 4, 4, 0}, Case{359, 0, 15, 0.0444f},
                          Case{-10, 0, 15, 0.4444f}, Case{-22.5f, 15, 15, 0}, Case{-370, 0, 15, 0.4444f},
                          Case{720 + 45, 2, 2, 0}, Case{-3e38f, -1, -1, 0}, Case{nan, 0, 0, 0}}) {
        SCOPED_TRACE(c.yaw);
        R_SelectShadeRows(c.yaw);
        // The shading state keeps pointers into the table, not row numbers; the distance from the
        // table's start divided by the row length gives the number back.
        const int ceil_row = (int)(r_alias_shading.row_ceil - r_shade_dots[0]) / SHADE_DOT_ENTRIES;
        const int floor_row = (int)(r_alias_shading.row_floor - r_shade_dots[0]) / SHADE_DOT_ENTRIES;
        // The bounds are tested for all the yaws, NaN included, because the drawer reads shades
        // through these pointers and a row outside the table would read foreign memory.
        EXPECT_GE(ceil_row, 0);
        EXPECT_LT(ceil_row, SHADE_DOT_ROWS);
        EXPECT_GE(floor_row, 0);
        EXPECT_LT(floor_row, SHADE_DOT_ROWS);
        if (c.ceil_row >= 0) {
            EXPECT_EQ(ceil_row, c.ceil_row);
            EXPECT_EQ(floor_row, c.floor_row);
        }
        EXPECT_NEAR(r_alias_shading.fraction, c.fraction, 1e-3);
    }
}

TEST(AliasShading, TheShadeTableHoldsItsReferenceShades)
{
    const float row0[] = {1.23f, 1.30f, 1.47f, 1.35f, 1.56f, 1.71f};
    const float row4[] = {1.60f, 1.44f, 1.68f, 1.22f};
    const float row8[] = {1.97f, 1.92f, 1.88f, 1.79f};
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(r_shade_dots[0][i], row0[i]);
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(r_shade_dots[4][i], row4[i]);
        EXPECT_FLOAT_EQ(r_shade_dots[8][i], row8[i]);
    }
    for (int row = 0; row < SHADE_DOT_ROWS; row++)
        for (int i = 0; i < SHADE_DOT_ENTRIES; i++) {
            // Entries past the last vertex normal hold exactly 1, so a normal index beyond the
            // real ones still finds a factor in the table, one that leaves the shade unchanged.
            if (i < ALIAS_VERTEX_NORMALS) {
                EXPECT_GE(r_shade_dots[row][i], 0.70f) << row << " " << i;
                EXPECT_LE(r_shade_dots[row][i], 1.99f) << row << " " << i;
            } else {
                EXPECT_EQ(r_shade_dots[row][i], 1.0f);
            }
        }
}

// ---------------------------------------------------------------------------------------
// Poses

TEST(AliasPoses, ThePoseOfAFrameAtATime)
{
    // The group owns poses 5 to 8 and the single frame pose 2. Neither starts at 0, so a result
    // that forgot to add first_pose would show.
    AliasFrameDesc group = {};
    group.first_pose = 5;
    group.pose_count = 4;
    AliasFrameDesc single = {};
    single.first_pose = 2;
    single.pose_count = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const AliasFrameDesc* frame;
        float interval;
        double time;
        // The expected pose counts from the start of the model, not of the group: interval 0.5 at
        // time 1.2 is step 2, so pose 5 + 2. A value of -1 accepts any pose inside the frame's
        // range.
        int pose;
        // The interval handed back through the pointer, with the tenth already put in for zero,
        // negative and NaN ones. A tiny positive interval comes back as it is.
        float used;
    };
    for (const Case& c : {
             Case{&group, 0.1f, 2.35, 5 + 3, 0.1f},  // 23 mod 4
             Case{&group, 0.1f, 0.0, 5, 0.1f},
             Case{&group, 0.5f, 1.2, 5 + 2, 0.5f},
             Case{&group, 0.1f, -0.05, 5 + 3, 0.1f},  // before the clock's start: the cycle runs back
             Case{&group, 0.0f, 0.25, 5 + 2, 0.1f},   // intervals not above 0 count as a tenth
             Case{&group, -1.0f, 0.25, 5 + 2, 0.1f},
             Case{&group, nan, 0.25, 5 + 2, 0.1f},
             Case{&group, 1e-30f, 3.0, -1, 1e-30f},   // a tiny interval: some pose of the group
             Case{&group, 0.1f, 1e300, -1, 0.1f},
             Case{&single, 0.0f, 2.35, 2, 0.1f},
         }) {
        SCOPED_TRACE(c.time);
        // A copy takes the case's interval, so the shared group and single descriptions stay as
        // they were for the following cases.
        AliasFrameDesc frame = *c.frame;
        frame.interval = c.interval;
        float used = 0;
        const int pose = R_AliasPoseAt(&frame, c.time, &used);
        if (c.pose >= 0) {
            EXPECT_EQ(pose, c.pose);
        }
        // This holds even where time divided by interval is far beyond an integer, as with 1e300 /
        // 0.1: the pose must still be one that belongs to the frame.
        EXPECT_GE(pose, frame.first_pose);
        EXPECT_LT(pose, frame.first_pose + frame.pose_count);
        EXPECT_FLOAT_EQ(used, c.used);
    }
}

class AliasDraw : public ModelDraw {
protected:
    // One triangle whose first vertex sits at x = the pose's x, in a frame of each pose list.
    Model* PosedModel(const std::string& name, const std::vector<std::vector<uint8_t>>& frames,
                      float interval = 0.1f)
    {
        // The other two vertices stay at (255, 0, 0) and (0, 255, 0) in all the poses, so the x of
        // the first vertex alone tells which pose, or which mix of two, was drawn. Poses number on
        // through the frames: {{10}, {20}} makes two frames with poses 0 and 1, while {{0, 100}}
        // makes one frame holding both.
        kit::Mdl mdl = kit::OneTriangleMdl();
        mdl.skins = {PlainSkin(8, 8, 20)};
        mdl.frames.clear();
        for (const std::vector<uint8_t>& xs : frames) {
            std::vector<kit::MdlPose> poses;
            for (uint8_t x : xs)
                poses.push_back({"p", {{x, 0, 0, 0}, {255, 0, 0, 1}, {0, 255, 0, 2}}});
            // A list of one pose becomes a plain frame, and the interval argument has no effect on
            // it; longer lists become a group with the same interval for each pose.
            if (poses.size() == 1)
                mdl.frames.push_back(kit::MdlSingle("p", poses[0].verts));
            else
                mdl.frames.push_back(kit::MdlGroup(poses, std::vector<float>(poses.size(), interval)));
        }
        return LoadModel(name, kit::BuildMdl(mdl));
    }
    static const AliasModelHeader* Header(Model* m) { return static_cast<const AliasModelHeader*>(Mod_Extradata(m)); }

    // Where the shell puts the first vertex of the entity's frame now.
    static float ShellX(ClientEntity* e)
    {
        // The call is not a mere query: drawing the shell also updates the entity's blend poses
        // and the start of its blend. The tests therefore rely on the order and number of these
        // calls, and one made right after a change is what starts the new blend.
        const std::vector<float> x = FirstX(Capture([e] { GL_DrawAliasBlendedFrameShell(e->frame, Header(e->model), e); }));
        return x.empty() ? -1000 : x[0];
    }
};

TEST_F(AliasDraw, ANewPoseBlendsInOverItsIntervalOfRealTime)
{
    // Two clocks are at work here: cl.time chooses the pose within the group, and host_real_clock
    // drives the blend towards it. The test moves them separately.
    Model* model = PosedModel("progs/pose.mdl", {{0, 100}});
    ClientEntity* e = Place(1, model, {0, 0, 0});
    cl.time = 0.05;  // pose 0
    EXPECT_EQ(ShellX(e), 0);
    EXPECT_EQ(e->blend_pose_to, 0);

    cl.time = 0.15;  // pose 1 begins: drawn from pose 0
    EXPECT_EQ(ShellX(e), 0);
    EXPECT_EQ(e->blend_pose_from, 0);
    EXPECT_EQ(e->blend_pose_to, 1);
    struct Case {
        double real_time;  // after the pose began
        float slowmo;
        int paused;
        float x;
    };
    // The draw at 0.15 has just started the blend at this clock value. cl.time now stays put, so
    // pose 1 remains the target and all the cases measure from the same start.
    const double start = host_real_clock;
    // The blend is elapsed time times slowmo over the interval: 0.05 / 0.1 gives half of the way
    // from 0 to 100, and slowmo 0.5 halves that to 25. While paused the new pose is drawn whole,
    // and after the interval the blend stays at its end.
    for (const Case& c : {Case{0.05, 1, 0, 50}, Case{0.05, 0.5f, 0, 25}, Case{0.05, 1, 1, 100}, Case{0.1, 1, 0, 100},
                          Case{0.3, 1, 0, 100}}) {
        SCOPED_TRACE(c.real_time);
        host_real_clock = start + c.real_time;
        slowmo.value = c.slowmo;
        cl.paused = c.paused;
        EXPECT_NEAR(ShellX(e), c.x, 0.6);
    }
    // These are globals that outlive the test, so they go back to their usual values for the tests
    // that follow.
    slowmo.value = 1;
    cl.paused = 0;
}

TEST_F(AliasDraw, PosesKeptFromAnotherModelAreNotRead)
{
    LoadWorld(ColouredRoom().Build());  // the shadow falls on its floor
    Model* model = PosedModel("progs/small.mdl", {{40}});
    ClientEntity* e = Place(1, model, {0, 0, 50});
    // Poses of a model of many: this one has only pose 0.
    e->blend_pose_from = 1500;
    // The model has a single pose, so both numbers point far past its vertex data. The draw must
    // replace them before reading, and the entity is left with pose 0 in both fields.
    e->blend_pose_to = 1600;
    EXPECT_EQ(ShellX(e), 40);
    EXPECT_EQ(e->blend_pose_from, 0);
    EXPECT_EQ(e->blend_pose_to, 0);
    // The shadow reads the poses too.
    e->blend_pose_from = -7;
    // The shell has just repaired the entity's poses, so they are spoiled again: the shadow gets
    // them as arguments and has to check them by itself.
    e->blend_pose_to = 4096;
    const std::vector<CapturedPolygon> shadow =
        Capture([e] { R_DrawK1AliasShadow(Header(e->model), e->blend_pose_from, e->blend_pose_to, e); });
    ASSERT_EQ(shadow.size(), 1u);
    EXPECT_NEAR(shadow[0].vertices[0].x, 40, 0.01);  // scale 1, no scale origin
}

TEST_F(AliasDraw, AFrameTheModelLacksDrawsFrameZero)
{
    Model* model = PosedModel("progs/frames.mdl", {{10}, {20}});
    ClientEntity* e = Place(1, model, {0, 0, 0});
    // The developer setting is on while the console message is expected and goes off again before
    // the valid frames are drawn.
    developer.value = 1;
    // One past the last frame, one below the first, and one far off. The text is compared whole,
    // so each draw must print the message exactly once.
    for (int frame : {2, -1, 1 << 20}) {
        e->frame = frame;
        float x = 0;
        EXPECT_EQ(CaptureConsole([&] { x = ShellX(e); }),
                  "GL_DrawAliasBlendedFrameShell: no such frame " + std::to_string(frame) + "\n");
        EXPECT_EQ(x, 10);
    }
    developer.value = 0;
    // Frame 1 blends in from frame 0 over its tenth of a second.
    e->frame = 1;
    EXPECT_EQ(ShellX(e), 10);
    // A second of real time is well past the tenth, so the blend has ended and the vertex is at
    // frame 1's own 20.
    host_real_clock += 1;
    EXPECT_EQ(ShellX(e), 20);
}

TEST_F(AliasDraw, EntitySkinsOutsideTheModelShowItsFirstSkin)
{
    // The finished model has three skins: 0 and 1 are single images and 2 is a group of four. Skin
    // numbers from 3 up, and negative ones, lie outside it.
    kit::Mdl mdl = SquareMdl(20);
    mdl.skins.push_back(PlainSkin(8, 8, 40));
    kit::MdlSkin group;
    group.group = true;
    for (uint8_t index : {60, 61, 62, 63})
        group.images.push_back(PlainSkin(8, 8, index).images[0]);
    mdl.skins.push_back(group);
    Model* model = LoadModel("progs/skins.mdl", kit::BuildMdl(mdl));
    const AliasModelHeader* h = Header(model);
    ClientEntity* e = Place(1, model, {0, 0, 0});
    // With shadows off, the texture bound after the draw is the one the model itself used, which
    // is what the cases read.
    r_shadows.value = 0;
    struct Case {
        int skin;
        double time;
        int expected_skin, step;
    };
    // A skin group advances by tenths of a second, modulo its four images: 10.25 is tenth 102, and
    // 102 mod 4 is 2; 10.39 is tenth 103, which gives 3.
    for (const Case& c : {Case{0, 10, 0, 0}, Case{1, 10, 1, 0}, Case{2, 10.25, 2, 2}, Case{2, 10.39, 2, 3},
                          Case{3, 10, 0, 0}, Case{-1, 10, 0, 0}, Case{-128, 10, 0, 0}, Case{4096, 10, 0, 0}}) {
        SCOPED_TRACE(c.skin);
        e->skin = c.skin;
        cl.time = c.time;
        Capture([e] { R_DrawAliasEntity(e, 0); });
        EXPECT_EQ(BoundTexture(), h->skin_textures[c.expected_skin][c.step]);
    }
    r_shadows.value = 1;
}

TEST_F(AliasDraw, APlayerShowsTheTranslatedSkinOfItsSlot)
{
    Model* model = LoadModel("progs/player.mdl", kit::BuildMdl(SquareMdl(20)));
    const AliasModelHeader* h = Header(model);
    std::vector<ScoreboardEntry> scores(3);
    cl.maxclients = 3;
    cl.scores = scores.data();
    r_shadows.value = 0;
    struct Case {
        int entity;
        bool translated;  // the colour map is a player slot's
        float nocolors;
        int texture;  // -1: the model's own skin
    };
    // With three clients, entities 1 to 3 are players and entity n uses the texture n - 1 past the
    // base, so entity 3 gets base + 2. Entity 4 is past the last slot, the host's colour map marks
    // an entity as not translated, and gl_nocolors turns translation off; these three fall back to
    // the model's skin.
    for (const Case& c : {Case{1, true, 0, player_skin_base_texture}, Case{3, true, 0, player_skin_base_texture + 2},
                          Case{4, true, 0, -1}, Case{2, false, 0, -1}, Case{2, true, 1, -1}}) {
        SCOPED_TRACE(c.entity);
        ClientEntity* e = Place(c.entity, model, {0, 0, 0});
        // The map of slot 0 serves for all the translated cases. The texture therefore has to
        // follow from the entity's number, not from whose map it carries.
        e->colormap = c.translated ? &scores[0].translation[0][0] : host_colour_map;
        gl_nocolors.value = c.nocolors;
        Capture([e] { R_DrawAliasEntity(e, 0); });
        EXPECT_EQ(BoundTexture(), c.texture < 0 ? h->skin_textures[0][0] : c.texture);
    }
    // A static entity is no player whatever its colour map.
    ClientEntity* statue = &cl_static_entities[0];
    *statue = *Place(1, model, {0, 0, 0});
    // It is a copy of player entity 1 with a player's colour map, and differs only in lying in the
    // static table instead of cl_entities.
    statue->colormap = &scores[0].translation[0][0];
    Capture([statue] { R_DrawAliasEntity(statue, 0); });
    EXPECT_EQ(BoundTexture(), h->skin_textures[0][0]);
    gl_nocolors.value = 0;
    r_shadows.value = 1;
    // The scores live in a local vector, so the client's pointer must be cleared before the vector
    // goes out of scope.
    cl.scores = nullptr;
}

TEST_F(AliasDraw, TheShadeColourIsTheLightBelowAndTheDynamicLightsAveragedWithTheLast)
{
    LoadWorld(ColouredRoom().Build());
    Model* model = LoadModel("progs/lit.mdl", kit::BuildMdl(SquareMdl(20)));
    ClientEntity* e = Place(1, model, {0, 0, 64});
    r_shadows.value = 0;
    R_SampleLightColour(e->origin);
    // The same sampling that the draw is expected to make, scaled from light units to shade by
    // 0.005.
    const float light = r_light_colour[0] * 0.005f;
    ASSERT_GT(light, 0);
    Capture([e] { R_DrawAliasEntity(e, 0); });
    // Place cleared the entity, so the last shade is 0 and the first draw gives (light + 0) / 2.
    // The second averages again: (light + light / 2) / 2 = 0.75 light. Each draw moves the shade,
    // so an extra one in between would change the numbers expected here.
    EXPECT_NEAR(e->shade_colour[0], light / 2, 1e-4);
    Capture([e] { R_DrawAliasEntity(e, 0); });
    EXPECT_NEAR(e->shade_colour[0], light * 0.75f, 1e-4);

    // A red light 100 units away with radius 300 adds 200 to red only.
    DynamicLight* red = CL_GetDynamicLight(7);
    red->origin[0] = 100, red->origin[1] = 0, red->origin[2] = 64;
    red->radius = 300;
    red->die_time = (float)cl.time;  // not below the client time: live
    red->colour[1] = red->colour[2] = 0;
    // Kept before the draw, since the draw overwrites the shade with its new average.
    const float before[3] = {e->shade_colour[0], e->shade_colour[1], e->shade_colour[2]};
    Capture([e] { R_DrawAliasEntity(e, 0); });
    // The 200 units of red become 200 * 0.005 = 1 on top of the room's light, before the averaging
    // with the last shade. Green, with its part of the light's colour at 0, sees the room's light
    // alone.
    EXPECT_NEAR(e->shade_colour[0], (light + 200 * 0.005f + before[0]) / 2, 1e-3);
    EXPECT_NEAR(e->shade_colour[1], (light + before[1]) / 2, 1e-4);
    // The vertices take the shade times the table's dot of their normal.
    const std::vector<CapturedPolygon> lit = Capture([e] { R_DrawAliasEntity(e, 0); });
    ASSERT_FALSE(lit.empty());
    EXPECT_GT(lit[0].vertices[0].r, lit[0].vertices[0].g);
    // A radius of 0 puts the dynamic light out before the fullbright part.
    red->radius = 0;

    // A fullbright model is white whatever the light; its shade colour stays.
    model->fullbright = 1;
    const float kept = e->shade_colour[0];
    const std::vector<CapturedPolygon> bright = Capture([e] { R_DrawAliasEntity(e, 0); });
    ASSERT_FALSE(bright.empty());
    for (const CapturedVertex& v : bright[0].vertices) {
        EXPECT_EQ(v.r, 1);
        EXPECT_EQ(v.g, 1);
        EXPECT_EQ(v.b, 1);
    }
    EXPECT_EQ(e->shade_colour[0], kept);
    model->fullbright = 0;
    r_shadows.value = 1;
}

// ---------------------------------------------------------------------------------------
// Smooth movement

// The translation and the yaw (degrees) the transform makes now.
struct Placement {
    // Yaw comes from atan2 and lies between -180 and 180, so a turn past the half circle must be
    // compared modulo 360.
    float x, y, z, yaw;
};
Placement TransformOf(ClientEntity* e, void (*transform)(ClientEntity*, int))
{
    // The transform is applied to an identity matrix and read back. OpenGL stores columns first:
    // elements 12 to 14 are the translation, and elements 0 and 1 are where the model's x axis
    // ends up, which gives the yaw while pitch and roll are 0. Like ShellX, the call can start a
    // move, as the interpolating transform keeps its state in the entity.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    transform(e, 0);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    return {m[12], m[13], m[14], std::atan2(m[1], m[0]) * 180 / (float)M_PI};
}

TEST_F(AliasDraw, AnEntitySlidesToItsNewPlaceOverATenthOfASecond)
{
    // No model is needed, because the transforms are called directly. The first call records the
    // starting place and yaw.
    ClientEntity* e = Place(1, nullptr, {10, 0, 0}, 170);
    const double t0 = host_real_clock;
    EXPECT_NEAR(TransformOf(e, R_InterpolatedTransform).x, 10, 1e-4);

    // Moved and turned: from where it was, across the half turn.
    e->origin[0] = 30;
    e->angles[1] = -170;
    Placement p = TransformOf(e, R_InterpolatedTransform);
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.yaw, 170, 1e-3);
    struct Case {
        double after;
        float slowmo;
        float x, yaw;
    };
    // Half of the tenth takes x from 10 to 20 and the yaw from 170 to 180, since the short way to
    // -170 is 20 degrees across the half turn. With slowmo 0.5 a quarter is done: x 15, yaw 175.
    // At and after a tenth the entity is at its new place.
    for (const Case& c : {Case{0.05, 1, 20, 180}, Case{0.05, 0.5f, 15, 175}, Case{0.1, 1, 30, -170},
                          Case{0.5, 1, 30, -170}}) {
        SCOPED_TRACE(c.after);
        host_real_clock = t0 + c.after;
        slowmo.value = c.slowmo;
        p = TransformOf(e, R_InterpolatedTransform);
        EXPECT_NEAR(p.x, c.x, 0.01);
        // The remainder makes 180 and -180 equal, as either may come back from atan2 at the half
        // turn.
        EXPECT_NEAR(std::remainder(p.yaw - c.yaw, 360.0f), 0, 0.05);
    }
    slowmo.value = 1;

    // A change after more than a second starts from the new place without sliding.
    host_real_clock = t0 + 2;
    e->origin[0] = 500;
    EXPECT_NEAR(TransformOf(e, R_InterpolatedTransform).x, 500, 1e-3);
    // While paused a move is made at once.
    cl.paused = 1;
    e->origin[0] = 600;
    TransformOf(e, R_InterpolatedTransform);  // the move begins
    EXPECT_NEAR(TransformOf(e, R_InterpolatedTransform).x, 600, 1e-3);
    cl.paused = 0;
    // The plain transform follows the entity exactly.
    e->origin[0] = 700;
    EXPECT_NEAR(TransformOf(e, R_PlainTransform).x, 700, 1e-4);
}

TEST_F(AliasDraw, TheViewModelMovesSmoothlyOnlyWithEffectCode51)
{
    Model* model = LoadModel("progs/v_gun.mdl", kit::BuildMdl(SquareMdl(20)));
    r_drawing_view_model = 1;
    for (int code : {0, 51, 16}) {
        SCOPED_TRACE(code);
        ClientEntity* weapon = &cl.view_model;
        memset(weapon, 0, sizeof *weapon);
        weapon->model = model;
        weapon->alpha = weapon->scale = 1;
        weapon->effect_code = code;
        Capture([weapon] { R_DrawAliasEntity(weapon, 0); });
        // A start time in the entity shows that the interpolating transform was used. This works
        // because the fixture sets the real clock to 100, so a recorded start cannot be mistaken
        // for the cleared field.
        EXPECT_EQ(weapon->translate_start_time != 0, code == 51);
    }
    r_drawing_view_model = 0;
}

TEST_F(AliasDraw, TheDistanceFadeHidesFarModelsAndKeepsTheirEffectCode)
{
    Model* model = LoadModel("progs/far.mdl", kit::BuildMdl(SquareMdl(20)));
    gl_fademodels.value = 1;
    r_shadows.value = 0;
    // At 1200 units the model is still drawn, with alpha down to 0; one unit further it is not
    // drawn at all and its alpha is left at 0.1.
    struct Case {
        float distance;
        int code;
        bool drawn;
        float alpha;
    };
    for (const Case& c : {Case{100, 0, true, 1}, Case{1000, 16, true, 0.5f}, Case{1200, 0, true, 0},
                          Case{1201, 16, false, 0.1f}, Case{1201, 0, false, 0.1f}}) {
        SCOPED_TRACE(c.distance);
        // Placing the entity anew for each case resets its alpha to 1, so no case starts from the
        // alpha that the one before left.
        ClientEntity* e = Place(1, model, {0, 0, 0});
        r_frame.eye[0] = -c.distance;
        e->effect_code = c.code;
        const size_t polygons = Capture([e] { R_DrawAliasEntity(e, 0); }).size();
        EXPECT_EQ(polygons > 0, c.drawn);
        EXPECT_NEAR(e->alpha, c.alpha, 1e-5);
        EXPECT_EQ(e->effect_code, c.code);
    }
    // Back in range, a hidden entity is drawn again.
    ClientEntity* e = &cl_entities[1];
    // The entity still carries the alpha of 0.1 from the last hidden case; being hidden must not
    // last once the eye is near again.
    r_frame.eye[0] = -100;
    EXPECT_GT(Capture([e] { R_DrawAliasEntity(e, 0); }).size(), 0u);
    gl_fademodels.value = 0;
    r_shadows.value = 1;
}

// ---------------------------------------------------------------------------------------
// Second and third generations

class LaterGenerations : public AliasDraw {
protected:
    // Two frames; the first vertex of frame f at x = 100 f.
    Model* K2Model()
    {
        // The two frames differ in their first vertex alone, at x = 0 and x = 100, so its x read
        // as a percentage is the blend between them.
        kit::Md2 md2 = kit::OneTriangleMd2();
        kit::Md2Frame second = md2.frames[0];
        second.name = "second";
        second.verts[0].x = 100;
        md2.frames.push_back(second);
        return LoadModel("progs/two.md2", kit::BuildMd2(md2));
    }
    static float K2X(ClientEntity* e)
    {
        // Setting up the frame also draws it and updates the frame state kept in the entity, so
        // here too each call is a step of the test.
        const auto* data = static_cast<const K2AliasModelData*>(Mod_Extradata(e->model));
        const std::vector<float> x = FirstX(Capture([e, data] { R_SetupK2AliasFrame(e->frame, data, e); }));
        return x.empty() ? -1000 : x[0];
    }
};

TEST_F(LaterGenerations, SecondGenerationFramesBlendAtTenASecond)
{
    Model* model = K2Model();
    ClientEntity* e = Place(1, model, {0, 0, 0});
    r_shadows.value = 0;
    EXPECT_EQ(K2X(e), 0);
    e->frame = 1;
    // The frame has just changed, so this draw shows the old one in full and starts the blend at
    // the present cl.time. Unlike the first generation's poses, this blend runs on the client
    // clock.
    EXPECT_EQ(K2X(e), 0);
    struct Case {
        double time;
        float x;
    };
    const double start = cl.time;
    for (const Case& c : {Case{0.05, 50}, Case{0.1, 100}, Case{1, 100}}) {
        cl.time = start + c.time;
        EXPECT_NEAR(K2X(e), c.x, 0.01) << c.time;
    }
    // Another model starts afresh at its frame.
    e->k2_frame_model = nullptr;
    // With no remembered model the stored frames count for nothing: the current frame is drawn
    // whole and also becomes the previous one, with no blend from frame 0.
    EXPECT_NEAR(K2X(e), 100, 0.01);
    EXPECT_EQ(e->k2_previous_frame, 1);

    developer.value = 1;
    e->frame = 2;
    EXPECT_EQ(CaptureConsole([e] { K2X(e); }), "R_SetupK2AliasFrame: no such frame 2\n");
    developer.value = 0;
    r_shadows.value = 1;
}

TEST_F(LaterGenerations, AThirdGenerationFramePastTheEndDrawsTheLast)
{
    kit::Md3 md3 = kit::OneSurfaceMd3();
    // Two frames in all, matching the two given to the surface; the last is therefore frame 1.
    md3.frames.push_back(md3.frames[0]);
    md3.surfaces = {kit::OneTriangleMd3Surface("body", "models/body.tga", 2)};
    Model* model = LoadModel("progs/three.md3", kit::BuildMd3(md3));
    ClientEntity* e = Place(1, model, {0, 0, 0});
    struct Case {
        int frame;
        float z;  // of the first vertex: frame f is raised by f
    };
    // Frame 2 is the first past the end. It, the negative one and the huge one all come out at z =
    // 1, the height of the last frame.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{-1, 1}, Case{1 << 30, 1}}) {
        SCOPED_TRACE(c.frame);
        e->frame = c.frame;
        for (int skin : {0, -1, 7, INT32_MIN}) {  // any skin number takes a slot of the surface
            e->skin = skin;
            const std::vector<CapturedPolygon> polygons = Capture([e] { R_DrawK3AliasEntity(e); });
            ASSERT_EQ(polygons.size(), 1u);
            EXPECT_NEAR(polygons[0].vertices[0].z, c.z, 0.01);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pixels

TEST_F(AliasDraw, AFullbrightModelShowsItsSkinColourExactly)
{
    LoadWorld(ColouredRoom().Build());
    Model* model = LoadModel("progs/bright.mdl", kit::BuildMdl(SquareMdl(kSouth)));
    model->fullbright = 1;
    SetView(kEye, 0);
    ClientEntity* e = Place(1, model, {100, 0, 128});
    RenderWith({e});
    // Full light on the skin's palette colour is expected to the exact value, so neither the
    // room's light nor the shade table may touch a fullbright model.
    EXPECT_EQ(Centre(), Lit(kSouth, 255));
    // Lit by the room instead, it is darker than its skin.
    model->fullbright = 0;
    RenderWith({e});
    const Rgb lit = Centre();
    EXPECT_LT(lit[0] + lit[1] + lit[2], Lit(kSouth, 255)[0] + Lit(kSouth, 255)[1] + Lit(kSouth, 255)[2]);
    // Darker but not black: the model is still on screen and takes light from the room.
    EXPECT_GT(lit[0] + lit[1] + lit[2], 0);
}

TEST_F(AliasDraw, TheFloorUnderAModelIsDarkerWithShadowsOn)
{
    LoadWorld(ColouredRoom().Build());
    Model* model = LoadModel("progs/slab.mdl", kit::BuildMdl(SquareMdl(kSouth, true)));
    // The slab floats 24 units over the floor at x = 150; the view looks at the floor under
    // it past its near edge.
    ClientEntity* e = Place(1, model, {150, 0, 24});
    // Looking down by atan(80 / 150), about 28 degrees, the centre ray meets the floor at x = 150,
    // right under the slab's middle. Where the ray comes down to the slab's height of 24 it is at
    // x = 150 * 56 / 80 = 105, short of the near edge at 118, so the slab does not hide the floor.
    SetView({0, 0, 80}, 0, std::atan2(80.0f, 150.0f) * 180 / (float)M_PI);
    r_shadows.value = 0;
    RenderWith({e});
    RenderWith({e});
    const Rgb plain = Centre();
    r_shadows.value = 1;
    RenderWith({e});
    const Rgb shadowed = Centre();
    EXPECT_TRUE(Near(plain, Lit(kFloor, 128), 2));
    // The shadow must darken all three channels by more than 3, which is above the tolerance of 2
    // allowed for the plain floor.
    for (int i = 0; i < 3; i++)
        EXPECT_LT(shadowed[i], plain[i] - 3) << i;
}

// ---------------------------------------------------------------------------------------
// Hostile values

TEST_F(AliasDraw, HostileButLoadableModelsAndEntitiesDrawWithinTheirData)
{
    LoadWorld(ColouredRoom().Build());
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each case spoils either the model file or the entity; a null model function leaves the model
    // as SquareMdl makes it.
    struct Case {
        const char* what;
        std::function<void(kit::Mdl&)> mutate_model;
        std::function<void(ClientEntity&)> mutate_entity;
    };
    // The three poses are copies of one, so the drawn shape stays the same and only the handling
    // of the interval is put to the test.
    auto group = [](float interval) {
        return [interval](kit::Mdl& m) {
            m.frames = {kit::MdlGroup({m.frames[0].poses[0], m.frames[0].poses[0], m.frames[0].poses[0]},
                                      {interval, interval, interval})};
        };
    };
    auto none = [](ClientEntity&) {};
    const Case cases[] = {
        {"interval 0", group(0), none},
        {"interval -1", group(-1), none},
        {"interval NaN", group(nan), none},
        {"interval infinite", group(inf), none},
        {"interval tiny", group(1e-38f), none},
        {"skin height 0", [](kit::Mdl& m) { m.skinheight = 0; m.skins = {kit::MdlSkin{{kit::Bytes{}}, {}, false, -1}}; }, none},
        {"frame huge", nullptr, [](ClientEntity& e) { e.frame = INT32_MAX; }},
        {"frame negative", nullptr, [](ClientEntity& e) { e.frame = INT32_MIN; }},
        {"skin negative", nullptr, [](ClientEntity& e) { e.skin = INT32_MIN; }},
        {"angles NaN", nullptr, [nan](ClientEntity& e) { e.angles[0] = e.angles[1] = e.angles[2] = nan; }},
        {"yaw huge", nullptr, [](ClientEntity& e) { e.angles[1] = -3e38f; }},
        {"poses stale", nullptr, [](ClientEntity& e) { e.blend_pose_from = INT32_MIN; e.blend_pose_to = INT32_MAX; }},
        {"origin huge", nullptr, [](ClientEntity& e) { e.origin[2] = 3e38f; }},
    };
    SetView(kEye, 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Mdl mdl = SquareMdl(20);
        if (c.mutate_model)
            c.mutate_model(mdl);
        // A new file name for each case gives it a registry slot of its own, so no case draws a
        // model loaded for another.
        Model* model = LoadModel("progs/hostile" + std::to_string(n++) + ".mdl", kit::BuildMdl(mdl));
        ClientEntity* e = Place(1, model, {100, 0, 128});
        if (c.mutate_entity)
            c.mutate_entity(*e);
        // The clock's start, an ordinary time and a very large one. At 1e9 the tiny interval makes
        // a step count of about 1e47, far beyond an integer, and the pose must still come out in
        // range.
        for (double time : {0.0, 10.0, 1e9}) {
            cl.time = time;
            for (const CapturedPolygon& p : Capture([e] { R_DrawAliasEntity(e, 0); }))
                for (const CapturedVertex& v : p.vertices) {
                    // Finite texture coordinates matter most for the skin of height 0, where
                    // dividing by the height would give infinity or NaN.
                    EXPECT_TRUE(std::isfinite(v.s) && std::isfinite(v.t));
                    EXPECT_GE(e->blend_pose_from, 0);
                    EXPECT_LT(e->blend_pose_from, Header(model)->numposes);
                }
            // The same entity also goes through a whole frame under the real view. No pixel is
            // compared: the frame has to finish without reading outside the model's data.
            RenderWith({e});
        }
    }
}

}  // namespace
