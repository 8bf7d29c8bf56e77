// Screenshots as ImageMagick (Debian's convert-im6.q16 and identify-im6.q16) decodes them, for
// the tests that run the program in a window.
#pragma once

#include <string>

// Why shots cannot be taken or read here (no display, no ImageMagick); empty when they can.
std::string MissingForShots();

// RGB rows from the top as ImageMagick decodes the picture, with its size.
bool Decode(const std::string& path, int* width, int* height, std::string* rgb);

// The pixels of the rectangle x0 .. x1 - 1, y0 .. y1 - 1 (rows from the top) of a picture
// width pixels wide that pass the test (r, g, b).
template <class Test>
int Count(const std::string& rgb, int width, int x0, int y0, int x1, int y1, Test&& test)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const unsigned char* p = (const unsigned char*)rgb.data() + ((size_t)y * width + x) * 3;
            n += test(p[0], p[1], p[2]);
        }
    return n;
}
