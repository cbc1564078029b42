// benchref: the benchmark's reference conversions. Each one is the plainest
// reading of the rule it stands for: the whole input in memory, one item at a
// time, per-sample scaleSample, linear table scans in table order, the table
// read byte by byte. The benchmark compares every program's output with the
// output of this tool, so no speed-up can change a byte unnoticed.
//
//   benchref raw2hgt IN OUT NUMBYTES FACTOR WIDTH HEIGHT SPACING VFLIP
//   benchref hgt2raw IN OUT INBYTES OUTBYTES FACTOR VFLIP
//   benchref hgtmake IN OUT N D
//   benchref raw2tile IN OUT TABLE WIDTH HEIGHT SPACING VFLIP
//   benchref tile2raw IN OUT TABLE
//   benchref tilemake TABLE OUT
#include "fieldkit/number_text.hpp"
#include "fieldkit/scale.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const char* name)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        std::fprintf(stderr, "benchref: cannot open %s\n", name);
        std::exit(2);
    }
    Bytes data;
    std::uint8_t block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        data.insert(data.end(), block, block + n);
    std::fclose(f);
    return data;
}

void writeFile(const char* name, const Bytes& data)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "benchref: cannot write %s\n", name);
        std::exit(2);
    }
}

void put(Bytes& out, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get(const Bytes& in, std::uint64_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        if (at + i < in.size())
            v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return v;
}

void putHeader(Bytes& out, std::int32_t width, std::int32_t height, double spacing)
{
    put(out, static_cast<std::uint32_t>(width), 4);
    put(out, static_cast<std::uint32_t>(height), 4);
    put(out, std::bit_cast<std::uint64_t>(spacing), 8);
}

// The positions a conversion visits, as byte offsets: every complete item
// from `start` on, or the flipped rows of a width x height grid.
std::vector<std::uint64_t> positions(
    const Bytes& in, std::uint64_t start, int n, bool flip, std::int64_t width, std::int64_t height)
{
    std::vector<std::uint64_t> at;
    if (n == 0)
        return at;
    if (!flip) {
        for (std::uint64_t p = start; p + n <= in.size(); p += n)
            at.push_back(p);
        return at;
    }
    for (std::int64_t r = height - 1; r >= 0; --r)
        for (std::int64_t c = 0; c < width; ++c)
            at.push_back(start + static_cast<std::uint64_t>((r * width + c) * n));
    return at;
}

int arg(char** argv, int i) { return std::atoi(argv[i]); }

void raw2hgt(char** argv)
{
    Bytes in = readFile(argv[2]);
    int n = arg(argv, 4);
    float factor = std::strtof(argv[5], nullptr);
    int width = arg(argv, 6), height = arg(argv, 7);
    Bytes out;
    putHeader(out, width, height, static_cast<double>(static_cast<std::uint32_t>(arg(argv, 8))));
    for (std::uint64_t p : positions(in, 0, n, arg(argv, 9) != 0, width, height))
        put(out, static_cast<std::uint64_t>(fieldkit::scaleSample(get(in, p, n), factor)), 2);
    writeFile(argv[3], out);
}

void hgt2raw(char** argv)
{
    Bytes in = readFile(argv[2]);
    int inBytes = arg(argv, 4), outBytes = arg(argv, 5);
    float factor = std::strtof(argv[6], nullptr);
    auto width = static_cast<std::int32_t>(get(in, 0, 4));
    auto height = static_cast<std::int32_t>(get(in, 4, 4));
    Bytes out;
    for (std::uint64_t p : positions(in, 16, inBytes, arg(argv, 7) != 0, width, height))
        put(out, static_cast<std::uint64_t>(fieldkit::scaleSample(get(in, p, inBytes), factor)), outBytes);
    writeFile(argv[3], out);
}

void hgtmake(char** argv)
{
    Bytes in = readFile(argv[2]);
    auto num = static_cast<std::uint32_t>(arg(argv, 4));
    auto den = static_cast<std::uint32_t>(arg(argv, 5));
    Bytes out;
    putHeader(out, 256, 256, 500.0);
    for (std::uint64_t p : positions(in, 0, 4, false, 0, 0))
        put(out, get(in, p, 4) * num / den, 2);
    writeFile(argv[3], out);
}

// Control-table lines as the programs read them: up to and including a LF,
// at most 255 bytes, the text ending at its first zero byte.
std::vector<std::string> tableLines(const char* name)
{
    Bytes data = readFile(name);
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t c : data) {
        line.push_back(static_cast<char>(c));
        if (c == '\n' || line.size() == 255) {
            lines.push_back(line.c_str());
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line.c_str());
    return lines;
}

// Field i (from 0) of a line, split at commas.
std::string field(const std::string& line, int i)
{
    std::size_t begin = 0;
    for (; i > 0; --i) {
        begin = line.find(',', begin);
        if (begin == std::string::npos)
            return "";
        ++begin;
    }
    return line.substr(begin, line.find(',', begin) - begin);
}

std::int32_t intField(const std::string& line, int i) { return fieldkit::parseDecimalInt(field(line, i).c_str()); }

void raw2tile(char** argv)
{
    Bytes in = readFile(argv[2]);
    struct Type {
        std::int32_t tileN, rotation, detailType, code;
    };
    std::vector<Type> types;
    for (const std::string& line : tableLines(argv[4]))
        if (line[0] != '#')
            types.push_back({intField(line, 0), intField(line, 1), intField(line, 2), intField(line, 5)});
    int width = arg(argv, 5), height = arg(argv, 6);
    Bytes out;
    putHeader(out, width, height, static_cast<double>(static_cast<std::uint32_t>(arg(argv, 7))));
    std::uint8_t cell = 0;
    for (std::uint64_t p : positions(in, 0, 1, arg(argv, 8) != 0, width, height)) {
        if (p < in.size())
            cell = in[p];
        Type t{};
        if (!types.empty()) {
            std::size_t i = 0;
            while (i + 1 < types.size() && types[i].code != cell)
                ++i;
            t = types[i];
        }
        put(out, static_cast<std::uint16_t>(t.tileN), 2);
        put(out, static_cast<std::uint16_t>(t.rotation), 2);
        put(out, static_cast<std::uint8_t>(t.detailType), 1);
        put(out, 0, 7);
    }
    writeFile(argv[3], out);
}

void tile2raw(char** argv)
{
    Bytes in = readFile(argv[2]);
    struct Line {
        std::int32_t tileN, rotation, code;
    };
    std::vector<Line> lines;
    std::vector<std::string> text = tableLines(argv[4]);
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i][0] != '#')
            lines.push_back({intField(text[i], 0), intField(text[i], 1), intField(text[i], 3)});
    Bytes out;
    for (std::uint64_t p = 16; p + 12 <= in.size(); p += 12) {
        auto tileN = static_cast<std::int16_t>(get(in, p, 2));
        auto rotation = static_cast<std::int16_t>(get(in, p + 2, 2));
        std::int32_t code = 0;
        if (!lines.empty()) {
            std::size_t i = 0;
            while (i + 1 < lines.size() && (lines[i].tileN != tileN || lines[i].rotation != rotation))
                ++i;
            code = lines[i].code;
        }
        out.push_back(static_cast<std::uint8_t>(code));
    }
    writeFile(argv[3], out);
}

void tilemake(char** argv)
{
    std::vector<std::string> text = tableLines(argv[2]);
    Bytes out;
    if (!text.empty()) {
        auto third = static_cast<float>(intField(text[0], 2));
        put(out, static_cast<std::uint32_t>(intField(text[0], 0)), 4);
        put(out, static_cast<std::uint32_t>(intField(text[0], 1)), 4);
        put(out, std::bit_cast<std::uint32_t>(third), 4);
        put(out, 0x409F4000, 4);
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i][0] == '#')
            continue;
        put(out, static_cast<std::uint16_t>(intField(text[i], 0)), 2);
        put(out, static_cast<std::uint16_t>(intField(text[i], 1)), 2);
        put(out, 0, 8);
    }
    writeFile(argv[3], out);
}

struct Command {
    const char* name;
    int argc;
    void (*run)(char**);
};

constexpr Command commands[] = {
    {"raw2hgt", 10, raw2hgt},
    {"hgt2raw", 8, hgt2raw},
    {"hgtmake", 6, hgtmake},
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
