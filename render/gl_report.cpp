// What video start-up reports about the processor and the OpenGL driver, the probes of the
// texture-binding and multitexture entry points, and the OpenGL state every frame starts
// from.
#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/sysinfo.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "core/common.h"
#include "core/console.h"
#include "core/sys.h"
#include "render/render.h"
#include "server/vm/builtins.h"

// Start-up reports the processor and driver, then decides which OpenGL entry points can be used,
// and needs a current context for the driver part. GL_ReportAndInitState runs the steps in order:
// processor, driver strings, the two probes, then the fixed state. The driver's extension string
// feeds both probes through GL_HasExtension. The multitexture probe leaves its result in the
// globals here, and the pointers and unit numbers are to be used only while gl_multitexture is 1.
int gl_multitexture = 0;
int gl_texture_unit0 = 0, gl_texture_unit1 = 0;
void (*gl_mtex_coord2f)(unsigned target, float s, float t) = nullptr;
void (*gl_mtex_select)(unsigned target) = nullptr;

// Matches whole names in a space-separated list. A plain strstr would find "GL_EXT_texture" inside
// "GL_EXT_texture_object"; here the character after the match is '_', so the search moves on. A
// null list or an empty name gives 0.
int GL_HasExtension(const char* list, const char* name)
{
    if (!list || !name || !*name)
        return 0;
    const size_t length = strlen(name);
    for (const char* p = list; (p = strstr(p, name)) != nullptr; p += length) {
        const int starts = p == list || p[-1] == ' ';
        const int ends = p[length] == 0 || p[length] == ' ';
        if (starts && ends)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// The processor

static uint64_t GL_Nanoseconds()
{
    struct timespec ts;
    // The monotonic clock does not jump when the system time is set, so differences between two
    // readings hold.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

// Times a busy loop with both the time-stamp counter and the clock. The caller must have checked
// that the processor has the counter.
static void Sys_MeasureCpuSpeed()
{
#if defined(__x86_64__) || defined(__i386__)
    const uint64_t frequency = 1000000000u;
    const uint64_t p0 = GL_Nanoseconds();
    const uint64_t s0 = __rdtsc();
    volatile int rounds = 0;  // volatile: the empty loop is not optimised away
    while (rounds < 5000000)
        rounds = rounds + 1;
    const uint64_t p1 = GL_Nanoseconds();
    const uint64_t s1 = __rdtsc();
    if (p1 <= p0)  // the counter did not move: no speed to report
        return;
    // Ticks per second: 30,000,000 ticks in 10,000,000 ns give 3,000,000,000, printed as 3000 MHz.
    // The 128-bit product cannot overflow, as a 64-bit one would above about 18 billion ticks. The
    // return above rules out a zero divisor.
    const unsigned __int128 ticks = (unsigned __int128)(s1 - s0) * frequency / (p1 - p0);
    Con_Message("\nCPU Speed: %d MHz\n", (int)(ticks / 1000000));
#endif
}

static void Sys_DetectCpu()
{
    struct sysinfo info;
    long long memory_kb = 0;
    // totalram counts units of mem_unit bytes. It is widened before multiplying so that large
    // memories do not overflow, and a failed call reports 0.
    if (sysinfo(&info) == 0)
        memory_kb = (long long)info.totalram * info.mem_unit / 1024;

    char vendor[13] = "";
    int family = 0, mmx = 0, now3d = 0, now3d_ext = 0, mmx_ext = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // The processor returns the twelve vendor letters in the order EBX, EDX, ECX, so d is
        // copied before c.
        memcpy(vendor, &b, 4);
        memcpy(vendor + 4, &d, 4);
        memcpy(vendor + 8, &c, 4);
        vendor[12] = 0;
        if (__get_cpuid(1, &a, &b, &c, &d)) {
            // Takes the base family field alone: a signature of 0x306A9 gives 6. The extended
            // family bits are not added.
            family = (int)((a >> 8) & 15);
            mmx = (d >> 23) & 1;
            // Bit 4 reports the time-stamp counter, without which reading it would fault.
            if ((d >> 4) & 1)
                Sys_MeasureCpuSpeed();
        }
        // The extended leaf is queried apart from leaf 1. __get_cpuid returns 0 where it is not
        // supported, and the flags then stay 0.
        if (__get_cpuid(0x80000001, &a, &b, &c, &d)) {
            now3d = (d >> 31) & 1;
            now3d_ext = (d >> 30) & 1;
            mmx_ext = (d >> 22) & 1;
        }
    }
#endif
    Con_Message("Advanced Detection...\n");
    Con_Message(" - - -\n");
    Con_Message("CPU Family: %i\n", family);
    Con_Message("CPU Vendor: %s\n", vendor);
    // Limited to the largest int because the format prints an int.
    Con_Message("Memory:       %i Kb \n\n", (int)(memory_kb > 0x7FFFFFFF ? 0x7FFFFFFF : memory_kb));
    Con_Message("Detecting CPU extensions:\n");
    if (now3d)
        Con_Message(" *3DNow detected\n");
    if (now3d_ext)
        Con_Message(" *3DNow extensions detected\n");
    if (mmx)
        Con_Message(" *MMX detected\n");
    if (mmx_ext)
        Con_Message(" *MMX extensions detected\n");
}

// ---------------------------------------------------------------------------------------
// Entry points

void GL_ProbeTextureBinding(const char* extensions)
{
    if (GL_HasExtension(extensions, "GL_EXT_texture_object") && !COM_FindArg("-gl11")) {
        if (!VID_GetProcAddress("glBindTextureEXT"))
            Sys_FatalError("GetProcAddress for BindTextureEXT failed");
        return;
    }
    // The library is the one the context was made from; it must have the standard function.
    if (!VID_GetProcAddress("glBindTexture"))
        Sys_FatalError("No texture objects!");
}

void GL_ProbeMultitexture(const char* extensions)
{
    // Cleared first so that each early way out leaves multitexture off.
    gl_multitexture = 0;
    if (COM_FindArg("-nomtex")) {
        Con_Message("&f9001 Multitexture Disabled\n\n &r");
        return;
    }
    // Function names and unit numbers differ between the two extensions, so they are kept together
    // as one row.
    struct Variant {
        const char* extension;
        const char* message;
        const char* coord_name;
        const char* select_name;
        int unit0, unit1;
    };
    // Order is preference: the ARB row is tried first and the first usable row ends the search.
    static const Variant variants[] = {
        {"GL_ARB_multitexture", "&f9001 GL_ARB_multitexture enabled &r \n\n", "glMultiTexCoord2fARB",
         "glActiveTextureARB", 0x84C0, 0x84C1},
        {"GL_SGIS_multitexture", "&f9001 GL_SGIS_multitexture enabled\n\n &r", "glMTexCoord2fSGIS",
         "glSelectTextureSGIS", 0x835E, 0x835F},
    };
    for (const Variant& v : variants) {
        if (!GL_HasExtension(extensions, v.extension))
            continue;
        void* coord = VID_GetProcAddress(v.coord_name);
        void* select = VID_GetProcAddress(v.select_name);
        if (!coord || !select)
            continue;  // advertised but not there: as if not found
        Con_Message("%s", v.message);
        // Nothing is stored until both functions are found, so the globals never mix two variants.
        gl_mtex_coord2f = reinterpret_cast<void (*)(unsigned, float, float)>(coord);
        gl_mtex_select = reinterpret_cast<void (*)(unsigned)>(select);
        gl_texture_unit0 = v.unit0;
        gl_texture_unit1 = v.unit1;
        gl_multitexture = 1;
        return;
    }
    Con_Message("\n&f9001 Multitexture Not Found\n &r");
}

// ---------------------------------------------------------------------------------------
// The report and the start-up state

void GL_ReportAndInitState()
{
    Sys_DetectCpu();

    const char* vendor = (const char*)glGetString(GL_VENDOR);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    // glGetString can return null, for instance without a current context, and null must not reach
    // a %s.
    if (vendor)
        Con_Message("\nGL_VENDOR: %s\n", vendor);
    if (renderer)
        Con_Message("GL_RENDERER: %s\n", renderer);
    if (version)
        Con_Message("GL_VERSION: %s\n\n", version);
    if (extensions)
        Con_Message("GL_EXTENSIONS:\n%s\n", extensions);
    Con_Message("\nKSG extensions: %s\n", ExtensionNames);

    GL_ProbeTextureBinding(extensions ? extensions : "");
    GL_ProbeMultitexture(extensions ? extensions : "");

    glLineWidth(2);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearColor(0, 0, 0, 0);
    glCullFace(GL_FRONT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DITHER);
    // The alpha test is switched off below, but this function stays set for code that enables it:
    // fully transparent pixels are then dropped.
    glAlphaFunc(GL_GREATER, 0);
    // Less-or-equal lets a later pass at the same depth draw over an earlier one.
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    // Texture parameters belong to the texture bound at this moment, so textures bound later need
    // their own.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Sphere mapping is just selected here; it takes effect once texture generation is enabled.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Replace mode and blending on are also what SCR_DrawCenterPrint restores when it is done, so
    // a change here must be made there too.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);

    Con_Message("Forcing glFinish\n");
    // Waits until the driver has carried out all the commands above.
    glFinish();
}
