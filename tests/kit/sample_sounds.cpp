/*
 * Builds a fixed list of named sounds with the tone, chirp and noise makers, then hands out one of
 * them or writes the whole list to disk. SampleSounds is the single source: SampleSound and
 * WriteSampleSounds both call it and work on a freshly made list, so no state is shared between
 * calls. The makers are computed or seeded, so a name gives the same samples on every call.
 */
#include "kit/sample_sounds.h"

#include <stdexcept>

namespace kit {

namespace {

Wav Make(int32_t rate, int bits, std::vector<int16_t> samples, int32_t loop_start = -1, int32_t loop_length = -1)
{
    Wav wav;
    wav.rate = rate;
    wav.bits = bits;
    wav.samples = std::move(samples);
    wav.loop_start = loop_start;
    wav.loop_length = loop_length;
    return wav;
}

}  // namespace

std::vector<std::pair<std::string, Wav>> SampleSounds()
{
    // The hum holds 220 whole cycles in its 1 s, so its end runs into its start without a jump.
    // The wind's loop length is its full sample count: 1.5 x 11025 = 16537.5, which the maker cuts
    // to 16537, so a new duration or rate needs a new number here. Noise of equal length and peak,
    // like the two hit.wav, differs only by its seed.
    std::vector<std::pair<std::string, Wav>> sounds = {
        {kSampleDoorSound, Make(22050, 16, ChirpSamples(22050, 0.6f, 300, 1500, 20000))},
        {kSampleMonsterSound, Make(11025, 8, NoiseSamples(11025, 0.3f, 14000, 7, true))},
        {kSampleHumSound, Make(11025, 8, ToneSamples(11025, 1.0f, kSampleHumFrequency, 16000), 0)},
        {"ambience/water1.wav", Make(11025, 16, NoiseSamples(11025, 1.0f, 3000, 11, false), 0)},
        {"ambience/wind2.wav", Make(11025, 8, NoiseSamples(11025, 1.5f, 3000, 13, false), 0, 16537)},
        {"misc/talk.wav", Make(11025, 8, ToneSamples(11025, 0.1f, 880, 8000))},
        {"wizard/hit.wav", Make(11025, 8, NoiseSamples(11025, 0.2f, 12000, 17, true))},
        {"hknight/hit.wav", Make(11025, 8, NoiseSamples(11025, 0.2f, 12000, 19, true))},
        {"weapons/tink1.wav", Make(11025, 8, ToneSamples(11025, 0.08f, 2400, 9000))},
        {"weapons/ric1.wav", Make(11025, 8, ChirpSamples(11025, 0.15f, 3000, 1200, 9000))},
        {"weapons/ric2.wav", Make(11025, 8, ChirpSamples(11025, 0.15f, 2600, 1000, 9000))},
        {"weapons/ric3.wav", Make(11025, 8, ChirpSamples(11025, 0.15f, 2200, 900, 9000))},
        {"weapons/r_exp3.wav", Make(11025, 16, NoiseSamples(11025, 0.8f, 24000, 23, true))},
        {"weapons/lhit.wav", Make(11025, 8, NoiseSamples(11025, 0.4f, 12000, 29, false))},
        {"weapons/lstart.wav", Make(11025, 8, NoiseSamples(11025, 0.3f, 12000, 31, true))},
        {"ambience/thunder1.wav", Make(11025, 16, NoiseSamples(11025, 1.2f, 20000, 37, true))},
        {"demon/dland2.wav", Make(11025, 8, NoiseSamples(11025, 0.15f, 10000, 41, true))},
        {"boss1/out1.wav", Make(11025, 8, ChirpSamples(11025, 0.5f, 200, 80, 14000))},
        {"autofoot.wav", Make(11025, 8, NoiseSamples(11025, 0.06f, 6000, 43, true))},
        {"autofot2.wav", Make(11025, 8, NoiseSamples(11025, 0.08f, 8000, 47, true))},
        {"beat1.wav", Make(11025, 8, ToneSamples(11025, 0.12f, 60, 16000))},
    };
    // Seeds 51 to 54 are not used above, so the four sparks differ.
    for (int i = 1; i <= 4; i++)
        sounds.push_back({"spark" + std::to_string(i) + ".wav",
                          Make(11025, 8, NoiseSamples(11025, 0.1f, 7000, 50u + i, true))});
    return sounds;
}

Wav SampleSound(const std::string& name)
{
    for (auto& [path, wav] : SampleSounds())
        if (path == name)
            return wav;
    throw std::invalid_argument("no sample sound " + name);
}

bool WriteSampleSounds(const std::string& game_dir)
{
    // Stops at the first failure; files already written stay on disk.
    for (const auto& [path, wav] : SampleSounds())
        if (!WriteFile(game_dir + "/sound/" + path, BuildWav(wav)))
            return false;
    return true;
}

}  // namespace kit
