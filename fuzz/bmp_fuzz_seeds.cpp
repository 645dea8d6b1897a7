// Writes small generated bitmaps into the folder given: 24-bit pictures of widths 1 to 4 (every
// row-padding remainder), some carrying a hidden text so that extraction gets past the marker.
#include "BmpFile.h"
#include "Message.h"

#include <cstdio>
#include <string>

using namespace mirovant;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmp_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint8_t text[] = {'U', 'z', 0xB3, '\r', '\n', 'x'};
    NullProgress progress;
    for (int w = 1; w <= 4; ++w) {
        for (int h : {1, 2, 7, 16}) {
            Bitmap picture(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 3 * w; ++x)
                    picture.row(y)[x] = static_cast<std::uint8_t>(x * 37 + y * 11);
            const std::string name = folder + "/gen-" + std::to_string(w) + "x" + std::to_string(h);
            writeBitmapFile(name + ".bmp", picture);
            if (embedMessage(text, picture.pixels(), progress))
                writeBitmapFile(name + "-text.bmp", picture);
        }
    }
    return 0;
}
