// The visibility data of a map: a fixed map whose leaves take their row offsets and whose
// visibility lump is the input (VisInput's layout), loaded through the registry; then every
// leaf's row is expanded, for the world and with the row sizes of its submodels.
#include <cstring>

#include "fuzz/fuzz.h"
#include "fuzz/vis_map.h"
#include "models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const kit::Bytes base = [] {
        fuzz::StartEngine();
        return fuzz::VisMap();
    }();
    fuzz::ResetLevel();

    const int leaves = fuzz::VisLeafCount(base);
    kit::Bytes map = base;
    size_t used = 0;
    for (int leaf = 0; leaf < leaves; leaf++) {
        int32_t offset = -1;
        if (used + 2 <= size) {
            const uint16_t raw = static_cast<uint16_t>(data[used] | data[used + 1] << 8);
            offset = raw == 0xFFFF ? -1 : raw;
            used += 2;
        }
        kit::PatchI32(map, fuzz::VisOffsetAt(base, leaf), offset);
    }
    kit::ReplaceLump(map, kit::kLumpVisibility, kit::Bytes(data + used, data + size));

    fuzz::Guarded([&] {
        Model* world = fuzz::LoadModelFile("maps/vis.bsp", map.data(), map.size());
        if (!world || world->type != MOD_BRUSH || world->numvertices < 0)
            return;
        fuzz::Reached("Mod_LeafVisibility");
        unsigned sum = 0;
        const int row = (world->numleafs + 7) / 8;
        for (int i = 0; i < world->numleafs + 1 && i < leaves; i++) {
            const uint8_t* bits = Mod_LeafVisibility(&world->leafs[i], world);
            for (int k = 0; k < row; k++)
                sum += bits[k];
        }
        (void)sum;
    });
    return 0;
}
