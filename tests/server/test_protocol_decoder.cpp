// The tests' decoder reads what the message writers write, and refuses what it cannot read.
#include <gtest/gtest.h>

#include "core/msg.h"
#include "support/protocol_decoder.h"

TEST(ProtocolDecoder, ReadsWhatTheWritersWrite)
{
    uint8_t data[256];
    sizebuf buf = {0, 0, data, (int)sizeof data, 0};
    MSG_PutByte(&buf, svc_spawnstaticsound);
    MSG_PutCoord(&buf, -4.5f);
    MSG_PutCoord(&buf, 1000);
    MSG_PutCoord(&buf, 0.125f);
    MSG_PutByte(&buf, 3);
    MSG_PutByte(&buf, 255);
    MSG_PutByte(&buf, 64);
    MSG_PutByte(&buf, svc_spawnstatic);
    MSG_PutByte(&buf, 1);
    MSG_PutByte(&buf, 2);
    MSG_PutByte(&buf, 3);
    MSG_PutByte(&buf, 4);
    for (float angle : {90.0f, 270.0f, 45.0f}) {
        MSG_PutCoord(&buf, 8);
        MSG_PutAngle(&buf, angle);
    }
    MSG_PutByte(&buf, svc_serverinfo);
    MSG_PutLong(&buf, 15);
    MSG_PutByte(&buf, 8);
    MSG_PutByte(&buf, 1);
    MSG_PutString(&buf, "Title");
    MSG_PutString(&buf, "maps/a.bsp");
    MSG_PutString(&buf, "");
    MSG_PutString(&buf, "");

    const std::vector<proto::Message> expected = {
        {svc_spawnstaticsound, {-4.5, 1000.0, 0.125, 3, 255, 64}},
        // Angles read as the client reads them: a signed byte of 256ths of a turn.
        {svc_spawnstatic, {1, 2, 3, 4, 8.0, 90.0, 8.0, -90.0, 8.0, 45.0}},
        {svc_serverinfo, {15, 8, 1, "Title", std::vector<std::string>{"maps/a.bsp"}, std::vector<std::string>{}}},
    };
    EXPECT_EQ(proto::Decode(buf), expected);
    EXPECT_EQ(proto::Only(proto::Decode(buf), svc_spawnstatic).size(), 1u);
}

TEST(ProtocolDecoder, RefusesWhatItCannotRead)
{
    const uint8_t truncated[] = {svc_setview, 1};
    EXPECT_THROW(proto::Decode(truncated, sizeof truncated), proto::DecodeError);
    const uint8_t unterminated[] = {svc_print, 'h', 'i'};
    EXPECT_THROW(proto::Decode(unterminated, sizeof unterminated), proto::DecodeError);
    const uint8_t unknown[] = {svc_nop, 0x48};
    EXPECT_THROW(proto::Decode(unknown, sizeof unknown), proto::DecodeError);
}
