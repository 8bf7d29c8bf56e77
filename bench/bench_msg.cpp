// Writing and reading one full-size game message: entity updates (bytes, shorts, coords,
// angles) with a few printed texts among them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/msg.h"
#include "net/net.h"

namespace {

// The three texts with their terminators and leading bytes take 100 of these bytes, which leaves
// 13 for each of the 100 entities.
constexpr int kMessageSize = 1400;
constexpr int kEntities = 100;
const char* const kTexts[] = {"Ranger picked up the Nailgun\n", "Visitor entered the game\n",
                              "You got 25 shells, 20 nails and 5 cells\n"};

uint8_t message_storage[kMessageSize];

void WriteMessage(sizebuf* buf)
{
    for (int i = 0; i < kEntities; i++) {
        // True at 0, 34 and 68, giving text indexes 0 to 2. With more than 102 entities, i / 34
        // would reach 3, past the end of kTexts.
        if (i % 34 == 0) {
            MSG_PutByte(buf, 8);
            MSG_PutString(buf, kTexts[i / 34]);
        }
        MSG_PutByte(buf, 0x80 | (i & 0x3F));
        MSG_PutShort(buf, i + 1);
        MSG_PutByte(buf, i & 15);
        MSG_PutCoord(buf, 128.5f + (float)i * 3.25f);
        MSG_PutCoord(buf, -1024.0f + (float)i * 7.125f);
        MSG_PutCoord(buf, 24.0f);
        MSG_PutAngle(buf, (float)i * 3.6f);
        MSG_PutAngle(buf, -(float)i * 1.8f);
        MSG_PutAngle(buf, 0.0f);
    }
}

// Must mirror WriteMessage field for field, as the message carries no layout of its own. The
// values are summed and returned so that the caller can keep the reads from being optimised away.
int ReadMessage()
{
    MSG_StartReading();
    float sum = 0;
    int total = 0;
    for (int i = 0; i < kEntities; i++) {
        if (i % 34 == 0) {
            total += MSG_GetByte();
            total += MSG_GetString()[0];
        }
        total += MSG_GetByte();
        total += MSG_GetShort();
        total += MSG_GetByte();
        sum += MSG_GetCoord() + MSG_GetCoord() + MSG_GetCoord();
        sum += MSG_GetAngle() + MSG_GetAngle() + MSG_GetAngle();
    }
    return total + (int)sum + msg_bad_read;
}

// Each buffer made here, and each copy of it, points at the same message_storage; only the size
// fields are separate.
sizebuf MessageBuffer()
{
    sizebuf buf{};
    buf.data = message_storage;
    buf.maxsize = kMessageSize;
    return buf;
}

void BM_MsgWrite(benchmark::State& state)
{
    sizebuf buf = MessageBuffer();
    for (auto _ : state) {
        // Without this, every iteration would append to the message before it.
        SZ_Empty(&buf);
        WriteMessage(&buf);
        benchmark::DoNotOptimize(message_storage);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * buf.cursize);
    state.counters["message_bytes"] = buf.cursize;
}
BENCHMARK(BM_MsgWrite);

void BM_MsgRead(benchmark::State& state)
{
    sizebuf buf = MessageBuffer();
    WriteMessage(&buf);
    NetReceiveBuffer = buf;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadMessage());
    // Checks the state left by the last read: nothing ran past the end, and the position stopped
    // exactly at the written size.
    if (msg_bad_read || msg_read_pos != buf.cursize)
        state.SkipWithError("message did not read back whole");
    state.SetBytesProcessed(state.iterations() * buf.cursize);
    NetReceiveBuffer = {};
}
BENCHMARK(BM_MsgRead);

void BM_MsgWriteRead(benchmark::State& state)
{
    sizebuf buf = MessageBuffer();
    for (auto _ : state) {
        SZ_Empty(&buf);
        WriteMessage(&buf);
        // Has to follow the write, because the copy takes cursize as it stands at that moment.
        NetReceiveBuffer = buf;
        benchmark::DoNotOptimize(ReadMessage());
    }
    state.SetBytesProcessed(state.iterations() * buf.cursize);
    NetReceiveBuffer = {};
}
BENCHMARK(BM_MsgWriteRead);

}  // namespace
