// The AVI file of a video capture: a RIFF AVI writer of our own. Stream 0 is the video
// (uncompressed 24-bit frames, bottom-up rows of blue, green, red), stream 1 the sound
// (16-bit stereo PCM) when the capture has any. Chunks go into the 'movi' list as they come;
// the headers ('avih', 'strh'/'strf' of each stream) and the index ('idx1') are written when
// the writer is destroyed, so a file is whole only once its capture has ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct AviIndexEntry {
    uint32_t id;      // chunk id: "00db" or "01wb"
    uint32_t flags;   // 0x10: key frame
    uint32_t offset;  // of the chunk's header, from the 'movi' list's type field
    uint32_t size;    // of the chunk's data
};

struct AviWriter {
    virtual ~AviWriter();  // finishes the file

    FILE* file = nullptr;
    uint32_t codec = 0;       // the stream handler: 0, uncompressed (the only kind written)
    int frame_number = 0;     // frames written
    int frame_size = 0;       // width x height x 3 of the first frame
    int width = 0, height = 0;
    float frame_rate = 0;
    int sample_rate = 0;      // 0: no sound stream
    int audio_write_count = 0;
    int64_t audio_frames = 0;
    uint32_t largest_chunk[2] = {0, 0};
    int64_t position = 0;     // bytes written so far
    int64_t movi_type_at = 0; // where the 'movi' list's type field is
    std::vector<AviIndexEntry> index;
    int full = 0;             // a write was refused: the file would pass its size limit
    int failed = 0;           // a write to the file failed
};

// The one writer while capturing; null otherwise.
extern AviWriter* avi_writer;
// The largest file written (an AVI 1.0 file's offsets are 32-bit): 2 GB. Tests lower it.
extern int64_t avi_size_limit;

// Creates the file and the global writer for frames at the rate and sound at sample_rate
// (0: none). A codec text not beginning with '0' names a codec: none is available, and the
// frames are written uncompressed (with a console line). False when the file cannot be
// created (errno tells why).
bool AviWriter_Create(const char* path, const char* codec, float frame_rate, int sample_rate);
// One frame: rows of width x 3 bytes, bottom row first. False without a writer, for a size
// other than the first frame's, or when the file is full or failed.
bool AviWriter_WriteFrame(int width, int height, const uint8_t* pixels);
// Sound frames of two 16-bit samples. False without a writer or a sound stream, or when the
// file is full or failed.
bool AviWriter_WriteAudio(int frames, const int16_t* samples);
// Finishes the file and destroys the writer (nothing without one).
void AviWriter_Destroy();
