/*
 * Runs the ImageMagick tools through the shell and reads their results from files left beside the
 * picture: the dimensions from path.size, the raw pixels from path.rgb.
 */
#include "support/screenshots.h"

#include <cstdlib>
#include <sstream>

#include "kit/kit.h"

std::string MissingForShots()
{
    if (!getenv("DISPLAY"))
        return "no display";
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v identify-im6.q16 >/dev/null"))
        return "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    return "";
}

bool Decode(const std::string& path, int* width, int* height, std::string* rgb)
{
    if (std::system(("identify-im6.q16 -format '%w %h' '" + path + "' > '" + path + ".size'").c_str()))
        return false;
    std::istringstream(kit::ReadTextFile(path + ".size")) >> *width >> *height;
    // Depth 8 gives one byte per channel, which the size check below counts on.
    if (std::system(("convert-im6.q16 '" + path + "' -depth 8 'rgb:" + path + ".rgb'").c_str()))
        return false;
    *rgb = kit::ReadTextFile(path + ".rgb");
    // A 640 x 480 picture has to give 921600 bytes; a shorter or longer result fails.
    return rgb->size() == (size_t)*width * *height * 3;
}
