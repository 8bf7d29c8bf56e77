#include "kit/sample_map.h"

#include "kit/bsp.h"

namespace kit {

Bytes SampleMap()
{
    MapBuilder map(29);
    map.WorldKeys({{"message_text", "The sample rooms"}});

    // The first room with a step up to a ledge along its west wall.
    map.Room({-256, -256, 0}, {256, 256, 192});
    map.Box({-256, -256, 0}, {-160, 256, 16}, Contents::Solid, "step");
    map.Box({-256, -256, 16}, {-224, 256, 32}, Contents::Solid, "step");

    // The corridor to the second room, closed by a door.
    map.Room({256, -64, 0}, {512, 64, 128});
    map.BrushEntity({{"classname", "func_door"}, {"angles", "0 90 0"}},
                    {{{376, -64, 0}, {392, 64, 128}, Contents::Solid, "door"}});

    // The second room, taller, with a shallow pool.
    map.Room({512, -256, 0}, {1024, 256, 256});
    map.Box({704, -128, 0}, {896, 128, 24}, Contents::Water);

    map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}, {"angles", "0 0 0"}});
    return map.Build();
}

}  // namespace kit
