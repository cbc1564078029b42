// benchdata: writes the deterministic inputs of the benchmark. The same
// arguments give the same bytes on every host.
//
//   benchdata bytes FILE COUNT SEED       COUNT pseudo-random bytes
//   benchdata raw2tile-table FILE         1024 tile types, codes matched late
//   benchdata tile2raw-table FILE         header + 8192 data lines, matches near the end
//   benchdata tilemake-table FILE LINES   header + LINES data lines
//   benchdata terrain-hfd FILE SIDE       an HFD of SIDE x SIDE hilly heights, 10 m apart
//   benchdata float-heights FILE COUNT    COUNT binary32 heights, -400 to 8800 m
//
// The tile tables fit together: Raw2Tile turns code c into the record
// (1000 + c, c % 4), and Tile2Raw maps that record back to c, so a tile grid
// survives the round trip unchanged.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// xorshift64*: fast, and the same sequence everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
};

std::FILE* create(const char* name)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f) {
        std::fprintf(stderr, "benchdata: cannot create %s\n", name);
        std::exit(2);
    }
    return f;
}

void finish(std::FILE* f, const char* name)
{
    if (std::ferror(f) || std::fclose(f) != 0) {
        std::fprintf(stderr, "benchdata: cannot write %s\n", name);
        std::exit(2);
    }
}

void writeBytes(const char* name, std::uint64_t count, std::uint64_t seed)
{
    std::FILE* f = create(name);
    Random rng{seed * 0x9E3779B97F4A7C15ULL + 1};
    std::vector<std::uint8_t> block(1 << 20);
    while (count > 0) {
        std::size_t n = count < block.size() ? static_cast<std::size_t>(count) : block.size();
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint64_t r = rng.next();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k)
                block[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
        std::fwrite(block.data(), 1, n, f);
        count -= n;
    }
    finish(f, name);
}

constexpr int tileTypes = 1024;
constexpr int tile2RawLines = 8192;

// Lines 0 to 766 carry codes no cell holds; lines 767 to 1022 carry the codes
// 255 down to 0; the last line is the fall-back. Every cell therefore scans
// past at least 767 tile types in a linear lookup.
void writeRaw2TileTable(const char* name)
{
    std::FILE* f = create(name);
    std::fputs("# tileN,rotation,detailType,unused,texture,code,unused\n", f);
    const int firstMatch = tileTypes - 1 - 256;
    for (int i = 0; i < tileTypes; ++i) {
        int code = i < firstMatch ? 300 + i : i == tileTypes - 1 ? 0 : 255 - (i - firstMatch);
        int tileN = i < firstMatch ? 5000 + i : 1000 + code;
        std::fprintf(f, "%d,%d,%d,x,tile%d.tga,%d,0\n", tileN, code % 4, i % 7, i, code);
    }
    finish(f, name);
}

// Lines 0 to 7935 carry pairs no record holds; the last 256 lines map each
// record Raw2Tile writes back to its code (the very last, code 0, is the
// fall-back).
void writeTile2RawTable(const char* name)
{
    std::FILE* f = create(name);
    std::fputs("4096,4096,2000\n", f);
    const int firstMatch = tile2RawLines - 256;
    for (int i = 0; i < tile2RawLines; ++i) {
        if (i % 1000 == 0)
            std::fputs("# comment line\n", f);
        if (i < firstMatch) {
            std::fprintf(f, "%d,%d,x,%d\n", 20000 + i, i % 4, i % 256);
        } else {
            int code = 255 - (i - firstMatch);
            std::fprintf(f, "%d,%d,x,%d\n", 1000 + code, code % 4, code);
        }
    }
    finish(f, name);
}

void writeTileMakeTable(const char* name, long lines)
{
    std::FILE* f = create(name);
    Random rng{12345};
    std::fputs("1024,1024,2000\n", f);
    for (long i = 0; i < lines; ++i) {
        std::uint64_t r = rng.next();
        std::fprintf(f, "%d,%d\n", static_cast<int>(r % 40000) - 5000, static_cast<int>((r >> 32) % 4) * 90);
    }
    finish(f, name);
}

// |v mod period - period / 2| scaled to 0..amplitude: a ridge every period.
std::uint32_t ridge(std::uint64_t v, std::uint32_t period, std::uint32_t amplitude)
{
    const auto at = static_cast<std::int64_t>(v % period) * 2 - period;
    return static_cast<std::uint32_t>((at < 0 ? -at : at) * amplitude / period);
}

// Ridges in three directions and a little noise, in integers only, so the
// heights are the same on every host: like terrain, neighbouring heights
// are close, which is what a PNG's filters and zlib see in real heightmaps.
void writeTerrainHfd(const char* name, std::uint32_t side)
{
    std::FILE* f = create(name);
    std::uint8_t header[16] = {};
    const auto spacing = std::bit_cast<std::uint64_t>(10.0);
    for (int i = 0; i < 4; ++i) {
        header[i] = header[4 + i] = static_cast<std::uint8_t>(side >> (8 * i));
        header[8 + i] = static_cast<std::uint8_t>(spacing >> (8 * i));
        header[12 + i] = static_cast<std::uint8_t>(spacing >> (32 + 8 * i));
    }
    std::fwrite(header, 1, sizeof header, f);
    Random rng{777};
    std::vector<std::uint8_t> row(std::size_t{side} * 2);
    for (std::uint64_t y = 0; y < side; ++y) {
        for (std::uint64_t x = 0; x < side; ++x) {
            const std::uint32_t h = 8000 + ridge(3 * x + 2 * y, 6000, 30000) +
                                    ridge(x + 4 * std::uint64_t{side} - y * 2, 1700, 12000) +
                                    ridge(x / 2 + y, 450, 3000) + static_cast<std::uint32_t>(rng.next() % 8);
            row[2 * x] = static_cast<std::uint8_t>(h);
            row[2 * x + 1] = static_cast<std::uint8_t>(h >> 8);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    finish(f, name);
}

// Pseudo-random heights in metres as a float grid holds them: multiples of
// 2^-10 from -400 to 8800, each exact in single precision, written
// little-endian.
void writeFloatHeights(const char* name, std::uint64_t count)
{
    std::FILE* f = create(name);
    Random rng{2003};
    std::vector<std::uint8_t> block(1 << 20);
    while (count > 0) {
        const std::size_t n = count < block.size() / 4 ? static_cast<std::size_t>(count) : block.size() / 4;
        for (std::size_t i = 0; i < n; ++i) {
            const auto steps = static_cast<std::int32_t>(rng.next() % (std::uint64_t{9200} * 1024)) - 400 * 1024;
            const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(steps) * 0x1p-10f);
            for (int k = 0; k < 4; ++k)
                block[4 * i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
        std::fwrite(block.data(), 4, n, f);
        count -= n;
    }
    finish(f, name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "bytes") == 0) {
        writeBytes(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    } else if (argc == 3 && std::strcmp(argv[1], "raw2tile-table") == 0) {
        writeRaw2TileTable(argv[2]);
    } else if (argc == 3 && std::strcmp(argv[1], "tile2raw-table") == 0) {
        writeTile2RawTable(argv[2]);
    } else if (argc == 4 && std::strcmp(argv[1], "tilemake-table") == 0) {
        writeTileMakeTable(argv[2], std::strtol(argv[3], nullptr, 10));
    } else if (argc == 4 && std::strcmp(argv[1], "terrain-hfd") == 0) {
        writeTerrainHfd(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    } else if (argc == 4 && std::strcmp(argv[1], "float-heights") == 0) {
        writeFloatHeights(argv[2], std::strtoull(argv[3], nullptr, 10));
    } else {
        std::fputs("usage: benchdata bytes FILE COUNT SEED | raw2tile-table FILE | tile2raw-table FILE | "
                   "tilemake-table FILE LINES | terrain-hfd FILE SIDE | float-heights FILE COUNT\n",
            stderr);
        return 1;
    }
    return 0;
}
