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

// The messages whose fields follow their bits, and the temporary entities by type.
TEST(ProtocolDecoder, ReadsTheMessagesOfVariableLayout)
{
    uint8_t data[256];
    sizebuf buf = {0, 0, data, (int)sizeof data, 0};
    // An entity update of entity 300 with a skin and a scale: three bytes of bits.
    MSG_PutByte(&buf, 0x81);
    MSG_PutByte(&buf, 0x50 | 0x80);
    MSG_PutByte(&buf, 0x01);
    MSG_PutShort(&buf, 300);
    MSG_PutByte(&buf, 7);
    MSG_PutFloat(&buf, 2.5f);
    // Client data with the view height and the z velocity.
    MSG_PutByte(&buf, svc_clientdata);
    MSG_PutShort(&buf, CD_VIEW_HEIGHT | CD_VELOCITY_Z | CD_ITEMS | CD_WEAPON_MODEL);
    MSG_PutChar(&buf, 30);
    MSG_PutChar(&buf, -4);
    MSG_PutLong(&buf, 0x1001);
    MSG_PutByte(&buf, 3);
    MSG_PutShort(&buf, -5);
    for (int i = 0; i < 6; i++)
        MSG_PutByte(&buf, i);
    // A sound with its attenuation only.
    MSG_PutByte(&buf, svc_sound);
    MSG_PutByte(&buf, SOUND_HAS_ATTENUATION);
    MSG_PutByte(&buf, 32);
    MSG_PutShort(&buf, 9 * 8 + 2);
    MSG_PutByte(&buf, 4);
    for (float c : {1.0f, 2.0f, 3.0f})
        MSG_PutCoord(&buf, c);
    // A coloured explosion: a point and two bytes.
    MSG_PutByte(&buf, svc_temp_entity);
    MSG_PutByte(&buf, 12);
    for (float c : {8.0f, 16.0f, -8.0f})
        MSG_PutCoord(&buf, c);
    MSG_PutByte(&buf, 200);
    MSG_PutByte(&buf, 8);

    const auto got = proto::Decode(buf);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (proto::Message{proto::kEntityUpdate,
                                      {(long)(ENT_MORE_BITS | ENT_SKIN | ENT_LONG_NUMBER | ENT_EXTEND1 | ENT_SCALE), 300,
                                       7, 2.5}}));
    const proto::EntityUpdate u = proto::ReadEntityUpdate(got[0]);
    EXPECT_TRUE(u.has[EUF_SKIN] && u.has[EUF_SCALE]);
    EXPECT_FALSE(u.has[EUF_MODEL]);
    EXPECT_EQ(u.value[EUF_SCALE], 2.5);
    EXPECT_EQ(got[0].offset, 0);
    EXPECT_EQ(got[0].size, 10);

    const proto::ClientData d = proto::ReadClientData(got[1]);
    EXPECT_EQ(d.value[CDF_VIEW_HEIGHT], 30);
    EXPECT_EQ(d.value[CDF_VELOCITY_Z], -4);
    EXPECT_FALSE(d.has[CDF_VELOCITY_X]);
    EXPECT_EQ(d.value[CDF_ITEMS], 0x1001);
    EXPECT_EQ(d.value[CDF_WEAPON_MODEL], 3);
    EXPECT_EQ(d.value[CDF_HEALTH], -5);
    EXPECT_EQ(d.value[CDF_ACTIVE_WEAPON], 5);

    EXPECT_EQ(got[2], (proto::Message{svc_sound, {SOUND_HAS_ATTENUATION, 32, 74, 4, 1.0, 2.0, 3.0}}));
    EXPECT_EQ(got[3], (proto::Message{svc_temp_entity, {12, 8.0, 16.0, -8.0, 200, 8}}));

    // A type the client's effects program reads has no payload here.
    const uint8_t program_type[] = {svc_temp_entity, 30, 0, 0};
    EXPECT_THROW(proto::Decode(program_type, sizeof program_type), proto::DecodeError);
}

// One name for every message number, the numbers above 39 included.
TEST(ProtocolDecoder, EveryMessageNumberHasItsName)
{
    EXPECT_EQ(std::size(svc_names), (size_t)SVC_MESSAGE_COUNT);
    EXPECT_EQ(std::size(svc_layouts), (size_t)SVC_MESSAGE_COUNT);
    EXPECT_STREQ(proto::Name(svc_spawnbinary), "OBSOLETE svc_spawnbinary");
    EXPECT_STREQ(proto::Name(svc_movelmp), "svc_movelmp");
    EXPECT_STREQ(proto::Name(svc_updatelmp), "svc_updatelmp");
    EXPECT_STREQ(proto::Name(svc_spawnstatic_alpha), "svc_spawnstatic_alpha");
    EXPECT_STREQ(proto::Name(svc_sound_compact), "svc_sound_compact");
    EXPECT_STREQ(proto::Name(svc_lightstyle_classic), "svc_lightstyle_classic");
    // The numbers not in use have no layout: the client reports them as illegible.
    for (int n : {0, 21, 40})
        EXPECT_EQ(svc_layouts[n], nullptr) << n;
}
