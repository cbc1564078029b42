// gridShow on a fuzzed field file behind one byte that picks the options:
// bit 0 --relief, bit 1 a .vrt instead of a .png, bit 2 --legend, bit 3
// --by rotation, bit 4 --by detail, bit 5 --hfd, bit 6 --tfd. A forced kind
// is only given for grids of at most 4096 cells, as it draws every cell the
// header claims. The 16-bit picture of a complete HFD must hold its body.
#include "fieldkit/field.hpp"
#include "picturetools/png.hpp"
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The heights of a 16-bit grayscale PNG, little-endian, as an HFD body.
std::string pictureHeights(const char* name)
{
    fieldkit::InputFile in;
    if (!in.open(name))
        std::abort();
    picturetools::PngReader png(in);
    picturetools::PngHeader h;
    if (!png.readHeader(h).empty() || h.bitDepth != 16 || !png.startRows().empty())
        std::abort();
    std::string heights;
    std::string row(png.rowBytes(), '\0');
    for (std::uint32_t r = 0; r < h.height; ++r) {
        if (!png.readRow(reinterpret_cast<std::uint8_t*>(row.data())).empty())
            std::abort();
        for (std::size_t i = 0; i < row.size(); i += 2)
            heights += {row[i + 1], row[i]};
    }
    return heights;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned mode = data[0];
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::writeFile("in", file);

    fieldkit::FieldHeader h;
    if (file.size() >= fieldkit::fieldHeaderBytes)
        h = fieldkit::decodeHeader(reinterpret_cast<const std::uint8_t*>(file.data()));
    const std::int64_t cells = std::int64_t{h.width} * h.height;
    const bool small = h.width > 0 && h.height > 0 && cells <= 4096;

    std::vector<const char*> arguments;
    if (mode & 1)
        arguments.push_back("--relief");
    if (mode & 4)
        arguments.push_back("--legend");
    if (mode & 8)
        arguments.insert(arguments.end(), {"--by", "rotation"});
    if (mode & 16)
        arguments.insert(arguments.end(), {"--by", "detail"});
    if (small && (mode & 32))
        arguments.push_back("--hfd");
    if (small && (mode & 64))
        arguments.push_back("--tfd");
    const char* out = mode & 2 ? "out.vrt" : "out.png";
    arguments.insert(arguments.end(), {"in", out});
    const int code = fuzz::runProgram(arguments).code;

    const bool completeHfd = file.size() - fieldkit::fieldHeaderBytes == 2 * std::uint64_t(h.width) * h.height;
    if (code == 0 && (mode & 0x63) == 0 && h.width > 0 && h.height > 0 && completeHfd &&
        pictureHeights(out) != file.substr(fieldkit::fieldHeaderBytes))
        std::abort();
    return 0;
}
