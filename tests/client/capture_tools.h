// What the capture tests read AVI files with besides their own reader: Debian's ffprobe
// (the streams as "-of flat" reports them) and ffmpeg (the video decoded to RGB bytes, rows
// from the top). Both are found on PATH; a test skips without them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "support/program.h"

namespace capture_tools {

inline bool HaveFfmpeg()
{
    return !OnPath("ffprobe").empty() && !OnPath("ffmpeg").empty();
}

// ffprobe's report of the file's streams and format (frames counted): "streams.stream.0.width"
// and so on, the quotes taken off the values. Empty when ffprobe fails.
inline std::map<std::string, std::string> Probe(const std::string& path)
{
    Program p;
    std::map<std::string, std::string> out;
    if (!p.Start({OnPath("ffprobe"), "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "flat", path},
                 "/"))
        return out;
    if (p.Wait(60) != 0)
        return out;
    size_t from = 0;
    while (from < p.output.size()) {
        size_t to = p.output.find('\n', from);
        if (to == std::string::npos)
            to = p.output.size();
        const std::string line = p.output.substr(from, to - from);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            out[line.substr(0, eq)] = value;
        }
        from = to + 1;
    }
    return out;
}

// Every video frame as rgb24 bytes, rows from the top; empty when ffmpeg fails.
inline kit::Bytes DecodeRgb(const std::string& path, const std::string& raw_path)
{
    Program p;
    if (!p.Start({OnPath("ffmpeg"), "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24",
                  raw_path},
                 "/"))
        return {};
    if (p.Wait(60) != 0)
        return {};
    return kit::ReadFile(raw_path);
}

}  // namespace capture_tools
