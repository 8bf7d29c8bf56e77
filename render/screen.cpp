// The screen update: one frame of two stacked views and the 2D layer chosen by the game
// state, the view rectangle and fields of view, the console's slide, the icons, the frame-
// rate counters, the loading plaque, and the screen's commands.
#include <GL/gl.h>
#include <initializer_list>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/models.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "sound/sound.h"
#include "ui/ui.h"

// Draws one screen refresh from start to end: it settles the view rectangle and console height,
// renders the world twice into stacked halves of the window, lays one 2D layer over both, then
// presents the frame. The stages share view_def, scr_render_rect and the console height, so their
// order matters: each stage reads what the one before left there. The loading plaque draws a
// single frame and then blocks refreshes until it is hidden or a minute has passed. Nothing is
// drawn until the set-up at the end of the screen section has loaded the icons and raised
// screen_initialised.
RenderRect scr_render_rect = {};
int status_bar_lines = 0;
// Both are in pixels from the top of the screen: the height the console is moving to and the
// height it has now.
float scr_con_target = 0, scr_con_current = 0;
int screen_initialised = 0;
int drawing_loading_plaque = 0;
// Taken from host_real_clock, and compared with it to time out a load that never finishes.
float loading_plaque_time = 0;
int screen_updates_disabled = 0;
FpsCounters scr_fps = {"", 0, 0, 1, 0, 1000, 0, 0};
int scr_slow_frames = 0;

CvarRecord fov = CVAR("fov", "90", 0, 0);
CvarRecord viewsize = CVAR("viewsize", "100", 1, 0);
CvarRecord scr_conspeed = CVAR("scr_conspeed", "900", 0, 0);
CvarRecord showram = CVAR("showram", "1", 0, 0);
CvarRecord showturtle = CVAR("showturtle", "0", 0, 0);
CvarRecord showpause = CVAR("showpause", "1", 0, 0);
CvarRecord gl_triplebuffer = CVAR("gl_triplebuffer", "1", 1, 0);
CvarRecord brightness = CVAR("brightness", "1.0", 1, 0);
CvarRecord dbrightness = CVAR("dbrightness", "0", 0, 0);
CvarRecord capture_dir = CVAR("capture_dir", "/shots", 1, 0);

// The values seen by the last refresh. They start at 0, which differs from the default fov and
// viewsize, so the first refresh computes the view rectangle.
static float scr_last_fov = 0, scr_last_viewsize = 0;
static ViewDef scr_icon_rect;  // the copy of the view rectangle the icons use
static Picture* scr_ram = nullptr;
static Picture* scr_net = nullptr;
static Picture* scr_turtle = nullptr;

// ---------------------------------------------------------------------------------------
// The view rectangle

float SCR_VerticalFov(float fov_x, float width, float height)
{
    // The limits keep the tangent below finite and above zero. x is the distance to the projection
    // plane, with both sizes left undivided by two: 90 degrees at 640 by 480 gives x = 640, and
    // atan(480 / 640) doubled is about 73.7 degrees.
    if (fov_x < 1 || fov_x > 179)
        Sys_FatalError("Bad fov: %f", fov_x);
    double x = width / tan(fov_x / 360.0 * M_PI);
    return (float)(atan(height / x) * 360.0 / M_PI);
}

void SCR_ComputeViewRect()
{
    vid_state.recalculate_view = 0;
    if (viewsize.value < 30)
        Cvar_Set("viewsize", "30");
    if (viewsize.value > 120)
        Cvar_Set("viewsize", "120");
    if (fov.value < 10)
        Cvar_Set("fov", "10");
    if (fov.value > 170)
        Cvar_Set("fov", "170");

    // This size only picks the status bar height: 120 leaves no bar, 110 leaves 24 lines, 100 and
    // below leave 48. The size of the view itself is worked out separately below.
    float size = cl.intermission ? 120 : viewsize.value;
    status_bar_lines = size >= 120 ? 0 : size >= 110 ? 24 : 48;

    // From 100 up the view covers the whole window, and larger values only shrink the status bar.
    // An intermission takes the full window whatever viewsize says.
    int full = 0;
    if (viewsize.value >= 100) {
        full = 1;
        size = 100;
    } else {
        size = viewsize.value;
    }
    if (cl.intermission) {
        full = 1;
        size = 100;
        status_bar_lines = 0;
    }
    size /= 100;

    const int W = vid_state.width, H = vid_state.height;
    int width = R_ClampToInt(W * size);
    // A view narrower than 96 pixels is widened to 96. The factor then exceeds 1, so the height
    // computed next is cut back to the window's. A width of zero takes factor 1 to avoid the
    // division.
    if (width < 96) {
        size = width > 0 ? 96.0f / width : 1.0f;
        width = 96;
    }
    int height = R_ClampToInt(H * size);
    if (height > H)
        height = H;
    int x = W - width;
    // Integer division rounds towards zero, so a window narrower than 96 needs its own branch: W =
    // 93 gives x = -3, and the result is -2, not -1. In the usual case, viewsize 80 at 640 by 480
    // gives a 512 by 384 view at 64, 48.
    x = x >= 0 ? x / 2 : -((-x + 1) / 2);  // rounded down
    int y = full ? 0 : (H - height) / 2;

    view_def.vrect_x = x;
    view_def.vrect_y = y;
    view_def.vrect_width = width;
    view_def.vrect_height = height;
    view_def.fov_x = fov.value;
    view_def.fov_y = SCR_VerticalFov(fov.value, (float)width, (float)height);
    scr_icon_rect = view_def;
}

// ---------------------------------------------------------------------------------------
// The console

void SCR_UpdateConsolePosition()
{
    // Runs before the plaque test, so the console text is fitted to the screen even on a plaque
    // frame. The early return then keeps the height of 0 that SCR_ShowLoadingPlaque has set.
    Con_Resize();
    if (drawing_loading_plaque)
        return;
    // Without a world model or a finished sign-on there is no game to show, so the console fills
    // the screen at once instead of sliding.
    con_forced_up = !(cl.world_model && client_session.signon == 4);
    if (con_forced_up) {
        scr_con_target = (float)vid_state.height;
        scr_con_current = scr_con_target;
    } else if (key_dest == 1) {
        scr_con_target = vid_state.height * 0.5f;
    } else {
        scr_con_target = 0;
    }
    // The step is scr_conspeed pixels per call and is cut off at the target, so the console cannot
    // overshoot. With 900 and a 480-line screen, the half-height target of 240 is reached in a
    // single call.
    if (scr_con_target < scr_con_current) {
        scr_con_current -= scr_conspeed.value;
        if (scr_con_current < scr_con_target)
            scr_con_current = scr_con_target;
    } else if (scr_con_target > scr_con_current) {
        scr_con_current += scr_conspeed.value;
        if (scr_con_current > scr_con_target)
            scr_con_current = scr_con_target;
    }
}

void SCR_DrawConsoleLayer()
{
    // The notify lines appear only once the console has slid away completely; while any of it
    // shows, its own text is drawn instead.
    if (scr_con_current) {
        Con_DrawConsoleText(R_ClampToInt(scr_con_current), 1);
    } else if (key_dest == 0 || key_dest == 2 || key_dest == 4) {
        Con_DrawNotifyLines();
    }
}

void SCR_TileBorders()
{
    const int x = view_def.vrect_x, y = view_def.vrect_y;
    const int w = view_def.vrect_width, h = view_def.vrect_height;
    const int W = vid_state.width, H = vid_state.height;
    // The side strips take the full height and the top and bottom strips only the view's width, so
    // no corner is tiled twice. For a 512 by 384 view in 640 by 480, the sides are 64 wide and the
    // other two strips 48 high.
    if (x > 0) {
        Draw_TileRect(0, 0, x, H);
        Draw_TileRect(x + w, 0, W - x - w, H);
    }
    if (y > 0) {
        Draw_TileRect(x, 0, w, y);
        Draw_TileRect(x, y + h, w, H - y - h);
    }
}

// ---------------------------------------------------------------------------------------
// Icons and counters

void SCR_DrawNetIcon()
{
    // The icon means that no server message has come for 0.3 seconds. Demo playback is excluded.
    if (host_real_clock - cl.last_message_time < 0.3 || client_session.playing_back)
        return;
    Draw_Pic(scr_icon_rect.vrect_x + 64, scr_icon_rect.vrect_y, scr_net);
}

void SCR_DrawTurtleIcon()
{
    if (!showturtle.value)
        return;
    // One frame under 0.1 seconds restarts the count, so the icon needs three slow frames in a row
    // and a single hitch does not show it.
    if (host_frame_interval < 0.1) {
        scr_slow_frames = 0;
        return;
    }
    if (++scr_slow_frames < 3)
        return;
    Draw_Pic(scr_icon_rect.vrect_x, scr_icon_rect.vrect_y, scr_turtle);
}

void SCR_DrawPausePicture()
{
    if (!showpause.value || !cl.paused)
        return;
    Picture* pic = Draw_CachePic("gfx/pause.lmp");
    if (!pic)
        return;
    Draw_Pic((vid_state.width - pic->width) / 2, (vid_state.height - 48 - pic->height) / 2, pic);
}

void SCR_DrawFpsCounters()
{
    FpsCounters& f = scr_fps;
    // cl.time can fall back, for example when a new level starts. Without this the text would
    // stand still until the clock caught up with the old deadline.
    if (f.next_update > cl.time + 1)
        f.next_update = cl.time + 0.1;

    const double now = Sys_GetTime();
    const double elapsed = now - f.previous_time;
    // No time between two refreshes gives no new reading: the last one stands.
    if (elapsed > 0) {
        // Adding 0.5 rounds to the nearest whole rate: 0.016 seconds gives 62.5 + 0.5, so 63. The
        // cap is tested before the cast because a very short interval could exceed the range of an
        // int.
        double rate = 1 / elapsed + 0.5;
        f.fps = rate >= 1e6 ? 1000000 : (int)rate;
    }
    f.previous_time = now;
    const int fps = f.fps;

    if (f.next_update < cl.time) {
        snprintf(f.text, sizeof f.text, "%3i FPS", fps);
        f.next_update = cl.time + 0.1;
        if (fps < fpscroak.value)
            Con_Message(" %d FPS, %.0f Croak\n", fps, fpscroak.value);
    }

    f.frame_count += 1;
    if (f.mean == 0)
        f.mean = (float)fps;
    // A running mean in which the old value weighs frame_count frames: a mean of 60 at count 3 and
    // a new reading of 40 give (180 + 40) / 4 = 55.
    f.mean = (f.mean * f.frame_count + fps) / (f.frame_count + 1);
    // The extremes are held at their starting values for the first 199 counts, so start-up hitches
    // don't enter them. A low of 1000 also serves below as the mark that there is no reading yet.
    if (f.frame_count < 200) {
        f.high = 0;
        f.low = 1000;
    } else {
        if (fps > f.high)
            f.high = (float)fps;
        if (fps < f.low && fps != 0)
            f.low = (float)fps;
    }

    // The statistics above are kept even when nothing is shown, because fpscroak alone also brings
    // the refresh here.
    if (!show_fps.value)
        return;
    const int W = vid_state.width;
    char line[32];
    Draw_String(W - 88, 0, f.text, 0);
    snprintf(line, sizeof line, "%d MFPS", R_ClampToInt(f.mean));
    Draw_String(W - 80, 8, line, 0);
    if (f.low != 1000) {
        snprintf(line, sizeof line, "%d LFPS", R_ClampToInt(f.low));
        Draw_String(W - 80, 16, line, 0);
        snprintf(line, sizeof line, "%d HFPS", R_ClampToInt(f.high));
        Draw_String(W - 80, 24, line, 0);
        if (show_fps.value > 1)
            Draw_String(W - 80, 32, SV_IsNetworked() ? "Net:Remote" : "Net:Local", 0);
    }
}

// ---------------------------------------------------------------------------------------
// One frame

static void SCR_FetchRenderRect()
{
    GL_GetRenderRect(&scr_render_rect.x, &scr_render_rect.y, &scr_render_rect.width,
                     &scr_render_rect.height);
}

// The normal 2D layer; 0 when an out-of-range crosshair ends the frame.
static int SCR_DrawNormalLayer()
{
    if (crosshair.value) {
        // Values 1 to 10 select entries 0 to 9. A larger one is reset to 0, and the caller then
        // returns before presenting, so that frame is dropped and the next one draws normally.
        const int n = R_ClampToInt(crosshair.value);
        if (n > 10) {
            Cvar_SetFloat("crosshair", 0);
            return 0;
        }
        if (n >= 1)  // no entry below the first
            Draw_ScriptCrosshair(n - 1);
    }
    SCR_DrawNetIcon();
    SCR_DrawTurtleIcon();
    SCR_DrawPausePicture();
    SCR_UpdateCenterPrint();
    Sbar_DrawStatusArea();
    SCR_DrawLmps();
    SCR_DrawConsoleLayer();
    Menu_Draw();
    return 1;
}

void SCR_RefreshScreen()
{
    // The plaque's picture stays up while the map loads. After 60 seconds the load is taken as
    // failed and drawing resumes, so the screen can't stay frozen for good.
    if (screen_updates_disabled) {
        if (host_real_clock - loading_plaque_time <= 60)
            return;
        screen_updates_disabled = 0;
        Con_Message("load failed.\n");
    }
    if (!screen_initialised || !con_ready || !gl_state_ready)
        return;

    SCR_FetchRenderRect();
    // The value is remembered before SCR_ComputeViewRect limits it. If it was out of range, the
    // limited value differs at the next refresh and the rectangle is computed once more, which is
    // harmless.
    if (fov.value != scr_last_fov) {
        scr_last_fov = fov.value;
        vid_state.recalculate_view = 1;
    }
    if (viewsize.value != scr_last_viewsize) {
        scr_last_viewsize = viewsize.value;
        vid_state.recalculate_view = 1;
    }
    if (vid_state.recalculate_view)
        SCR_ComputeViewRect();

    // The one-frame HUD slots of the last frame go whether its 2D layer drew them or not.
    SCR_FreeFrameLmps();
    SCR_UpdateConsolePosition();
    R_ClearBuffers();
    if (cl.intermission)
        V_IntermissionView();
    else if (!cl.paused)
        V_ComputeView();

    // The player's view in the lower half of the window.
    SCR_FetchRenderRect();
    // OpenGL counts y from the bottom, so halving the height alone selects the lower half.
    scr_render_rect.height /= 2;
    V_DrawWorldView();

    // The camera view in the upper half.
    SCR_FetchRenderRect();
    float point[3];
    // The direction is taken before the origin is overwritten, since it needs both points: it runs
    // from the camera to the player's eye, so the upper view looks at the player. Without the
    // chase camera, the upper view keeps the eye position and turns by chase_angle degrees.
    if (Chase_CameraPointFor(view_def.origin, point) && chase_active.value) {
        float towards[3];
        for (int i = 0; i < 3; i++)
            towards[i] = view_def.origin[i] - point[i];
        for (int i = 0; i < 3; i++)
            view_def.origin[i] = point[i];
        VectorToAngles(towards, view_def.angles);
        view_def.angles[0] = -view_def.angles[0];
    } else {
        view_def.angles[1] += chase_angle.value;
        if (view_def.angles[1] > 360)
            view_def.angles[1] -= 360;
    }
    // y must be set before the height is halved: a 480-line window gives y = 240 and height 240.
    scr_render_rect.y = scr_render_rect.height / 2;
    scr_render_rect.height /= 2;
    V_DrawWorldView();

    // The world views left only half the window in the rectangle; the 2D layer needs all of it.
    SCR_FetchRenderRect();
    Draw_Begin2D();
    SCR_TileBorders();

    // The first matching state wins, so a prompt hides the plaque and the intermission. Only the
    // last branch draws the console and menu, which is why the intermission screens also require
    // key_dest 0.
    if (con_forced_up && server_state.active) {
        Draw_MapShotScreen();
    } else if (scr_prompt_active) {
        Sbar_DrawStatusArea();
        Draw_FadeScreen();
        SCR_DrawPromptText();
    } else if (drawing_loading_plaque) {
        Draw_MapShotScreen();
    } else if (cl.intermission == 1 && key_dest == 0) {
        Sbar_DrawIntermission();
    } else if (cl.intermission == 2 && key_dest == 0) {
        Sbar_DrawFinale();
        SCR_UpdateCenterPrint();
    } else if (!SCR_DrawNormalLayer()) {
        return;
    }

    if (menu_mode.value)
        QuickMenu_Draw();
    if (show_fps.value || fpscroak.value)
        SCR_DrawFpsCounters();
    if (cl_fxprog.value)
        PR_CallProgsetFunction("FrameSounds", &progset_conproc);

    V_UpdateBlend();
    Capture_VideoFrame();
    GL_PresentFrame();
}

// ---------------------------------------------------------------------------------------
// The loading plaque

void SCR_ShowLoadingPlaque()
{
    // Sound stops even when the client is not fully connected and no plaque will be drawn.
    S_SilenceAll(1);
    if (client_session.state != 2 || client_session.signon != 4)
        return;
    Con_ResetNotifyTimes();
    scr_center_left = 0;
    scr_con_current = 0;
    drawing_loading_plaque = 1;
    // The refresh must come before updates are disabled, or it would return at its first test and
    // the plaque would never reach the screen. The flag is raised just for this one call.
    SCR_RefreshScreen();
    drawing_loading_plaque = 0;
    screen_updates_disabled = 1;
    loading_plaque_time = (float)host_real_clock;
}

void SCR_HideLoadingPlaque()
{
    screen_updates_disabled = 0;
    Con_ResetNotifyTimes();
}

// ---------------------------------------------------------------------------------------
// Commands

static void SCR_SizeUp_f()
{
    // No limit is applied here; SCR_ComputeViewRect brings the value back into 30 to 120 at the
    // next refresh.
    Cvar_SetFloat("viewsize", viewsize.value + 10);
    vid_state.recalculate_view = 1;
}

static void SCR_SizeDown_f()
{
    Cvar_SetFloat("viewsize", viewsize.value - 10);
    vid_state.recalculate_view = 1;
}

static void SCR_CubeScreenShot_f()
{
    // Four pictures a quarter turn apart, without the weapon model.
    static const char text[] =
        "r_drawviewmodel 0;screenshot; wait;rotate90;wait;screenshot;wait;rotate90;wait;screenshot;wait;rotate90;wait;screenshot;r_drawviewmodel 1;";
    // The waits between commands let a frame with the new angle be drawn before the next
    // screenshot reads it back.
    Cbuf_AddText(text);
    // The text turns the view three quarters: one more quarter brings it back to where it was.
    Cbuf_AddText("wait;rotate90;");
    Cbuf_AddText("\n");
}

static void SCR_Rotate90_f()
{
    // The turn works on the server's entity, so it needs a running local server with its program
    // loaded.
    if (!server_state.active || !pr_engine_globals || !server_state.edicts)
        return;
    Edict* self = ED_TryRef(pr_engine_globals->this_entity);
    if (!self)
        return;
    EntityFields* v = ED_Vars(self);
    // The yaw is wrapped after the turn: 300 becomes 390 and then 30. Exactly 360 is left as it
    // is.
    float yaw = v->view_angles[1] + 90;
    if (yaw > 360)
        yaw -= 360;
    v->view_angles[1] = yaw;
    v->angles[1] = yaw;
    v->fix_view = 1;
}

void SCR_InitScreen()
{
    for (CvarRecord* var : {&fov, &viewsize, &scr_conspeed, &showram, &showturtle, &showpause,
                            &gl_triplebuffer, &brightness, &dbrightness, &capture_dir})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("screenshot", SCR_ScreenShot_f);
    Cmd_AddCommand("screenshot_tga", SCR_ScreenShot_f);
    Cmd_AddCommand("screenshot_jpg", SCR_JPGScreenShot_f);
    Cmd_AddCommand("screenshot_png", SCR_ScreenShotPNG_f);
    Cmd_AddCommand("cube_screenshot", SCR_CubeScreenShot_f);
    Cmd_AddCommand("rotate90", SCR_Rotate90_f);
    Cmd_AddCommand("sizeup", SCR_SizeUp_f);
    Cmd_AddCommand("sizedown", SCR_SizeDown_f);
    scr_ram = Draw_WadPic("ram");
    scr_net = Draw_WadPic("net");
    scr_turtle = Draw_WadPic("turtle");
    Capture_Init();
    // Raised last, because SCR_RefreshScreen takes it as leave to draw, and the icons must be
    // loaded by then.
    screen_initialised = 1;
}

// ---------------------------------------------------------------------------------------
// The timing commands

void R_MatrixEffect_f()
{
    // The texts are copied because the same variables are overwritten just below and put back at
    // the end.
    char saved[3][64];
    const char* names[3] = {"chase_active", "chase_back", "chase_up"};
    for (int i = 0; i < 3; i++)
        snprintf(saved[i], sizeof saved[i], "%s", Cvar_GetString(names[i]));
    Cvar_Set("chase_active", "1");
    Cvar_Set("chase_back", "1");
    Cvar_Set("chase_up", "0");

    float origin[3];
    for (int i = 0; i < 3; i++)
        origin[i] = view_def.origin[i];
    glFinish();
    double next = Sys_GetTime() + 0.04;
    cl.paused = 1;
    for (int i = 0; i < 255; i++) {
        double now;
        // Each picture waits until more than 0.04 seconds have passed since the last, so the 255
        // pictures take at least 10.2 seconds, and the command doesn't return before that.
        while ((now = Sys_GetTime()) <= next)
            Sys_SleepTick();
        next = now + 0.04;
        view_def.angles[1] = i / 255.0f * 360;
        float forward[3], right[3], up[3];
        Angle_Vectors(view_def.angles, forward, right, up);
        // Stepping back 100 units along the view direction from the saved origin moves the camera
        // on a circle while it keeps facing the centre. Using the saved copy keeps the steps from
        // adding up.
        for (int k = 0; k < 3; k++)
            view_def.origin[k] = origin[k] - 100 * forward[k];
        if (cl_visible_entities.count < CL_MAX_VISIBLE_ENTITIES && cl.view_entity >= 0 &&
            cl.view_entity < CL_MAX_EDICTS)
            cl_visible_entities.entities[cl_visible_entities.count++] = &cl_entities[cl.view_entity];
        R_MarkDynamicLights();
        R_RenderView();
        glFinish();
        GL_PresentFrame();
    }
    cl.paused = 0;
    for (int i = 0; i < 3; i++) {
        char text[64];
        // The value comes back as a number printed with six decimals, so a saved "0.5" returns as
        // "0.500000".
        snprintf(text, sizeof text, "%f", COM_Atof(saved[i]));
        Cvar_Set(names[i], text);
    }
}

void R_Timerefresh_f()
{
    // Drawing straight to the visible buffer leaves buffer swaps out of the measured loop.
    glDrawBuffer(GL_FRONT);
    // Earlier drawing is completed before the clock starts, and the loop's own drawing before it
    // stops; otherwise queued work would be counted wrongly.
    glFinish();
    const double start = Sys_GetTime();
    for (int i = 0; i < 128; i++) {
        // Each of the 128 steps turns the view by 2.8125 degrees, one full circle in all. A total
        // of 2 seconds is reported as 64 fps.
        view_def.angles[1] = i / 128.0f * 360;
        R_RenderView();
    }
    glFinish();
    const double elapsed = Sys_GetTime() - start;
    Con_Message("%f seconds (%f fps)\n", elapsed, elapsed > 0 ? 128 / elapsed : 0.0);
    glDrawBuffer(GL_BACK);
    GL_PresentFrame();
}
