#include "client/avi_writer.h"

#include <cmath>
#include <cstring>

#include "core/console.h"

AviWriter* avi_writer = nullptr;
int64_t avi_size_limit = 0x7FFFFFFF;

namespace {

constexpr uint32_t Fourcc(const char (&text)[5])
{
    return (uint32_t)(uint8_t)text[0] | (uint32_t)(uint8_t)text[1] << 8 | (uint32_t)(uint8_t)text[2] << 16 |
           (uint32_t)(uint8_t)text[3] << 24;
}

constexpr uint32_t kVideoChunk = Fourcc("00db");
constexpr uint32_t kAudioChunk = Fourcc("01wb");
constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kHasIndex = 0x10, kInterleaved = 0x100;

// The header's length: RIFF, the hdrl list with avih and one strl list per stream, and the
// movi list's header.
constexpr int kVideoStrl = 12 + 8 + 56 + 8 + 40;
constexpr int kAudioStrl = 12 + 8 + 56 + 8 + 18;
int HeaderLength(bool audio)
{
    return 12 + 12 + 8 + 56 + kVideoStrl + (audio ? kAudioStrl : 0) + 12;
}

// Little-endian fields into a byte buffer.
struct Out {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void U16(uint32_t v)
    {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    }
    void Id(const char (&text)[5]) { U32(Fourcc(text)); }
};

uint32_t ClampU32(double v)
{
    if (!(v >= 0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)v;
}

void StreamHeader(Out& o, const char (&type)[5], uint32_t handler, uint32_t scale, uint32_t rate, uint32_t length,
                  uint32_t buffer, uint32_t sample_size, int width, int height)
{
    o.Id("strh");
    o.U32(56);
    o.Id(type);
    o.U32(handler);
    o.U32(0);  // flags
    o.U16(0);  // priority
    o.U16(0);  // language
    o.U32(0);  // initial frames
    o.U32(scale);
    o.U32(rate);
    o.U32(0);  // start
    o.U32(length);
    o.U32(buffer);
    o.U32(0xFFFFFFFFu);  // quality: the default
    o.U32(sample_size);
    o.U16(0);  // the frame rectangle
    o.U16(0);
    o.U16((uint32_t)width);
    o.U16((uint32_t)height);
}

// The headers as they stand now (sizes and counts included), the movi list's header last.
std::vector<uint8_t> Headers(const AviWriter& w, int64_t movi_size)
{
    const bool audio = w.sample_rate > 0;
    const int header = HeaderLength(audio);
    Out o;
    o.Id("RIFF");
    o.U32(ClampU32((double)w.position - 8));
    o.Id("AVI ");
    o.Id("LIST");
    o.U32((uint32_t)(header - 12 - 12 - 8));
    o.Id("hdrl");

    o.Id("avih");
    o.U32(56);
    o.U32(ClampU32(1000000.0 / w.frame_rate + 0.5));  // microseconds a frame
    o.U32(ClampU32((double)w.frame_size * w.frame_rate + 4.0 * w.sample_rate));
    o.U32(0);  // padding granularity
    o.U32(kHasIndex | kInterleaved);
    o.U32((uint32_t)w.frame_number);
    o.U32(0);  // initial frames
    o.U32(audio ? 2 : 1);
    o.U32(w.largest_chunk[0] > w.largest_chunk[1] ? w.largest_chunk[0] : w.largest_chunk[1]);
    o.U32((uint32_t)w.width);
    o.U32((uint32_t)w.height);
    for (int i = 0; i < 4; i++)
        o.U32(0);

    o.Id("LIST");
    o.U32(kVideoStrl - 8);
    o.Id("strl");
    StreamHeader(o, "vids", w.codec, 100, ClampU32(w.frame_rate * 100.0 + 0.5), (uint32_t)w.frame_number,
                 (uint32_t)w.frame_size, 0, w.width, w.height);
    o.Id("strf");
    o.U32(40);
    o.U32(40);  // BITMAPINFOHEADER: its size, then width and height (positive: bottom-up rows)
    o.U32((uint32_t)w.width);
    o.U32((uint32_t)w.height);
    o.U16(1);   // planes
    o.U16(24);  // bits a pixel
    o.U32(0);   // no compression
    o.U32((uint32_t)w.frame_size);
    for (int i = 0; i < 4; i++)
        o.U32(0);  // pixels a metre, colours used and important

    if (audio) {
        o.Id("LIST");
        o.U32(kAudioStrl - 8);
        o.Id("strl");
        StreamHeader(o, "auds", 0, 4, ClampU32(4.0 * w.sample_rate), ClampU32((double)w.audio_frames),
                     w.largest_chunk[1], 4, 0, 0);
        o.Id("strf");
        o.U32(18);
        o.U16(1);  // WAVEFORMATEX: PCM
        o.U16(2);
        o.U32((uint32_t)w.sample_rate);
        o.U32((uint32_t)w.sample_rate * 4);
        o.U16(4);   // block align
        o.U16(16);  // bits a sample
        o.U16(0);   // no extra bytes
    }

    o.Id("LIST");
    o.U32(ClampU32((double)movi_size));
    o.Id("movi");
    return o.bytes;
}

bool Put(AviWriter* w, const void* data, size_t size)
{
    if (w->failed)
        return false;
    if (size && fwrite(data, 1, size, w->file) != size) {
        w->failed = 1;
        return false;
    }
    w->position += (int64_t)size;
    return true;
}

// One chunk of the movi list, with its index entry; refused when the finished file (with its
// index) would pass the size limit.
bool WriteChunk(AviWriter* w, uint32_t id, int stream, const void* data, uint32_t size)
{
    if (w->full || w->failed)
        return false;
    const int64_t padded = size + (size & 1);
    const int64_t finished = w->position + 8 + padded + 8 + ((int64_t)w->index.size() + 1) * 16;
    if (finished > avi_size_limit) {
        w->full = 1;
        return false;
    }
    const uint32_t offset = (uint32_t)(w->position - w->movi_type_at);
    uint8_t header[8];
    for (int i = 0; i < 4; i++) {
        header[i] = (uint8_t)(id >> (8 * i));
        header[4 + i] = (uint8_t)(size >> (8 * i));
    }
    static const uint8_t pad = 0;
    if (!Put(w, header, 8) || !Put(w, data, size) || ((size & 1) && !Put(w, &pad, 1)))
        return false;
    w->index.push_back({id, kKeyFrame, offset, size});
    if (size > w->largest_chunk[stream])
        w->largest_chunk[stream] = size;
    return true;
}

}  // namespace

AviWriter::~AviWriter()
{
    if (!file)
        return;
    // The index after the movi list, then the headers over the placeholder at the start.
    const int64_t movi_size = position - (movi_type_at - 4) - 4;
    Out o;
    o.Id("idx1");
    o.U32((uint32_t)(index.size() * 16));
    for (const AviIndexEntry& e : index) {
        o.U32(e.id);
        o.U32(e.flags);
        o.U32(e.offset);
        o.U32(e.size);
    }
    Put(this, o.bytes.data(), o.bytes.size());
    const std::vector<uint8_t> headers = Headers(*this, movi_size);
    if (fseek(file, 0, SEEK_SET) == 0)
        fwrite(headers.data(), 1, headers.size(), file);
    fclose(file);
    file = nullptr;
}

bool AviWriter_Create(const char* path, const char* codec, float frame_rate, int sample_rate)
{
    AviWriter_Destroy();
    FILE* file = fopen(path, "wbe");
    if (!file)
        return false;
    AviWriter* w = new AviWriter;
    w->file = file;
    w->frame_rate = frame_rate;
    w->sample_rate = sample_rate > 0 ? sample_rate : 0;
    if (codec && codec[0] && codec[0] != '0')
        Con_Message("capture_codec %.4s is not available: frames are written uncompressed\n", codec);
    // Room for an hour at 30 frames a second with sound before the index grows.
    w->index.reserve(2 * 30 * 3600);
    // A placeholder of the headers' length; the destructor writes them over it.
    const std::vector<uint8_t> placeholder = Headers(*w, 4);
    Put(w, placeholder.data(), placeholder.size());
    w->movi_type_at = w->position - 4;
    avi_writer = w;
    return !w->failed;
}

bool AviWriter_WriteFrame(int width, int height, const uint8_t* pixels)
{
    AviWriter* w = avi_writer;
    if (!w || !w->file || width <= 0 || height <= 0)
        return false;
    if (!w->frame_size) {
        const int64_t size = (int64_t)width * height * 3;
        if (size > 0x7FFFFFFF)
            return false;
        w->width = width;
        w->height = height;
        w->frame_size = (int)size;
    } else if (width != w->width || height != w->height) {
        return false;
    }
    if (!WriteChunk(w, kVideoChunk, 0, pixels, (uint32_t)w->frame_size))
        return false;
    w->frame_number++;
    return true;
}

bool AviWriter_WriteAudio(int frames, const int16_t* samples)
{
    AviWriter* w = avi_writer;
    if (!w || !w->file || w->sample_rate <= 0 || frames <= 0 || frames > 0x1FFFFFFF)
        return false;
    if (!WriteChunk(w, kAudioChunk, 1, samples, (uint32_t)frames * 4))
        return false;
    w->audio_write_count++;
    w->audio_frames += frames;
    return true;
}

void AviWriter_Destroy()
{
    delete avi_writer;
    avi_writer = nullptr;
}
