// Drawing the two pools in the renderer: the OpenGL state each leaves behind, the distance
// limiter's edges, lines that fade, the glow fan's bright centre, the glow discs drawn pixel
// for pixel as their fans, the soft flare, and both pools moving once a frame however many
// views and mirrors draw them.
#include "render/view3d_setup.h"

#include <GL/gl.h>

#include <cmath>

#include "core/sys.h"
#include "particles/particles.h"
#include "support/console_capture.h"
#include "support/cvar_values.h"

namespace {

constexpr std::array<float, 3> kEye = {0, 0, 128};

class ParticleDraw : public View3D {
protected:
    void SetUp() override
    {
        View3D::SetUp();
        if (IsSkipped())
            return;
        LoadWorld(ColouredRoom().Build());
        cl.time = cl.old_time = 1;
        key_dest = 0;
        Sys_SeedRandom(1);
    }

    static Particle* Spawn(const std::array<float, 3>& at, int shape = 0, float size = 2)
    {
        Particle* p = R_AllocParticle();
        for (int i = 0; i < 3; i++)
            p->origin[i] = at[i];
        p->texture = particle_textures.particle;
        p->alpha = 255;
        p->size = size;
        p->shape = shape;
        p->red = p->green = p->blue = 255;
        p->die_time = 1000;
        return p;
    }

    static GlowParticle* PutGlow(int list, const std::array<float, 3>& at, float size)
    {
        GlowParticle* g = glow_free;
        glow_free = g->next;
        g->next = glow_lists[list];
        glow_lists[list] = g;
        for (int i = 0; i < 3; i++) {
            g->origin[i] = at[i];
            g->velocity[i] = 0;
        }
        g->colour[0] = 1, g->colour[1] = 0.55f, g->colour[2] = 0;
        g->alpha = 1;
        g->size = size;
        g->spawn_time = (float)cl.time;
        g->die_time = (float)cl.time + 100;
        g->resting = 0;
        g->gravity_mode = 2;
        return g;
    }

    // The primitives a drawer hands to OpenGL, in feedback mode with the matrices cleared
    // (an orthographic box of +-4000) and no face culling.
    struct Drawn {
        int polygons = 0, lines = 0;
        bool finite = true;
    };
    template <class F>
    static Drawn Capture(F draw)
    {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-4000, 4000, -4000, 4000, -4000, 4000);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const GLboolean culling = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_CULL_FACE);
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const int size = glRenderMode(GL_RENDER);
        if (culling)
            glEnable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        Drawn d;
        auto vertices = [&](int& i, int n) {
            for (int k = 0; k < 3 * n; k++, i++)
                d.finite = d.finite && std::isfinite(buffer[(size_t)i]);
        };
        for (int i = 0; i < size;) {
            const int token = (int)buffer[(size_t)i++];
            if (token == GL_POLYGON_TOKEN) {
                const int n = (int)buffer[(size_t)i++];
                d.polygons++;
                vertices(i, n);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                d.lines++;
                vertices(i, 2);
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                i++;
            } else {
                vertices(i, 1);
            }
        }
        return d;
    }

    // The view the drawing faces in feedback mode: the eye at z -1000 looking up the z axis.
    static void FeedbackView()
    {
        const float origin[3] = {0, 0, -1000}, forward[3] = {0, 0, 1}, right[3] = {-1, 0, 0}, up[3] = {0, 1, 0};
        for (int i = 0; i < 3; i++) {
            r_frame.origin[i] = origin[i];
            r_frame.forward[i] = forward[i];
            r_frame.right[i] = right[i];
            r_frame.up[i] = up[i];
        }
    }

    struct State {
        GLint src, dst, env, depth_mask, fog, texture;
        GLfloat colour[4];
        bool operator==(const State& o) const
        {
            return src == o.src && dst == o.dst && env == o.env && depth_mask == o.depth_mask && fog == o.fog &&
                   texture == o.texture && !memcmp(colour, o.colour, sizeof colour);
        }
    };
    static State GLState()
    {
        State s;
        glGetIntegerv(GL_BLEND_SRC, &s.src);
        glGetIntegerv(GL_BLEND_DST, &s.dst);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env);
        GLboolean mask;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        s.depth_mask = mask;
        s.fog = glIsEnabled(GL_FOG);
        s.texture = glIsEnabled(GL_TEXTURE_2D);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        return s;
    }
};

TEST_F(ParticleDraw, EachDrawerLeavesTheRestingState)
{
    CvarValues cvars;
    cvars.Set(gl_fogenable, 1);
    // An empty pool touches nothing at all.
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    glDisable(GL_FOG);
    const State odd = GLState();
    R_RenderParticles(1);
    EXPECT_TRUE(GLState() == odd);

    // The resting state: alpha blending, replace, depth writes, white, fog on (gl_fogenable).
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_FOG);
    glEnable(GL_TEXTURE_2D);
    const State resting = GLState();
    Spawn({100, 0, 128})->additive = 1;
    Particle* line = Spawn({100, 0, 128}, 4);
    line->second_point[1] = 50;
    Particle* streak = Spawn({100, 0, 128}, 2);
    streak->second_point[1] = 40;
    streak->shape_param = 10;
    R_RenderParticles(1);
    EXPECT_TRUE(GLState() == resting);
    PutGlow(3, {100, 0, 128}, 10);
    PutGlow(5, {100, 0, 128}, 10);
    R_DrawGlowParticles();
    EXPECT_TRUE(GLState() == resting);
    glDisable(GL_FOG);
}

TEST_F(ParticleDraw, TheLimiterLeavesOutParticlesTooNearOrTooFarForTheirSize)
{
    CvarValues cvars;
    FeedbackView();
    struct Case {
        float limiter, distance;
        int shape;
        bool drawn;
    };
    // Size 2 with the limiter at 5: drawn from 10 to 1200 units from the eye; lines always.
    const Case cases[] = {
        {5, 9.9f, 0, false}, {5, 10.1f, 0, true}, {5, 1199, 0, true}, {5, 1201, 0, false},
        {0, 1, 0, true},     {0, 1500, 0, true},  {5, 1, 4, true},    {5, 1500, 4, true},
        {5, 9.9f, 1, false}, {5, 500, 1, true},
    };
    for (const Case& c : cases) {
        R_ResetParticlePool();
        cvars.Set(gl_particle_limiter, c.limiter);
        Particle* p = Spawn({0, 0, -1000 + c.distance}, c.shape);
        p->second_point[0] = 10;
        p->second_point[2] = p->origin[2];
        const Drawn d = Capture([] { R_RenderParticles(1); });
        EXPECT_EQ(d.polygons + d.lines > 0, c.drawn) << c.limiter << " " << c.distance << " " << c.shape;
        EXPECT_EQ(d.lines, c.drawn && c.shape == 4 ? 1 : 0);
    }
    // A streak whose points coincide gives nothing that is not a number.
    R_ResetParticlePool();
    Particle* p = Spawn({0, 0, -500}, 1);
    memcpy(p->second_point, p->origin, sizeof p->origin);
    EXPECT_TRUE(Capture([] { R_RenderParticles(1); }).finite);
    // A shape that has no drawing is reported.
    p->shape = 7;
    const std::string log = CaptureConsole([] { Capture([] { R_RenderParticles(1); }); });
    EXPECT_EQ(log, "Unknow haze particle\n");
}

TEST_F(ParticleDraw, LinesFadeWithTheirParticleAndStreaksFaceTheViewer)
{
    // A white line across the middle of the view, in front of the east wall.
    auto brightest = [&](float alpha) {
        R_ResetParticlePool();
        Particle* line = Spawn({150, -300, 128}, 4);
        line->second_point[0] = 150, line->second_point[1] = 300, line->second_point[2] = 128;
        line->alpha = alpha;
        SetView(kEye, 0);
        Render();
        int best = 0;
        for (int dy = -2; dy <= 2; dy++)
            best = std::max(best, Pixel(window_width / 2, window_height / 2 + dy)[1]);
        return best;
    };
    const int wall = brightest(0);
    EXPECT_GT(brightest(255), 250);
    const int faint = brightest(64);
    EXPECT_LT(faint, 150);
    EXPECT_GT(faint, wall + 20);

    // A streak across the view, 8 units wide, is drawn whichever way it runs.
    for (float y : {-20.0f, 20.0f}) {
        R_ResetParticlePool();
        Particle* streak = Spawn({100, y, 128}, 1, 4);
        streak->second_point[0] = 100, streak->second_point[1] = -y, streak->second_point[2] = 128;
        streak->additive = 1;
        Render();
        EXPECT_GT(Centre()[1], wall + 100) << y;
    }
}

TEST_F(ParticleDraw, AGlowFanIsBrightestAtItsCentre)
{
    PutGlow(3, {100, 0, 128}, 30);
    SetView(kEye, 0);
    Render();
    // 100 units ahead in a view 90 degrees wide: a unit is 1.6 pixels; the rim is 48 away.
    const Rgb centre = Centre();
    const Rgb inner = Pixel(window_width / 2 + 19, window_height / 2);
    const Rgb outer = Pixel(window_width / 2 + 38, window_height / 2);
    EXPECT_GT(centre[1], inner[1] + 20);
    EXPECT_GT(inner[1], outer[1] + 10);
    EXPECT_GT(centre[0], 200);
}

// The glow pool as one triangle fan per disc, the way a disc is defined: the centre, then the
// rim at whole-radian angles 0, 6, 5 .. 1, 0 about the (trailing) middle.
void DrawGlowsAsFans()
{
    float cosines[7], sines[7];
    for (int k = 0; k < 7; k++) {
        const float angle = (float)(int)(k * 2 * M_PI / 7);
        cosines[k] = std::cos(angle);
        sines[k] = std::sin(angle);
    }
    glDisable(GL_TEXTURE_2D);
    for (int list : {2, 4, 3, 0, 5}) {
        if (list == 5)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (const GlowParticle* g = glow_lists[list]; g; g = g->next) {
            const float a = g->alpha;
            float centre[3], radius = list == 5 ? 1 : g->size;
            for (int i = 0; i < 3; i++)
                centre[i] = list == 0 ? g->origin[i] - g->velocity[i] / 4 : g->origin[i];
            glBegin(GL_TRIANGLE_FAN);
            glColor4f(g->colour[0] * a, g->colour[1] * a, g->colour[2] * a, a);
            glVertex3fv(g->origin);
            if (list == 2)
                glColor4f(0, 0, 0, 0);
            else if (list == 4 || list == 3)
                glColor4f(0.25f, 0, 0, 0);
            else
                glColor4f(g->colour[0] * a / 2, g->colour[1] * a / 2, g->colour[2] * a / 2, 0);
            for (int k : {0, 6, 5, 4, 3, 2, 1, 0}) {
                float v[3];
                for (int i = 0; i < 3; i++)
                    v[i] = centre[i] + radius * (r_frame.right[i] * cosines[k] + r_frame.up[i] * sines[k]);
                glVertex3fv(v);
            }
            glEnd();
        }
    }
    glEnable(GL_TEXTURE_2D);
}

TEST_F(ParticleDraw, TheGlowDiscsShowWhatTheirFansWouldShow)
{
    // Discs on every list, more than one batch of them on one, big and small, some across the
    // near plane or the edge of the view, over the world.
    Sys_SeedRandom(7);
    auto uniform = [](float low, float high) { return low + (high - low) * (float)Sys_Random() / (float)SYS_RANDOM_MAX; };
    for (int list : {2, 2, 4, 3, 0, 5})
        for (int n = 0; n < 150; n++) {
            GlowParticle* g = PutGlow(list, {uniform(2, 190), uniform(-260, 260), uniform(0, 256)}, uniform(0.5f, 30));
            g->colour[0] = uniform(0, 1), g->colour[1] = uniform(0, 1), g->colour[2] = uniform(0, 1);
            g->alpha = uniform(0.1f, 1);
            for (float& v : g->velocity)
                v = uniform(-200, 200);
        }
    SetView(kEye, 0);
    // The world, then the discs over it, blended as the pool blends them.
    auto frame = [&](void (*draw)()) {
        Render();
        R_SetupProjection();
        glDepthMask(GL_FALSE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        draw();
        glDepthMask(GL_TRUE);
        glColor4f(1, 1, 1, 1);
        glFinish();
        return Frame();
    };
    const std::vector<uint8_t> world = frame([] {});
    const std::vector<uint8_t> discs = frame(R_DrawGlowFans), fans = frame(DrawGlowsAsFans);
    EXPECT_NE(discs, world);
    size_t differing = 0;
    for (size_t i = 0; i < discs.size(); i++)
        differing += discs[i] != fans[i];
    EXPECT_EQ(differing, 0u) << "of " << discs.size() << " bytes";
}

TEST_F(ParticleDraw, AFlareIsASoftGlowDarkerAtItsCorners)
{
    SetView(kEye, 0);
    Render();
    const Rgb wall = Centre();
    const float at[3] = {100, 0, 128};
    R_AddFlare(at, 40, 2, 255, 255, 255, 255);
    Render();
    // The quad reaches 30 units (48 pixels) each way; its corners keep the wall's colour.
    const Rgb centre = Centre();
    const Rgb corner = Pixel(window_width / 2 + 44, window_height / 2 + 44);
    EXPECT_GT(centre[2], wall[2] + 100);
    EXPECT_TRUE(Near(corner, wall, 12));
}

TEST_F(ParticleDraw, BothPoolsMoveOncePerFrameInTwoViewsAndAMirror)
{
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "with a mirror" : "two views");
        if (mirror) {
            kit::MapBuilder map = ColouredRoom();
            map.Box({191, -256, 0}, {256, 256, 256}, kit::Contents::Solid, "mirror");
            map.Texture("mirror", 64, 64, kit::Bytes(64 * 64, kFloor + 8));
            LoadWorld(map.Build(), "mirror");
            Cvar_Set("r_mirroralpha", "0.6");
        }
        R_ResetParticlePool();
        R_ResetGlowParticles();
        client_session.signon = 4;
        Particle* p = Spawn({100, 0, 128});
        p->velocity[2] = 10;
        GlowParticle* g = PutGlow(3, {100, 0, 100}, 5);
        g->velocity[2] = 10;
        cl.old_time = 1;
        cl.time = 1.1;
        const int passes = r_frame.frame_count;
        RefreshScreen(0, kEye);
        EXPECT_GE(r_frame.frame_count - passes, mirror ? 3 : 2);
        EXPECT_NEAR(p->origin[2], 129, 1e-3);
        EXPECT_NEAR(g->origin[2], 101.5, 1e-3);
        cl.old_time = cl.time;
    }
    Cvar_Set("r_mirroralpha", "1");
}

}  // namespace
