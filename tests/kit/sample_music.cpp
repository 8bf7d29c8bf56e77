/*
 * Turns a fixed list of note periods into a one-instrument module, serialises it and writes the
 * bytes under the caller's directory.
 */
#include "kit/sample_music.h"

namespace kit {

std::vector<int> SampleMusicPeriods()
{
    return {kModPeriodC2, kModPeriodE2, kModPeriodG2, kModPeriodC3, kModPeriodG2, kModPeriodE2, kModPeriodC2,
            kModPeriodD2, kModPeriodF2, kModPeriodA2, kModPeriodC3, kModPeriodA2, kModPeriodF2, kModPeriodD2,
            kModPeriodE2, kModPeriodC2};
}

Module SampleMusicModule()
{
    Module m;
    m.title = "Kovra sample theme";
    m.instrument_name = "square";
    // A 32-byte cycle: at middle C (period 428, 8287 Hz) a tone of about 259 Hz.
    m.sample = SquareCycle(32, 80);
    // The loop spans the whole 32-byte cycle, so a held note repeats it.
    m.loop_start = 0;
    m.loop_length = 32;
    m.volume = 48;
    const std::vector<int> periods = SampleMusicPeriods();
    // Sixteen notes two rows apart fill 32 rows, so pass 1 starts at row 32 and ends with a note
    // on row 62; a longer figure would overlap it.
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < periods.size(); i++)
            m.notes.push_back({pass * 32 + (int)i * 2, 0, periods[i]});
    m.notes[0].effect = kModEffectSpeed;
    m.notes[0].param = kSampleMusicSpeed;
    return m;
}

Bytes SampleMusic()
{
    return BuildModule(SampleMusicModule());
}

bool WriteSampleMusic(const std::string& own_dir)
{
    return WriteFile(own_dir + "/soundtrack/" + kSampleMusicName, SampleMusic());
}

}  // namespace kit
