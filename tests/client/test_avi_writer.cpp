// The AVI writer on its own: the file our reader walks and ffmpeg decodes, frames of an odd
// width, a file without sound, the size limit, a codec that is not available, a frame of
// another size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/avi_writer.h"
#include "client/avi_reader.h"
#include "client/capture_tools.h"
#include "support/console_capture.h"
#include "support/tempdir.h"

namespace {

// A frame as the capture hands it over: bottom row first, blue, green, red; every pixel a
// colour of its own place and of the frame's number.
std::vector<uint8_t> Frame(int width, int height, int number)
{
    std::vector<uint8_t> bgr;
    for (int row = 0; row < height; row++)
        for (int x = 0; x < width; x++) {
            const int top_row = height - 1 - row;
            bgr.push_back((uint8_t)(x * 40 + number));         // blue
            bgr.push_back((uint8_t)(top_row * 70 + number));   // green
            bgr.push_back((uint8_t)(200 - x * 10 - number));   // red
        }
    return bgr;
}

// The same frame as ffmpeg gives it back: rows from the top, red, green, blue.
std::vector<uint8_t> TopDownRgb(int width, int height, int number)
{
    const std::vector<uint8_t> bgr = Frame(width, height, number);
    std::vector<uint8_t> rgb;
    for (int top_row = 0; top_row < height; top_row++) {
        const size_t row = (size_t)(height - 1 - top_row) * (size_t)width * 3;
        for (int x = 0; x < width; x++) {
            const size_t at = row + (size_t)x * 3;
            rgb.push_back(bgr[at + 2]);
            rgb.push_back(bgr[at + 1]);
            rgb.push_back(bgr[at]);
        }
    }
    return rgb;
}

class AviWriterTest : public testing::Test {
protected:
    TempDir dir;
    void TearDown() override
    {
        AviWriter_Destroy();
        avi_size_limit = 0x7FFFFFFF;
    }
};

}  // namespace

// Frames 5 pixels wide (15 bytes a row: not a whole number of 4-byte words) and no sound:
// one stream, and ffmpeg gives every pixel back.
TEST_F(AviWriterTest, FramesOfAnOddWidthDecodeToTheirPixels)
{
    const std::string path = dir / "odd.avi";
    ASSERT_TRUE(AviWriter_Create(path.c_str(), "0", 25, 0));
    for (int n = 0; n < 2; n++)
        ASSERT_TRUE(AviWriter_WriteFrame(5, 3, Frame(5, 3, n).data()));
    EXPECT_FALSE(AviWriter_WriteAudio(10, std::vector<int16_t>(20).data()));  // no sound stream
    AviWriter_Destroy();

    const avi::File f = avi::Read(kit::ReadFile(path));
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.streams, 1u);
    ASSERT_EQ(f.stream.size(), 1u);
    EXPECT_EQ(f.stream[0].type, "vids");
    EXPECT_EQ(f.stream[0].rate, 2500u);
    EXPECT_EQ(f.stream[0].scale, 100u);
    EXPECT_EQ(f.stream[0].length, 2u);
    EXPECT_EQ(f.total_frames, 2u);
    EXPECT_EQ(f.micro_seconds_per_frame, 40000u);
    ASSERT_EQ(f.Of("00db").size(), 2u);
    EXPECT_EQ(f.Of("00db")[1]->data, Frame(5, 3, 1));
    ASSERT_EQ(f.stream[0].format.size(), 40u);
    EXPECT_EQ(avi::U32(f.stream[0].format, 4), 5u);   // width
    EXPECT_EQ(avi::U32(f.stream[0].format, 8), 3u);   // height, positive: bottom-up rows
    EXPECT_EQ(avi::U16(f.stream[0].format, 14), 24u);
    EXPECT_EQ(avi::U32(f.stream[0].format, 20), 45u); // image size

    if (!capture_tools::HaveFfmpeg())
        GTEST_SKIP() << "no ffprobe or ffmpeg";
    auto probe = capture_tools::Probe(path);
    EXPECT_EQ(probe["format.nb_streams"], "1");
    EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
    EXPECT_EQ(probe["streams.stream.0.width"], "5");
    EXPECT_EQ(probe["streams.stream.0.height"], "3");
    EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "2");
    std::vector<uint8_t> both = TopDownRgb(5, 3, 0);
    const std::vector<uint8_t> second = TopDownRgb(5, 3, 1);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(capture_tools::DecodeRgb(path, dir / "odd.rgb"), both);
}

// Sound chunks interleaved with the frames: stream 1, 16-bit stereo at the rate, its length
// the sum of the chunks, whichever stream wrote first.
TEST_F(AviWriterTest, TheSoundIsStreamOneWhicheverStreamWritesFirst)
{
    const std::string path = dir / "av.avi";
    ASSERT_TRUE(AviWriter_Create(path.c_str(), "0", 30, 22050));
    std::vector<int16_t> sound(735 * 2);
    for (size_t i = 0; i < sound.size(); i++)
        sound[i] = (int16_t)(i * 37);
    ASSERT_TRUE(AviWriter_WriteAudio(735, sound.data()));  // before the first frame
    for (int n = 0; n < 3; n++) {
        ASSERT_TRUE(AviWriter_WriteFrame(4, 2, Frame(4, 2, n).data()));
        ASSERT_TRUE(AviWriter_WriteAudio(735, sound.data()));
    }
    AviWriter_Destroy();

    const avi::File f = avi::Read(kit::ReadFile(path));
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.stream.size(), 2u);
    EXPECT_EQ(f.stream[0].type, "vids");
    EXPECT_EQ(f.stream[1].type, "auds");
    EXPECT_EQ(f.stream[1].scale, 4u);
    EXPECT_EQ(f.stream[1].rate, 4u * 22050);
    EXPECT_EQ(f.stream[1].sample_size, 4u);
    EXPECT_EQ(f.stream[1].length, 4u * 735);
    ASSERT_EQ(f.stream[1].format.size(), 18u);
    EXPECT_EQ(avi::U16(f.stream[1].format, 0), 1u);   // PCM
    EXPECT_EQ(avi::U16(f.stream[1].format, 2), 2u);   // channels
    EXPECT_EQ(avi::U32(f.stream[1].format, 4), 22050u);
    EXPECT_EQ(avi::U32(f.stream[1].format, 8), 4u * 22050);
    EXPECT_EQ(avi::U16(f.stream[1].format, 12), 4u);
    EXPECT_EQ(avi::U16(f.stream[1].format, 14), 16u);
    ASSERT_EQ(f.chunks.size(), 7u);
    EXPECT_EQ(f.chunks[0].id, "01wb");
    EXPECT_EQ(f.chunks[1].id, "00db");
    EXPECT_EQ(f.chunks[0].data.size(), 735u * 4);
    for (const avi::IndexEntry& e : f.index)
        EXPECT_EQ(e.flags, 0x10u);

    if (!capture_tools::HaveFfmpeg())
        GTEST_SKIP() << "no ffprobe or ffmpeg";
    auto probe = capture_tools::Probe(path);
    EXPECT_EQ(probe["format.nb_streams"], "2");
    EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
    EXPECT_EQ(probe["streams.stream.1.codec_type"], "audio");
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "22050");
    EXPECT_EQ(probe["streams.stream.1.channels"], "2");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "pcm_s16le");
}

// A writer refuses what it cannot write: a frame of another size than the first, and any
// chunk that would take the finished file past its limit; what was written stays readable.
TEST_F(AviWriterTest, AFrameOfAnotherSizeAndAFilePastItsLimitAreRefused)
{
    const std::string path = dir / "limit.avi";
    ASSERT_TRUE(AviWriter_Create(path.c_str(), "0", 10, 0));
    ASSERT_TRUE(AviWriter_WriteFrame(8, 8, Frame(8, 8, 0).data()));
    EXPECT_FALSE(AviWriter_WriteFrame(8, 7, Frame(8, 7, 0).data()));
    EXPECT_EQ(avi_writer->full, 0);
    // Room for two more frames of 192 bytes (each with its chunk header and index entry),
    // beside the index's header and the first frame's entry.
    avi_size_limit = avi_writer->position + 2 * (8 + 192 + 16) + 8 + 16;
    EXPECT_TRUE(AviWriter_WriteFrame(8, 8, Frame(8, 8, 1).data()));
    EXPECT_TRUE(AviWriter_WriteFrame(8, 8, Frame(8, 8, 2).data()));
    EXPECT_FALSE(AviWriter_WriteFrame(8, 8, Frame(8, 8, 3).data()));
    EXPECT_EQ(avi_writer->full, 1);
    AviWriter_Destroy();
    const std::vector<uint8_t> bytes = kit::ReadFile(path);
    EXPECT_LE((int64_t)bytes.size(), avi_size_limit);
    const avi::File f = avi::Read(bytes);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.total_frames, 3u);
}

// No codec is available: a four-letter one is reported and the frames go uncompressed.
TEST_F(AviWriterTest, ACodecFallsBackToUncompressedFramesWithALine)
{
    const std::string path = dir / "codec.avi";
    const std::string said = CaptureConsole([&] { ASSERT_TRUE(AviWriter_Create(path.c_str(), "DIVX", 30, 0)); });
    EXPECT_EQ(said, "capture_codec DIVX is not available: frames are written uncompressed\n");
    ASSERT_TRUE(AviWriter_WriteFrame(2, 2, Frame(2, 2, 0).data()));
    AviWriter_Destroy();
    const avi::File f = avi::Read(kit::ReadFile(path));
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.stream[0].handler, 0u);
    EXPECT_EQ(avi::U32(f.stream[0].format, 16), 0u);  // no compression
}
