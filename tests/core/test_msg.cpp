/*
 * Checks the message writers, the message readers and the sizebuf functions beneath them, down to
 * the exact bytes. Writer tests fill a guarded sizebuf and compare its contents or look for stray
 * writes. Round-trip tests copy those bytes into the global NetReceiveBuffer and read them back in
 * the order they were written, since the format carries no type tags. The readers share
 * msg_read_pos and msg_bad_read, which MSG_StartReading resets, so each read depends on the ones
 * before it. The last tests cover running out of room, both with overflow allowed and as a fatal
 * error.
 */
#include "core/msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "net/net.h"
#include "support/fatal.h"

namespace {

// A stray write of this same value would go unnoticed, so test data should avoid 0xCD.
constexpr uint8_t kGuard = 0xCD;
constexpr int kGuardBytes = 16;

// A sizebuf over storage with guard bytes on both sides, to prove that nothing is written
// outside it.
struct GuardedBuffer {
    std::vector<uint8_t> raw;
    // Points into raw without owning it. A copied GuardedBuffer would still point at the storage
    // of the original, so pass it by reference.
    sizebuf buf{};

    // With allowoverflow left at 0, running out of room is a fatal error; with 1 the buffer is
    // emptied and flagged instead. maxsize covers only the middle part, so the guards lie outside
    // what the sizebuf may use.
    explicit GuardedBuffer(int size, int allowoverflow = 0)
        : raw(size + 2 * kGuardBytes, kGuard)
    {
        buf.allowoverflow = allowoverflow;
        buf.data = raw.data() + kGuardBytes;
        buf.maxsize = size;
    }
    // Copies just the cursize bytes written so far, so the result stays valid after the buffer is
    // changed or destroyed.
    std::vector<uint8_t> bytes() const { return {buf.data, buf.data + buf.cursize}; }
    bool GuardsIntact() const
    {
        // Walks inward from both ends at once: i = 0 checks the first and last bytes of raw, i =
        // 15 the two guard bytes that touch the storage.
        for (int i = 0; i < kGuardBytes; i++) {
            if (raw[i] != kGuard || raw[raw.size() - 1 - i] != kGuard)
                return false;
        }
        return true;
    }
};

// Places bytes in the receive buffer and starts reading them.
struct Incoming {
    std::vector<uint8_t> storage;
    // NetReceiveBuffer borrows storage, so the object must stay alive while the test reads. The
    // buffer is global, so a second Incoming would replace the message of the first.
    explicit Incoming(std::vector<uint8_t> bytes) : storage(std::move(bytes))
    {
        NetReceiveBuffer.data = storage.data();
        NetReceiveBuffer.maxsize = (int)storage.size();
        NetReceiveBuffer.cursize = (int)storage.size();
        MSG_StartReading();
    }
    // Runs before storage is freed, so the global buffer is not left with a dangling pointer for
    // the next test.
    ~Incoming() { NetReceiveBuffer = {}; }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back((uint8_t)b);
    return v;
}

}  // namespace

// An angle becomes one byte, in steps of 360/256 degrees, rounded to nearest and wrapped to 8
// bits. 0.7 is 0.498 steps and gives 0, while 0.71 is 0.505 and gives 1. 1000 is 711.1 steps, and
// 711 - 512 = 199.
TEST(Msg, AngleEncodings)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float degrees;
        int byte;
    } cases[] = {
        {0, 0},       {90, 64},      {180, 128},    {359, 255},   {-90, 192},
        {0.7f, 0},    {0.71f, 1},    {0.7032f, 1},  {-0.7f, 0},   {-0.71f, 255},
        {-1.40625f, 255}, {360, 0},  {720, 0},      {1000, 199},  {-1000, 57},
        // Values no integer can hold, and NaN: converted without trapping.
        {nan, 0},     {inf, 0},      {-inf, 0},     {1e30f, 0},   {-1e10f, 0},
    };
    for (const Case& c : cases) {
        GuardedBuffer g(4);
        MSG_PutAngle(&g.buf, c.degrees);
        // Asserted rather than expected, because data[0] means nothing unless exactly one byte was
        // written.
        ASSERT_EQ(g.buf.cursize, 1);
        EXPECT_EQ(g.buf.data[0], c.byte) << "degrees " << c.degrees;
        EXPECT_TRUE(g.GuardsIntact());
    }
}

// A coordinate becomes a short in eighths, cut toward zero and wrapped to 16 bits. 1.99 * 8 =
// 15.92 gives 15, and -1.99 gives -15. 4096 * 8 = 32768 is one past the largest short and wraps to
// -32768; 100000 * 8 = 800000 leaves 13568 after taking off 12 * 65536.
TEST(Msg, CoordEncodings)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        int16_t written;
    } cases[] = {
        {1.99f, 15},         {-1.99f, -15},         {0.124f, 0},       {-0.124f, 0},
        {4095.875f, 32767},  {-4096, -32768},       {4096, -32768},    {8192.5f, 4},
        {-8192.5f, -4},      {100000, 13568},
        // Beyond any integer: the same wrap, computed exactly (2^28 + 32 gives 2^31 + 256).
        {268435488.0f, 256}, {-268435488.0f, -256}, {nan, 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        GuardedBuffer g(4);
        MSG_PutCoord(&g.buf, c.value);
        ASSERT_EQ(g.buf.cursize, 2);
        // Joins the bytes by hand, low byte first, so the writer is checked without relying on
        // MSG_GetCoord. The cast turns 0x8000 into -32768.
        int16_t got = (int16_t)(g.buf.data[0] | g.buf.data[1] << 8);
        EXPECT_EQ(got, c.written) << "value " << c.value;
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(Msg, CoordAndAngleReadBack)
{
    GuardedBuffer g(16);
    MSG_PutCoord(&g.buf, 1.99f);
    MSG_PutCoord(&g.buf, -1.99f);
    MSG_PutAngle(&g.buf, -1.40625f);
    MSG_PutAngle(&g.buf, 90);
    Incoming in(g.bytes());
    // 1.99 was stored as 15 eighths, so 1.875 comes back: the round trip is exact only for
    // multiples of 1/8.
    EXPECT_EQ(MSG_GetCoord(), 1.875f);
    EXPECT_EQ(MSG_GetCoord(), -1.875f);
    EXPECT_EQ(MSG_GetAngle(), -1.40625f);  // the byte is read signed
    EXPECT_EQ(MSG_GetAngle(), 90.0f);
    EXPECT_FALSE(msg_bad_read);
}

TEST(Msg, IntegerWritersKeepLowBitsLittleEndian)
{
    GuardedBuffer g(32);
    MSG_PutChar(&g.buf, -1);
    // Values too wide for the field lose their high bits without an error: 0x1FE is stored as
    // 0xFE, and 0x12345 below as 0x2345.
    MSG_PutByte(&g.buf, 0x1FE);
    MSG_PutShort(&g.buf, -2);
    MSG_PutShort(&g.buf, 0x12345);
    MSG_PutLong(&g.buf, (int)0x80000001u);
    MSG_PutLong(&g.buf, 0x01020304);
    EXPECT_EQ(g.bytes(), Bytes({0xFF, 0xFE, 0xFE, 0xFF, 0x45, 0x23, 0x01, 0x00, 0x00, 0x80,
                                0x04, 0x03, 0x02, 0x01}));
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(Msg, IntegerReaders)
{
    // Split as three single bytes, two shorts and two longs: 3 + 4 + 8 = 15 bytes, the final read
    // position.
    Incoming in(Bytes({0xFF, 0xFF, 0x80, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
                       0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(MSG_GetChar(), -1);  // a byte 255 is not a bad read
    EXPECT_EQ(MSG_GetByte(), 255);
    EXPECT_EQ(MSG_GetChar(), -128);
    EXPECT_EQ(MSG_GetShort(), 32767);
    EXPECT_EQ(MSG_GetShort(), -32768);
    EXPECT_EQ(MSG_GetLong(), std::numeric_limits<int32_t>::min() + 1);
    EXPECT_EQ(MSG_GetLong(), std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(msg_bad_read);
    EXPECT_EQ(msg_read_pos, 15);
}

TEST(Msg, FloatsKeepTheirBits)
{
    // Includes values that arithmetic or a flush to zero could alter: negative zero, the denormal
    // 1e-40, infinity and NaN.
    const float values[] = {0.0f, -0.0f, 1.5f, -123456.789f, 1e-40f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    GuardedBuffer g(64);
    for (float f : values)
        MSG_PutFloat(&g.buf, f);
    // 1.5 is 0x3FC00000, lowest byte first.
    EXPECT_EQ(std::vector<uint8_t>(g.buf.data + 8, g.buf.data + 12), Bytes({0, 0, 0xC0, 0x3F}));
    Incoming in(g.bytes());
    for (float f : values) {
        float got = MSG_GetFloat();
        // Compares bits, because NaN is unequal to itself and -0.0 equals 0.0, so == would fail on
        // one and miss a lost sign on the other.
        EXPECT_EQ(memcmp(&got, &f, 4), 0) << f;
    }
    EXPECT_FALSE(msg_bad_read);
}

TEST(Msg, ReadsPastTheEndYieldMinusOneWithoutMoving)
{
    // Three bytes: a long or float cannot be read, a short and a byte can.
    Incoming in(Bytes({0x01, 0x02, 0x03}));
    EXPECT_EQ(MSG_GetLong(), -1);
    EXPECT_TRUE(msg_bad_read);
    EXPECT_EQ(msg_read_pos, 0);
    EXPECT_EQ(MSG_GetFloat(), -1.0f);
    EXPECT_EQ(msg_read_pos, 0);
    // A failed read consumes nothing, so the smaller short still finds the first two bytes.
    EXPECT_EQ(MSG_GetShort(), 0x0201);
    EXPECT_EQ(MSG_GetShort(), -1);
    EXPECT_EQ(msg_read_pos, 2);
    EXPECT_EQ(MSG_GetByte(), 3);
    EXPECT_EQ(MSG_GetByte(), -1);
    EXPECT_EQ(MSG_GetChar(), -1);
    // Coordinates and angles scale the -1 of the failed read: -1/8 = -0.125, and -1 * 360/256 =
    // -1.40625.
    EXPECT_EQ(MSG_GetCoord(), -0.125f);
    EXPECT_EQ(MSG_GetAngle(), -1.40625f);
    EXPECT_STREQ(MSG_GetString(), "");
    EXPECT_EQ(msg_read_pos, 3);

    // Restarting rewinds to the first byte and clears the error flag; the message itself stays in
    // place.
    MSG_StartReading();
    EXPECT_EQ(msg_read_pos, 0);
    EXPECT_FALSE(msg_bad_read);
}

TEST(Msg, EmptyAndNullStringsWriteOneZero)
{
    GuardedBuffer g(8);
    MSG_PutString(&g.buf, "");
    MSG_PutString(&g.buf, nullptr);
    MSG_PutString(&g.buf, "ab");
    EXPECT_EQ(g.bytes(), Bytes({0, 0, 'a', 'b', 0}));
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(Msg, LongStringIsReadInPiecesOf2047)
{
    std::string text(3000, 'x');
    // A repeating alphabet, so a character lost or doubled where the pieces meet would show up.
    for (int i = 0; i < 3000; i++)
        text[i] = (char)('a' + i % 26);
    GuardedBuffer g(4096);
    MSG_PutString(&g.buf, text.c_str());
    MSG_PutString(&g.buf, "next");
    Incoming in(g.bytes());
    EXPECT_EQ(std::string(MSG_GetString()), text.substr(0, 2047));
    // The first piece stops at its length limit without consuming the next character, so the
    // second call returns the remaining 953 and takes the terminator.
    EXPECT_EQ(msg_read_pos, 2047);
    EXPECT_EQ(std::string(MSG_GetString()), text.substr(2047));
    EXPECT_STREQ(MSG_GetString(), "next");
    EXPECT_FALSE(msg_bad_read);
}

TEST(Msg, StringEndsAtByte255OrAtTheEndOfTheMessage)
{
    // 0xFF reads as -1, the same value a failed read gives; only msg_bad_read tells the two
    // endings apart.
    Incoming in(Bytes({'a', 'b', 0xFF, 'c', 0, 'd', 'e'}));
    EXPECT_STREQ(MSG_GetString(), "ab");
    EXPECT_FALSE(msg_bad_read);
    EXPECT_EQ(msg_read_pos, 3);  // the 255 is consumed
    EXPECT_STREQ(MSG_GetString(), "c");
    EXPECT_STREQ(MSG_GetString(), "de");  // unterminated: cut at the end
    EXPECT_TRUE(msg_bad_read);
    EXPECT_EQ(msg_read_pos, 7);
}

TEST(Msg, MixedMessageRoundTrip)
{
    GuardedBuffer g(128);
    MSG_PutByte(&g.buf, 7);
    MSG_PutShort(&g.buf, -300);
    MSG_PutLong(&g.buf, 123456789);
    // -512.5 is -4100 eighths and 45 degrees is 32 angle steps, both whole, so these compare equal
    // after the trip.
    MSG_PutCoord(&g.buf, -512.5f);
    MSG_PutAngle(&g.buf, 45);
    MSG_PutString(&g.buf, "hello");
    MSG_PutFloat(&g.buf, 0.25f);
    Incoming in(g.bytes());
    EXPECT_EQ(MSG_GetByte(), 7);
    EXPECT_EQ(MSG_GetShort(), -300);
    EXPECT_EQ(MSG_GetLong(), 123456789);
    EXPECT_EQ(MSG_GetCoord(), -512.5f);
    EXPECT_EQ(MSG_GetAngle(), 45.0f);
    EXPECT_STREQ(MSG_GetString(), "hello");
    EXPECT_EQ(MSG_GetFloat(), 0.25f);
    EXPECT_FALSE(msg_bad_read);
    EXPECT_EQ(msg_read_pos, g.buf.cursize);
}

TEST(Msg, AppendTextJoinsIntoOneTerminatedText)
{
    GuardedBuffer g(32);
    // The last byte is 8, not a terminator, so the first text goes after it. Later texts overwrite
    // the zero left by the one before, leaving a single zero at the end.
    MSG_PutByte(&g.buf, 8);
    SZ_AppendText(&g.buf, "say");
    SZ_AppendText(&g.buf, " ");
    SZ_AppendText(&g.buf, "hi");
    EXPECT_EQ(g.bytes(), Bytes({8, 's', 'a', 'y', ' ', 'h', 'i', 0}));

    GuardedBuffer empty(8);
    SZ_AppendText(&empty.buf, "");
    SZ_AppendText(&empty.buf, "ab");
    SZ_AppendText(&empty.buf, "");
    EXPECT_EQ(empty.bytes(), Bytes({'a', 'b', 0}));
    EXPECT_TRUE(g.GuardsIntact());
    EXPECT_TRUE(empty.GuardsIntact());
}

TEST(Msg, GetSpaceReservesAtTheEnd)
{
    GuardedBuffer g(8);
    uint8_t* a = static_cast<uint8_t*>(SZ_GetSpace(&g.buf, 3));
    // 3 + 5 fills the buffer exactly, which is not an overflow; nor is the append of zero bytes
    // that follows.
    uint8_t* b = static_cast<uint8_t*>(SZ_GetSpace(&g.buf, 5));
    EXPECT_EQ(a, g.buf.data);
    EXPECT_EQ(b, g.buf.data + 3);
    EXPECT_EQ(g.buf.cursize, 8);
    SZ_Append(&g.buf, "", 0);
    EXPECT_EQ(g.buf.cursize, 8);
}

TEST(Msg, OverflowAllowedEmptiesTheBuffer)
{
    GuardedBuffer g(8, 1);
    SZ_Append(&g.buf, "abcdef", 6);
    // 6 + 3 = 9 exceeds 8, so the earlier bytes are dropped and the new ones start at the front.
    // The overflowed flag stays set until SZ_Empty.
    SZ_Append(&g.buf, "xyz", 3);
    EXPECT_TRUE(g.buf.overflowed);
    EXPECT_EQ(g.bytes(), Bytes({'x', 'y', 'z'}));
    SZ_Empty(&g.buf);
    EXPECT_EQ(g.buf.cursize, 0);
    EXPECT_FALSE(g.buf.overflowed);
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(Msg, AppendTextOverflowStaysInsideTheStorage)
{
    // The joined text does not fit: the emptied buffer holds the new text, terminated,
    // and the byte before the storage is untouched.
    GuardedBuffer g(16, 1);
    SZ_AppendText(&g.buf, "0123456789ab");
    // The buffer holds 13 bytes with the terminator, and 7 more characters would need 20 of 16.
    // After emptying there is no old terminator to overwrite, so the text must start at data and
    // not one byte before it.
    SZ_AppendText(&g.buf, "xxxxxxx");
    EXPECT_TRUE(g.buf.overflowed);
    EXPECT_EQ(g.bytes(), Bytes({'x', 'x', 'x', 'x', 'x', 'x', 'x', 0}));
    EXPECT_TRUE(g.GuardsIntact());

    // A text that fills the whole buffer leaves no room for its terminator.
    GuardedBuffer full(16, 1);
    SZ_AppendText(&full.buf, "abc");
    // 16 characters plus a terminator make 17, more than even an emptied buffer holds, so
    // allowoverflow does not help.
    EXPECT_FATAL(SZ_AppendText(&full.buf, "0123456789abcdef"),
                 "SZ_GetSpace: 17 is > full buffer size");
    EXPECT_TRUE(full.GuardsIntact());
}

TEST(Msg, OverflowFatalErrors)
{
    GuardedBuffer strict(8);
    // Leaves 2 bytes free. The long needs 4, and so does "xyz" with its terminator, because the
    // last byte 'f' is no zero to overwrite.
    SZ_Append(&strict.buf, "abcdef", 6);
    EXPECT_FATAL(MSG_PutLong(&strict.buf, 1), "SZ_GetSpace: overflow without allowoverflow set");
    EXPECT_FATAL(SZ_AppendText(&strict.buf, "xyz"),
                 "SZ_GetSpace: overflow without allowoverflow set");

    GuardedBuffer loose(8, 1);
    EXPECT_FATAL(SZ_GetSpace(&loose.buf, 40), "SZ_GetSpace: 40 is > full buffer size");
    EXPECT_TRUE(strict.GuardsIntact());
    EXPECT_TRUE(loose.GuardsIntact());
}
