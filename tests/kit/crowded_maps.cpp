/*
 * Builds test maps that hold one big room and a grid of identical entities in its north half. For
 * the sound kind CrowdedMap first has LongSoundNames make a distinct name for each entity, padded
 * so that the list comes to an exact byte total.
 */
#include "kit/crowded_maps.h"

#include <cstdio>

#include "kit/bsp.h"

namespace kit {

// For 3 names in 100 bytes the base length is 100 / 3 - 1 = 32 and the first name takes one more:
// 33 + 32 + 32 characters and 3 terminators make 100.
std::vector<std::string> LongSoundNames(int count, int total_bytes)
{
    const std::string prefix = "sound/ambience/";
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        // Without the terminator; the first names take one more character each for the
        // bytes a division leaves over.
        const int length = total_bytes / count - 1 + (i < total_bytes % count ? 1 : 0);
        char number[16];
        snprintf(number, sizeof number, "%04d.wav", i);
        std::string name = prefix;
        // The 8 is the length of "0000.wav"; the subtraction must not go negative, as size_t would
        // wrap.
        name.append((size_t)(length - (int)prefix.size() - 8), 'a');
        names.push_back(name + number);
    }
    return names;
}

Bytes CrowdedMap(Crowd kind, int count, int sound_list_bytes)
{
    MapBuilder map(29);
    map.Room({-1536, -1536, 0}, {1536, 1536, 256});
    map.Entity({{"classname", "info_player_start"}, {"position", "-768 -768 24"}, {"angles", "0 0 0"}});
    // A count of 0 must not reach LongSoundNames, which divides by it.
    const std::vector<std::string> sounds =
        kind == Crowd::Sounds && count ? LongSoundNames(count, sound_list_bytes) : std::vector<std::string>{};
    // Rows of 30 things 64 units apart, from the middle of the room northward.
    for (int i = 0; i < count; i++) {
        // Thing 31 stands in row 1, column 1, at -896 128. Row 22 is the last inside the room (y
        // 1472), so 690 things fit.
        const std::string position =
            std::to_string(-960 + 64 * (i % 30)) + " " + std::to_string(64 + 64 * (i / 30)) + " 24";
        switch (kind) {
        case Crowd::Entities:
            map.Entity({{"classname", "misc_fan"}, {"model_path", "progs/monster.mdl"}, {"position", position}});
            break;
        case Crowd::Statics:
            map.Entity({{"classname", "misc_model"}, {"model_path", "progs/monster.mdl"}, {"position", position}});
            break;
        case Crowd::Sounds:
            map.Entity({{"classname", "play_ambient"}, {"noise_path", sounds[(size_t)i]}, {"position", position}});
            break;
        }
    }
    return map.Build();
}

}  // namespace kit
