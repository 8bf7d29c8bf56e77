/*
 * Writes a module front to back: header with 31 instrument slots, order table, one pattern, then
 * the sample bytes. Header numbers are big-endian, unlike those of the kit's shared writers, and
 * sample lengths and loop points count 2-byte words.
 */
#include "kit/module.h"

namespace kit {

namespace {

void PutU16BE(Bytes& out, int v)
{
    out.push_back((uint8_t)((v >> 8) & 0xFF));
    out.push_back((uint8_t)(v & 0xFF));
}

}  // namespace

Bytes BuildModule(const Module& module)
{
    Bytes out;
    PutName(out, module.title, 20);
    // The format fixes 31 slots; only the first is filled.
    for (int i = 0; i < 31; i++) {
        const bool used = i == 0;
        PutName(out, used ? module.instrument_name : "", 22);
        PutU16BE(out, used ? (int)module.sample.size() / 2 : 0);
        out.push_back(0);                                   // finetune
        out.push_back((uint8_t)(used ? module.volume : 0));
        PutU16BE(out, used ? module.loop_start / 2 : 0);
        // A loop length of one word is the format's mark for a sample without a loop.
        PutU16BE(out, used && module.loop_length ? module.loop_length / 2 : 1);
    }
    out.push_back(1);    // song length: one position
    out.push_back(127);  // restart byte
    for (int i = 0; i < 128; i++)
        out.push_back(0);  // every position plays pattern 0
    PutBytes(out, "M.K.", 4);

    Bytes pattern((size_t)kModRows * kModChannels * 4, 0);
    for (const ModNote& n : module.notes) {
        // Notes outside the pattern are skipped; of two notes in one cell, the later wins.
        if (n.row < 0 || n.row >= kModRows || n.channel < 0 || n.channel >= kModChannels)
            continue;
        uint8_t* cell = &pattern[((size_t)n.row * kModChannels + (size_t)n.channel) * 4];
        // The instrument number is split around the 12-bit period. Instrument 1 with period 428
        // (0x1AC) and no effect gives 01 AC 10 00.
        cell[0] = (uint8_t)((n.instrument & 0xF0) | ((n.period >> 8) & 0x0F));
        cell[1] = (uint8_t)(n.period & 0xFF);
        cell[2] = (uint8_t)(((n.instrument & 0x0F) << 4) | (n.effect & 0x0F));
        cell[3] = (uint8_t)(n.param & 0xFF);
    }
    out.insert(out.end(), pattern.begin(), pattern.end());
    for (int8_t s : module.sample)
        out.push_back((uint8_t)s);
    return out;
}

std::vector<int8_t> SquareCycle(int length, int peak)
{
    std::vector<int8_t> cycle((size_t)length);
    // An odd length puts the extra sample in the low half.
    for (int i = 0; i < length; i++)
        cycle[(size_t)i] = (int8_t)(i < length / 2 ? peak : -peak);
    return cycle;
}

double ModPeriodRate(int period)
{
    // Period 428 gives about 8363 Hz.
    return 7159090.5 / (2.0 * period);
}

}  // namespace kit
