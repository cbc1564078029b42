// landscape: writes the example landscape, a fractal terrain of 512 x 512
// heights, and the tile grid classed from it, for examples/run.sh and the
// README's pictures. Integers only, so the bytes are the same on every host.
//
//   landscape HEIGHTS TILES
//
// HEIGHTS gets 2-byte heights in metres (0 to 1800, little-endian), TILES one
// tile code per cell, as tiles.raw: 0 water, 1 to 4 shore facing north,
// east, south or west, 5 grass, 6 forest, 7 rock, 8 snow.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int side = 512;
constexpr int grid = side + 1; // diamond-square works on 2^n + 1 points
constexpr std::int64_t seaLevel = 560;

// xorshift64*: the same sequence everywhere.
struct Random {
    std::uint64_t state;
    // A whole number from -amplitude to amplitude.
    std::int64_t offset(std::int64_t amplitude)
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t r = state * 0x2545F4914F6CDD1DULL;
        return static_cast<std::int64_t>(r >> 11) % (2 * amplitude + 1) - amplitude;
    }
};

// Diamond-square: every point the mean of its neighbours at the current
// step plus a random offset whose amplitude halves a step, which
// gives hills on mountains without noise on the small scale.
std::vector<std::int64_t> fractalHeights()
{
    std::vector<std::int64_t> h(std::size_t{grid} * grid);
    auto at = [&](int x, int y) -> std::int64_t& { return h[static_cast<std::size_t>(y) * grid + x]; };
    Random rng{20261212};
    std::int64_t amplitude = 1 << 20;
    for (int step = side; step > 1; step /= 2, amplitude = amplitude * 9 / 20) {
        const int half = step / 2;
        for (int y = half; y < grid; y += step)
            for (int x = half; x < grid; x += step)
                at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                               at(x + half, y + half)) /
                               4 +
                           rng.offset(amplitude);
        for (int y = 0; y < grid; y += half)
            for (int x = (y / half % 2 == 0) ? half : 0; x < grid; x += step) {
                std::int64_t sum = 0;
                int count = 0;
                for (const auto& [dx, dy] : {std::pair{-half, 0}, {half, 0}, {0, -half}, {0, half}}) {
                    if (x + dx >= 0 && x + dx < grid && y + dy >= 0 && y + dy < grid) {
                        sum += at(x + dx, y + dy);
                        ++count;
                    }
                }
                at(x, y) = sum / count + rng.offset(amplitude);
            }
    }
    // The top-left 512 x 512 points, scaled to 0 to 1800 m.
    std::vector<std::int64_t> heights;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            heights.push_back(at(x, y));
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    const std::int64_t lowest = *low, range = std::max<std::int64_t>(*high - *low, 1);
    // Below the sea level all is water, whose surface is flat.
    for (auto& v : heights)
        v = std::max((v - lowest) * 1800 / range, seaLevel);
    return heights;
}

std::uint8_t tileCode(const std::vector<std::int64_t>& h, int x, int y)
{
    const std::int64_t v = h[static_cast<std::size_t>(y) * side + x];
    if (v == seaLevel)
        return 0;
    auto water = [&](int nx, int ny) {
        return nx >= 0 && nx < side && ny >= 0 && ny < side && h[static_cast<std::size_t>(ny) * side + nx] == seaLevel;
    };
    if (water(x, y - 1))
        return 1;
    if (water(x + 1, y))
        return 2;
    if (water(x, y + 1))
        return 3;
    if (water(x - 1, y))
        return 4;
    return v < 800 ? 5 : v < 1100 ? 6 : v < 1450 ? 7 : 8;
}

bool writeAll(const char* name, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: landscape HEIGHTS TILES\n", stderr);
        return 1;
    }
    const std::vector<std::int64_t> h = fractalHeights();
    std::vector<std::uint8_t> heights, tiles;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto v = static_cast<std::uint16_t>(h[static_cast<std::size_t>(y) * side + x]);
            heights.push_back(static_cast<std::uint8_t>(v & 0xFF));
            heights.push_back(static_cast<std::uint8_t>(v >> 8));
            tiles.push_back(tileCode(h, x, y));
        }
    }
    for (const char* name : {argv[1], argv[2]}) {
        if (!writeAll(name, name == argv[1] ? heights : tiles)) {
            std::fprintf(stderr, "landscape: cannot write %s\n", name);
            return 2;
        }
    }
    return 0;
}
