// Point files (maps/<map>.pts): the input read as a loose file of the game directory, and
// again from a stream that runs on into more numbers past the input's length, as an entry
// inside a pack does. Both reads must give the same points: the reader never reads past its
// entry's end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "particles/particles.h"

namespace {

// The points on the active list, oldest first.
std::vector<float> Points()
{
    std::vector<float> out;
    for (const Particle* p = active_particles; p; p = p->next)
        out.insert(out.begin(), p->origin, p->origin + 3);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::Guarded([&] {
        R_BuildParticlePool(2048);
        fuzz::WriteGameFile("maps/fuzz.pts", data, size);
        const int loose = R_ReadPointFile("maps/fuzz.pts");
        if (loose > 0)
            fuzz::Reached("R_ReadPointFile");
        const std::vector<float> loose_points = Points();

        // The same bytes followed by the next entry's numbers.
        static const char kNext[] = "\n1 2 3\n4 5 6\n";
        std::vector<char> pack(size + sizeof kNext);
        if (size)
            memcpy(pack.data(), data, size);
        memcpy(pack.data() + size, kNext, sizeof kNext);
        FILE* stream = fmemopen(pack.data(), pack.size(), "rb");
        if (!stream)
            abort();
        R_ResetParticlePool();
        const int entry = R_ReadPointStream(stream, (int)size, "maps/fuzz.pts");
        if (entry != loose || Points() != loose_points)
            abort();
    });
    particle_pool = nullptr;  // on the level's hunk, which the next input releases
    free_particles = active_particles = nullptr;
    return 0;
}
