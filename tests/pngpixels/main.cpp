// pngpixels: prints a PNG's size, sample layout and a checksum of its
// decoded samples, so that two PNGs can be compared by their pixels where
// their bytes may differ (another zlib compresses differently).
//   pngpixels file.png
#include "fieldkit/io.hpp"
#include "picturetools/png.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    fieldkit::InputFile in;
    if (argc != 2 || !in.open(argv[1])) {
        std::fprintf(stderr, "Usage: pngpixels file.png\n");
        return 1;
    }
    picturetools::PngReader png(in);
    picturetools::PngHeader h;
    std::string error = png.readHeader(h);
    if (error.empty())
        error = png.startRows();
    // 64-bit FNV-1a over the rows as stored.
    std::uint64_t hash = 0xCBF29CE484222325u;
    std::vector<std::uint8_t> row(png.rowBytes());
    for (std::uint32_t r = 0; error.empty() && r < h.height; ++r) {
        error = png.readRow(row.data());
        for (std::uint8_t b : row)
            hash = (hash ^ b) * 0x100000001B3u;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::printf("%u x %u, %d-bit, colour type %d, pixels %016llx\n", static_cast<unsigned>(h.width),
        static_cast<unsigned>(h.height), h.bitDepth, h.colourType, static_cast<unsigned long long>(hash));
    return 0;
}
