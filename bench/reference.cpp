// benchref: the reference conversions (tests/reference) as a command-line
// tool. The benchmark compares every program's output with the output of
// this tool, so no speed-up can change a byte unnoticed.
//
//   benchref raw2hgt IN OUT NUMBYTES FACTOR WIDTH HEIGHT SPACING VFLIP [SAMPLES]
//   benchref hgt2raw IN OUT INBYTES OUTBYTES FACTOR VFLIP [SAMPLES]
//
// SAMPLES is BYTEORDER SAMPLETYPE HEIGHTOFFSET CLAMP, the texts of those
// settings (the defaults without them).
//   benchref hgtmake IN OUT FACTOR
//   benchref raw2tile IN OUT TABLE WIDTH HEIGHT SPACING VFLIP
//   benchref tile2raw IN OUT TABLE
//   benchref tilemake TABLE OUT
#include "reference/reference.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "benchref: cannot open %s\n", name);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const char* name, const reference::Result& result)
{
    if (!result) {
        std::fprintf(stderr, "benchref: the program refuses this run\n");
        std::exit(2);
    }
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(result->output.data(), static_cast<std::streamsize>(result->output.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "benchref: cannot write %s\n", name);
        std::exit(2);
    }
}

std::int32_t number(const char* text) { return reference::parseDecimalInt(text); }

// The sample settings from argv[at] on, when they are given.
reference::SampleSettings samples(char** argv, int at)
{
    if (!argv[at])
        return {};
    return {argv[at], argv[at + 1], argv[at + 2], argv[at + 3]};
}

void raw2hgt(char** argv)
{
    const reference::Raw2HgtSettings s{argv[5], static_cast<std::uint32_t>(number(argv[4])), number(argv[6]),
        number(argv[7]), static_cast<std::uint32_t>(number(argv[8])), number(argv[9]) != 0, samples(argv, 10)};
    writeFile(argv[3], reference::raw2Hgt(readFile(argv[2]), s));
}

void hgt2raw(char** argv)
{
    const reference::Hgt2RawSettings s{argv[6], static_cast<std::uint32_t>(number(argv[4])),
        static_cast<std::uint32_t>(number(argv[5])), number(argv[7]) != 0, samples(argv, 8)};
    writeFile(argv[3], reference::hgt2Raw(readFile(argv[2]), s));
}

void hgtmake(char** argv) { writeFile(argv[3], reference::hgtMake(readFile(argv[2]), argv[4])); }

void raw2tile(char** argv)
{
    const reference::Raw2TileSettings s{
        number(argv[5]), number(argv[6]), static_cast<std::uint32_t>(number(argv[7])), number(argv[8]) != 0};
    writeFile(argv[3], reference::raw2Tile(readFile(argv[2]), readFile(argv[4]), s));
}

void tile2raw(char** argv) { writeFile(argv[3], reference::tile2Raw(readFile(argv[2]), readFile(argv[4]))); }

void tilemake(char** argv) { writeFile(argv[3], reference::tileMake(readFile(argv[2]))); }

struct Command {
    const char* name;
    int argc;
    void (*run)(char**);
};

constexpr Command commands[] = {
    {"raw2hgt", 10, raw2hgt},
    {"raw2hgt", 14, raw2hgt},
    {"hgt2raw", 8, hgt2raw},
    {"hgt2raw", 12, hgt2raw},
    {"hgtmake", 5, hgtmake},
    {"raw2tile", 9, raw2tile},
    {"tile2raw", 5, tile2raw},
    {"tilemake", 4, tilemake},
};

} // namespace

int main(int argc, char** argv)
{
    for (const Command& c : commands) {
        if (argc == c.argc && std::strcmp(argv[1], c.name) == 0) {
            c.run(argv);
            return 0;
        }
    }
    std::fputs("usage: benchref raw2hgt|hgt2raw|hgtmake|raw2tile|tile2raw|tilemake ARGS (see the source)\n", stderr);
    return 1;
}
