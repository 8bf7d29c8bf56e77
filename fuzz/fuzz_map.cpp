// A brush map of either version through the model registry, then traces through every hull
// of the world and its first submodels: the server's hull walk and point contents, the
// client's tracer with a box of each hull's size (turned, too), and the leaf and visibility
// row of points inside the model.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "fuzz/fuzz.h"
#include "kit/image.h"
#include "models/model.h"
#include "server/world.h"

namespace {

constexpr int kModelsTraced = 16;

// Mover boxes that pick hulls 0 to 3 in the client's tracer.
const float kMoverMins[4][3] = {{0, 0, 0}, {-16, -16, -24}, {-32, -32, -24}, {-16, -16, -18}};
const float kMoverMaxs[4][3] = {{0, 0, 0}, {16, 16, 32}, {32, 32, 64}, {16, 16, 18}};

struct Segment {
    float start[3], end[3];
};

// Segments through the model's box: from its centre to every corner and beyond, corner to
// opposite corner, and a vertical line through the centre.
int Segments(const Model* m, Segment out[16])
{
    float centre[3], half[3];
    for (int i = 0; i < 3; i++) {
        centre[i] = (m->mins[i] + m->maxs[i]) * 0.5f;
        half[i] = (m->maxs[i] - m->mins[i]) * 0.5f;
    }
    int n = 0;
    for (int corner = 0; corner < 8; corner++) {
        Segment& s = out[n++];
        for (int i = 0; i < 3; i++) {
            const float sign = (corner >> i) & 1 ? 1.0f : -1.0f;
            s.start[i] = centre[i];
            s.end[i] = centre[i] + sign * half[i] * 1.25f;
        }
    }
    for (int corner = 0; corner < 4; corner++) {
        Segment& s = out[n++];
        for (int i = 0; i < 3; i++) {
            const float sign = (corner >> i) & 1 ? 1.0f : -1.0f;
            s.start[i] = centre[i] - sign * half[i];
            s.end[i] = centre[i] + sign * half[i];
        }
    }
    Segment& v = out[n++];
    memcpy(v.start, centre, sizeof centre);
    memcpy(v.end, centre, sizeof centre);
    v.start[2] += half[2];
    v.end[2] -= half[2];
    return n;
}

void TraceModel(Model* m)
{
    Segment segments[16];
    const int count = Segments(m, segments);
    for (int h = 0; h < MAP_HULLS; h++) {
        const BrushHull* hull = &m->hulls[h];
        if (!hull->clipnodes)
            continue;
        for (int k = 0; k < count; k++) {
            trace tr;
            Trace_Reset(&tr, segments[k].end);
            SV_RecursiveHullCheck(hull, hull->first_clipnode, 0, 1, segments[k].start, segments[k].end, &tr);
            SV_HullPointContents(hull, hull->first_clipnode, segments[k].start);
        }
    }

    ClientEntity entity{};
    entity.model = m;
    const float origin[3] = {0, 0, 0};
    const float turned[3] = {10, 30, 5};
    for (int h = 0; h < 4; h++)
        for (int k = 0; k < count; k++) {
            trace tr;
            CL_TraceModel(&tr, &entity, m, origin, k & 1 ? turned : origin, nullptr, nullptr, segments[k].start,
                          kMoverMins[h], kMoverMaxs[h], segments[k].end);
        }

    for (int k = 0; k < count; k++)
        if (BrushLeaf* leaf = Mod_PointInLeaf(segments[k].end, m))
            Mod_LeafVisibility(leaf, m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzz::StartEngine();
        // An image file for the texture "imaged" of the seed maps: the image path of the
        // texture lump, its search and upload.
        fuzz::SetUp("writing the texture image", [] {
            kit::Bytes rgba(16 * 16 * 4, 200);
            kit::Bytes tga = kit::MakeTga(16, 16, rgba);
            fuzz::WriteGameFile("textures/imaged.tga", tga.data(), tga.size());
        });
        return true;
    }();
    (void)started;
    fuzz::ResetLevel();
    cl = ClientState{};

    fuzz::Guarded([&] {
        Model* world = fuzz::LoadModelFile("maps/fuzz.bsp", data, size);
        if (!world || world->type != MOD_BRUSH || world->numvertices < 0)
            return;
        fuzz::Reached("Mod_LoadBrushModel");
        TraceModel(world);
        for (int n = 1; n < world->numsubmodels && n < kModelsTraced; n++)
            TraceModel(Mod_FindSlot(("*" + std::to_string(n)).c_str()));
    });
    return 0;
}
