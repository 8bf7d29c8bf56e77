// Lightmaps: the light of every lit face in 128 x 128 RGBA pages, built from the map's light
// samples scaled by the light styles, with the dynamic lights that touch the face added; a
// face's lightmap is rebuilt when its styles or lights change and only the rebuilt rows of a
// page are uploaded, when a face of that page is next drawn (to the page's spare texture when
// the frame has drawn with its texture already). The new map also builds each face's drawing
// polygon here.
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/memory.h"
#include "models/model.h"
#include "models/texture.h"
#include "render/render.h"

LightmapPage lightmap_pages[LIGHTMAP_PAGES];
int lightmap_base_texture = 0;

// The light sums of the face being built: red, green and blue for each texel.
static int block_lights[LIGHTMAP_SIZE * LIGHTMAP_SIZE * 3];

static int R_LightmapWidth(const BrushSurface* s) { return (s->extents[0] >> 4) + 1; }
static int R_LightmapHeight(const BrushSurface* s) { return (s->extents[1] >> 4) + 1; }

// ---------------------------------------------------------------------------------------
// Placing

int AllocBlock(int width, int height, int* s, int* t)
{
    *s = *t = 0;
    for (int i = 0; i < LIGHTMAP_PAGES; i++) {
        int* skyline = lightmap_pages[i].skyline;
        int best = LIGHTMAP_SIZE;
        // Every column a block of this width can start at, the last one included: a lightmap
        // as wide as the page fits an empty page.
        for (int j = 0; j <= LIGHTMAP_SIZE - width; j++) {
            int best2 = 0;
            int k = 0;
            for (; k < width; k++) {
                if (skyline[j + k] >= best)
                    break;
                if (skyline[j + k] > best2)
                    best2 = skyline[j + k];
            }
            if (k == width) {
                *s = j;
                *t = best = best2;
            }
        }
        if (best + height > LIGHTMAP_SIZE)
            continue;
        for (int k = 0; k < width; k++)
            skyline[*s + k] = best + height;
        return i;
    }
    Host_Error("AllocBlock: full, %i unable to find room for %i by %i lightmap", LIGHTMAP_PAGES,
               width, height);
}

void R_PlaceSurfaceLightmap(BrushSurface* surface)
{
    if (surface->flags & (SURFACE_SKY | SURFACE_LIQUID))
        return;
    const int page = AllocBlock(R_LightmapWidth(surface), R_LightmapHeight(surface),
                                &surface->lightmap_s, &surface->lightmap_t);
    surface->lightmap_page = page;
    uint8_t* dest = lightmap_pages[page].pixels +
                    (surface->lightmap_t * LIGHTMAP_SIZE + surface->lightmap_s) * 4;
    R_BuildSurfaceLightmap(surface, dest, LIGHTMAP_SIZE * 4);
}

// ---------------------------------------------------------------------------------------
// Building

// A dynamic light counts on the world only while r_dynamic is set: with it off the lightmaps
// keep the light they had, and a rebuild for a style change leaves the dynamic light out.
static int R_SurfaceDynamicallyLit(const BrushSurface* s)
{
    return s->dlight_frame == r_frame.frame_count && r_dynamic.value != 0;
}

void R_BuildSurfaceLightmap(BrushSurface* surface, uint8_t* dest, int stride)
{
    const int smax = R_LightmapWidth(surface), tmax = R_LightmapHeight(surface);
    // Only a face placed in a page has a lightmap: a larger one (of a model the new map did
    // not place) has nowhere to go.
    if (smax > LIGHTMAP_SIZE || tmax > LIGHTMAP_SIZE)
        return;
    const int size = smax * tmax;
    surface->cached_dlight = R_SurfaceDynamicallyLit(surface);

    const Model* world = cl.world_model;
    bool lit = true;
    if (!world || !world->lightdata) {
        memset(block_lights, 0x78, sizeof(int) * 3 * (size_t)size);
        lit = mod_tenebrae.value != 0;
    }
    if (lit) {
        memset(block_lights, 0, sizeof(int) * 3 * (size_t)size);
        if (const uint8_t* samples = surface->light) {
            for (int style = 0; style < 4 && surface->styles[style] != 255; style++) {
                const int scale = r_light_style_values[surface->styles[style]];
                surface->cached_styles[style] = scale;
                int* sums = block_lights;
                for (int i = 0; i < size * 3; i++)
                    sums[i] += scale * samples[i];
                samples += size * 3;
            }
        }
        if (R_SurfaceDynamicallyLit(surface))
            R_AddSurfaceDynamicLights(surface);
    }

    const int* sums = block_lights;
    for (int t = 0; t < tmax; t++, dest += stride - smax * 4) {
        for (int s = 0; s < smax; s++, sums += 3, dest += 4) {
            for (int k = 0; k < 3; k++) {
                const uint32_t v = (uint32_t)sums[k] >> 7;
                dest[k] = (uint8_t)(v > 255 ? 255 : v);
            }
            dest[3] = 255;
        }
    }
}

void R_AddSurfaceDynamicLights(BrushSurface* surface)
{
    const int smax = R_LightmapWidth(surface), tmax = R_LightmapHeight(surface);
    const BrushPlane* plane = surface->plane;
    const BrushTexinfo* tex = surface->texinfo;
    for (int n = 0; n < CL_MAX_DLIGHTS; n++) {
        if (!(surface->dlight_bits & (1 << (n % 32))))
            continue;
        // Slots 32 apart share a bit: only a live one adds its light.
        const DynamicLight* light = &cl_dlights[n];
        if (!R_DynamicLightLive(light))
            continue;
        float origin[3];
        R_ToModelSpace(r_frame.current_entity, light->origin, origin);
        const float dist = R_PlaneDistance(origin, plane);
        const float rad = light->radius - std::fabs(dist);
        if (!(rad >= light->min_light))
            continue;
        const float minlight = rad - light->min_light;
        float impact[3];
        for (int j = 0; j < 3; j++)
            impact[j] = origin[j] - plane->normal[j] * dist;
        const float local_s = impact[0] * tex->vecs[0][0] + impact[1] * tex->vecs[0][1] +
                              impact[2] * tex->vecs[0][2] + tex->vecs[0][3] - surface->texture_min[0];
        const float local_t = impact[0] * tex->vecs[1][0] + impact[1] * tex->vecs[1][1] +
                              impact[2] * tex->vecs[1][2] + tex->vecs[1][3] - surface->texture_min[1];
        const float colour[3] = {light->colour[0] * 256, light->colour[1] * 256, light->colour[2] * 256};

        int* sums = block_lights;
        for (int t = 0; t < tmax; t++) {
            const int td = std::abs(R_ClampTexelDistance(local_t - 16.0f * t));
            for (int s = 0; s < smax; s++, sums += 3) {
                const int sd = std::abs(R_ClampTexelDistance(local_s - 16.0f * s));
                const int d = sd > td ? sd + (td >> 1) : td + (sd >> 1);
                if (d < minlight) {
                    const float b = (rad - (float)d) * 4;
                    for (int k = 0; k < 3; k++)
                        sums[k] = R_ClampToInt((double)(b * colour[k]) + sums[k]);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Updating and uploading

void R_UpdateSurfaceLightmap(BrushSurface* surface)
{
    r_frame.brush_polys++;
    if (surface->flags & (SURFACE_SKY | SURFACE_LIQUID))
        return;

    bool style_changed = false;
    for (int i = 0; i < 4 && surface->styles[i] != 255; i++)
        if (r_light_style_values[surface->styles[i]] != surface->cached_styles[i])
            style_changed = true;
    const bool dynamic = surface->dlight_frame == r_frame.frame_count || surface->cached_dlight;
    if (!style_changed && !dynamic)
        return;
    // With r_dynamic off a moving light changes nothing; a style change still rebuilds.
    if (!style_changed && !r_dynamic.value)
        return;

    LightmapPage* page = &lightmap_pages[surface->lightmap_page];
    page->modified = 1;
    int* dirty = page->dirty;  // left, top, width, height
    const int s = surface->lightmap_s, t = surface->lightmap_t;
    const int smax = R_LightmapWidth(surface), tmax = R_LightmapHeight(surface);
    if (t < dirty[1]) {
        if (dirty[3])
            dirty[3] += dirty[1] - t;
        dirty[1] = t;
    }
    if (s < dirty[0]) {
        if (dirty[2])
            dirty[2] += dirty[0] - s;
        dirty[0] = s;
    }
    if (dirty[0] + dirty[2] < s + smax)
        dirty[2] = s + smax - dirty[0];
    if (dirty[1] + dirty[3] < t + tmax)
        dirty[3] = t + tmax - dirty[1];
    if (page->rebuilt_count < LightmapPage::kListedBlocks) {
        int* block = page->rebuilt[page->rebuilt_count];
        block[0] = s, block[1] = t, block[2] = smax, block[3] = tmax;
    }
    if (page->rebuilt_count <= LightmapPage::kListedBlocks)
        page->rebuilt_count++;

    R_BuildSurfaceLightmap(surface, page->pixels + (t * LIGHTMAP_SIZE + s) * 4, LIGHTMAP_SIZE * 4);
}

static void R_ResetDirtyRect(LightmapPage* page)
{
    page->dirty[0] = page->dirty[1] = LIGHTMAP_SIZE;
    page->dirty[2] = page->dirty[3] = 0;
    page->rebuilt_count = 0;
}

// Whether a rectangle (left, top, width, height) reaches into a face's block.
static bool R_ReachesBlock(const int* rect, const BrushSurface* surface)
{
    const int s = surface->lightmap_s, t = surface->lightmap_t;
    return s < rect[0] + rect[2] && rect[0] < s + R_LightmapWidth(surface) && t < rect[1] + rect[3] &&
           rect[1] < t + R_LightmapHeight(surface);
}

// The spare textures take names far past those the shared counter hands out.
static const unsigned kSpareLightmapTexture = 1u << 30;
// Frames presented since start, plus 1: a texture bound since the last present is drawn with
// by draws the driver may still hold.
static unsigned lightmap_present_count = 1;

unsigned R_LightmapTexture(int page)
{
    return lightmap_pages[page].texture_slot ? kSpareLightmapTexture + (unsigned)page
                                             : (unsigned)(lightmap_base_texture + page);
}

void R_LightmapsPresented()
{
    lightmap_present_count++;
}

static void R_UploadLightmapRows(LightmapPage* p)
{
    p->modified = 0;
    const int page = (int)(p - lightmap_pages);
    const int other = p->texture_slot ^ 1;
    if (p->drawn_frame[p->texture_slot] == lightmap_present_count &&
        p->drawn_frame[other] != lightmap_present_count) {
        // The texture drawn from has draws of this frame: the spare takes the whole page.
        p->texture_slot = other;
        glBindTexture(GL_TEXTURE_2D, R_LightmapTexture(page));
        if (other == 1 && !p->spare_made) {
            p->spare_made = 1;
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, 4, LIGHTMAP_SIZE, LIGHTMAP_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         p->pixels);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, LIGHTMAP_SIZE, LIGHTMAP_SIZE, GL_RGBA, GL_UNSIGNED_BYTE,
                            p->pixels);
        }
        R_ResetDirtyRect(p);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, R_LightmapTexture(page));
    // The rebuilt rectangle alone, out of the page's rows.
    const int left = p->dirty[0], top = p->dirty[1], width = p->dirty[2], height = p->dirty[3];
    if (width > 0 && height > 0 && left >= 0 && top >= 0 && left + width <= LIGHTMAP_SIZE &&
        top + height <= LIGHTMAP_SIZE) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, LIGHTMAP_SIZE);
        glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        p->pixels + (top * LIGHTMAP_SIZE + left) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    R_ResetDirtyRect(p);
}

// Binds the texture a page is drawn from, as drawn with in this frame.
static void R_BindPageTexture(int page)
{
    LightmapPage* p = &lightmap_pages[page];
    glBindTexture(GL_TEXTURE_2D, R_LightmapTexture(page));
    p->drawn_frame[p->texture_slot] = lightmap_present_count;
}

void R_BindLightmapPage(int page)
{
    LightmapPage* p = &lightmap_pages[page];
    if (p->modified)
        R_UploadLightmapRows(p);
    R_BindPageTexture(page);
}

void R_BindSurfaceLightmap(const BrushSurface* surface)
{
    LightmapPage* p = &lightmap_pages[surface->lightmap_page];
    if (p->modified) {
        // A face draws from its own block alone: rows rebuilt elsewhere on the page wait, for
        // an upload to a texture the frame has already drawn with makes the driver finish
        // those draws first.
        bool reached = p->rebuilt_count > LightmapPage::kListedBlocks && R_ReachesBlock(p->dirty, surface);
        for (int i = 0; i < p->rebuilt_count && i < LightmapPage::kListedBlocks; i++)
            reached = reached || R_ReachesBlock(p->rebuilt[i], surface);
        if (reached)
            R_UploadLightmapRows(p);
    }
    R_BindPageTexture(surface->lightmap_page);
}

void R_UploadLightmapPages()
{
    // The pages taken are the first ones, each with a block in its first column.
    for (int page = 0; page < LIGHTMAP_PAGES && lightmap_pages[page].skyline[0]; page++)
        if (lightmap_pages[page].modified)
            R_BindLightmapPage(page);
}

// ---------------------------------------------------------------------------------------
// Face polygons

// The vertex of a face's i-th edge (its surface-edge numbers were checked when the map loaded).
static const float* R_FaceVertex(const Model* model, const BrushSurface* surface, int i)
{
    const int e = model->surfedges[surface->firstedge + i];
    const uint32_t number = e >= 0 ? (uint32_t)e : 0u - (uint32_t)e;
    return model->vertices[model->edges[number].v[e > 0 ? 0 : 1]].position;
}

static bool R_Collinear(const float* prev, const float* v, const float* next)
{
    float a[3], b[3];
    for (int j = 0; j < 3; j++) {
        a[j] = v[j] - prev[j];
        b[j] = next[j] - prev[j];
    }
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (la == 0 || lb == 0)
        return false;
    for (int j = 0; j < 3; j++)
        if (std::fabs(a[j] / la - b[j] / lb) > 0.001f)
            return false;
    return true;
}

void R_BuildSurfacePolygon(BrushSurface* surface, const Model* model)
{
    surface->visit_frame = 0;
    const int count = surface->numedges;
    BrushPoly* poly = static_cast<BrushPoly*>(Hunk_AllocUnnamed(BrushPolySize(count)));
    poly->flags = surface->flags;
    // A map prepared again without being reloaded (a reconnect) replaces the face's polygon
    // of the earlier preparation rather than drawing the face twice.
    poly->next = nullptr;
    surface->polys = poly;
    poly->numverts = count;

    const BrushTexinfo* tex = surface->texinfo;
    const float width = (float)tex->texture->width, height = (float)tex->texture->height;
    for (int i = 0; i < count; i++) {
        const float* v = R_FaceVertex(model, surface, i);
        float* out = poly->verts[i];
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
        const float s = v[0] * tex->vecs[0][0] + v[1] * tex->vecs[0][1] + v[2] * tex->vecs[0][2] + tex->vecs[0][3];
        const float t = v[0] * tex->vecs[1][0] + v[1] * tex->vecs[1][1] + v[2] * tex->vecs[1][2] + tex->vecs[1][3];
        out[3] = s / width;
        out[4] = t / height;
        out[5] = (s - surface->texture_min[0] + surface->lightmap_s * 16 + 8) / (LIGHTMAP_SIZE * 16);
        out[6] = (t - surface->texture_min[1] + surface->lightmap_t * 16 + 8) / (LIGHTMAP_SIZE * 16);
    }

    if (!gl_keeptjunctions.value && !(surface->flags & SURFACE_NON_EMPTY_LEAF)) {
        int n = poly->numverts;
        for (int i = 0; i < n && n >= 3;) {
            const float* prev = poly->verts[(i + n - 1) % n];
            const float* next = poly->verts[(i + 1) % n];
            if (R_Collinear(prev, poly->verts[i], next)) {
                memmove(poly->verts[i], poly->verts[i + 1], sizeof poly->verts[0] * (size_t)(n - i - 1));
                n--;
            } else {
                i++;
            }
        }
        poly->numverts = n;
    }
}

// ---------------------------------------------------------------------------------------
// The new map

void R_BuildMapLightmaps()
{
    for (LightmapPage& page : lightmap_pages)
        memset(page.skyline, 0, sizeof page.skyline);
    r_frame.frame_count = 1;

    if (!lightmap_base_texture) {
        lightmap_base_texture = gl_next_texture_number;
        gl_next_texture_number += LIGHTMAP_PAGES;
    }

    for (int m = 1; m < CL_MAX_MODEL_PRECACHE && cl.model_precache[m]; m++) {
        Model* model = cl.model_precache[m];
        if (model->name[0] == '*' || model->type != MOD_BRUSH || !model->surfaces)
            continue;
        for (int i = 0; i < model->numsurfaces; i++) {
            BrushSurface* s = &model->surfaces[i];
            R_PlaceSurfaceLightmap(s);
            if (!(s->flags & (SURFACE_SKY | SURFACE_LIQUID)))
                R_BuildSurfacePolygon(s, model);
        }
    }

    if (gl_multitexture)
        gl_mtex_select((unsigned)gl_texture_unit1);
    for (int i = 0; i < LIGHTMAP_PAGES && lightmap_pages[i].skyline[0]; i++) {
        LightmapPage* page = &lightmap_pages[i];
        page->modified = 0;
        R_ResetDirtyRect(page);
        page->texture_slot = 0;
        page->spare_made = 0;
        page->drawn_frame[0] = page->drawn_frame[1] = 0;
        glBindTexture(GL_TEXTURE_2D, (GLuint)(lightmap_base_texture + i));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, LIGHTMAP_SIZE, LIGHTMAP_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     page->pixels);
    }
    if (gl_multitexture)
        gl_mtex_select((unsigned)gl_texture_unit0);
}
