// Png2Raw on a fuzzed PNG. Whatever it converts must have the size its
// header gives: width x height samples of 1 byte, or 2 at 16 bits.
#include "fieldkit/io.hpp"
#include "picturetools/png.hpp"
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeFile("in.png", {reinterpret_cast<const char*>(data), size});
    if (fuzz::runProgram({"in.png", "out.raw"}).code != 0)
        return 0;

    fieldkit::InputFile in;
    picturetools::PngHeader h;
    if (!in.open("in.png") || !picturetools::PngReader(in).readHeader(h).empty())
        std::abort();
    const std::uint64_t samples = std::uint64_t{h.width} * h.height;
    if (fuzz::readFile("out.raw").size() != samples * (h.bitDepth == 16 ? 2 : 1))
        std::abort();
    return 0;
}
