// Real elevation data made by GDAL itself, run through the commands and the
// settings files of the README's "Real-world elevation data": an SRTM tile
// and a float GeoTIFF DEM into HFDs, and the DEM's HFD back to float
// heights that GDAL turns into a GeoTIFF again. Every value is compared with
// GDAL's own reading of the source by the scaling rule.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace blackbox;
using namespace pictures;

namespace {

// The command line of a GDAL program; gdalinfo lies beside gdal_translate.
std::string gdalTool(const std::string& name, const std::string& arguments)
{
    const std::filesystem::path path = std::filesystem::path(gdalTranslate()).parent_path() / name;
    std::string command = "'";
    command += path.string();
    command += "' ";
    return command + arguments;
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A raw grid of little-endian samples and the ENVI header by which GDAL
// reads it: data type 2 is Int16, 4 is Float32.
void putEnviGrid(const Scratch& s, const std::string& name, std::size_t width, std::size_t height, int dataType,
    const std::string& samples)
{
    s.put(name + ".raw", samples);
    s.put(name + ".hdr", "ENVI\nsamples = " + std::to_string(width) + "\nlines = " + std::to_string(height) +
                             "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = " +
                             std::to_string(dataType) + "\ninterleave = bsq\nbyte order = 0\n");
}

// Every value of a raster as GDAL reads it, widened by GDAL to doubles
// (exact for the 16-bit integers and single-precision numbers here).
std::vector<double> readByGdal(const Scratch& s, const std::string& raster, const std::string& name)
{
    EXPECT_EQ(s.shell(gdalTool("gdal_translate", "-q -of ENVI -ot Float64 " + raster + " " + name + ".raw")), 0)
        << s.get("log");
    const bool bigEndian = s.get(name + ".hdr").find("byte order = 1") != std::string::npos;
    const std::string bytes = s.get(name + ".raw");
    std::vector<double> values(bytes.size() / 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        for (std::size_t b = 0; b < 8; ++b)
            bits |= std::uint64_t{static_cast<unsigned char>(bytes[8 * i + b])} << (8 * (bigEndian ? 7 - b : b));
        values[i] = std::bit_cast<double>(bits);
    }
    return values;
}

// The exact product (sample + offset) * factor rounded once to single
// precision. For the samples, offsets and factors of these tests the sum
// and the product take few enough bits to be exact in double, so the one
// conversion to float is the rule's only rounding.
float scaled(double sample, double offset, float factor)
{
    return static_cast<float>((sample + offset) * static_cast<double>(factor));
}

// The HFD height of a sample with Clamp=1: truncated toward zero, a result
// outside 0..65535 (NaN as 0) set to the nearer end.
struct Height {
    double value;
    bool outside;
};

Height heightOf(double sample, double offset, float factor)
{
    const double r = std::trunc(scaled(sample, offset, factor));
    if (std::isnan(r) || r < 0)
        return {0, true};
    if (r > 65535)
        return {65535, true};
    return {r, false};
}

// Compares the HFD's heights with the rule applied to the source, reports
// the first difference, and returns how many results fell outside.
std::uint64_t expectHeights(
    const std::vector<double>& source, const std::vector<double>& heights, double offset, float factor)
{
    EXPECT_EQ(heights.size(), source.size());
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < source.size() && i < heights.size(); ++i) {
        const Height h = heightOf(source[i], offset, factor);
        outside += h.outside ? 1 : 0;
        if (heights[i] != h.value) {
            ADD_FAILURE() << "cell " << i << ": sample " << source[i] << " gave " << heights[i] << ", not " << h.value;
            break;
        }
    }
    return outside;
}

#define SKIP_WITHOUT_GDAL()                                                                                            \
    if (gdalTranslate().empty())                                                                                       \
    GTEST_SKIP() << "gdal_translate is not installed: the tests against GDAL do not run"

// The settings files as the README gives them.
const std::string srtmIni = R"([TargetDataFormat]
NumBytes=2
ByteOrder=big
SampleType=signed
HeightOffset=100
Clamp=1
ConversionFactor=1

[TargetHeader]
Width=3601
Height=3601
HeightGridSpacingM=30
)";

const std::string demIni = R"([TargetDataFormat]
NumBytes=4
SampleType=float
ByteOrder=little
HeightOffset=12.5
ConversionFactor=10
Clamp=1

[TargetHeader]
Width=2000
Height=1500
HeightGridSpacingM=10
)";

const std::string backIni = R"([SourceDataFormat]
NumBytes=2

[TargetDataFormat]
NumBytes=4
SampleType=float
ByteOrder=little
HeightOffset=-125
ConversionFactor=0.1
)";

} // namespace

// A 3-arc-second tile (1201 x 1201; the README's 3601 x 3601 tile takes the
// same settings file), with heights below zero, two voids and the extremes
// of a signed sample.
TEST(RealData, SrtmTileGoesIntoAnHfdByTheRule)
{
    SKIP_WITHOUT_GDAL();
    constexpr std::size_t n = 1201;
    std::vector<std::int32_t> terrain(n * n);
    for (std::size_t i = 0; i < n * n; ++i)
        terrain[i] = static_cast<std::int32_t>((i / n * 3 + i % n * 2) % 2200) - 60;
    for (const auto& [cell, value] : {std::pair<std::size_t, std::int32_t>{0, -32768}, {n * n / 2, -32768}, {1, -32767},
             {2, 32767}, {3, -100}, {4, -101}})
        terrain[cell] = value;
    std::string samples;
    for (const std::int32_t v : terrain)
        appendLittleEndian(samples, static_cast<std::uint32_t>(v), 2);
    Scratch s;
    putEnviGrid(s, "terrain", n, n, 2, samples);
    ASSERT_EQ(s.shell(gdalTool("gdal_translate", "-q -of SRTMHGT -a_srs EPSG:4326 -a_ullr 5.999583333333 "
                                                 "46.000416666667 7.000416666667 44.999583333333 terrain.raw "
                                                 "N45E006.hgt")),
        0)
        << s.get("log");
    ASSERT_EQ(s.get("N45E006.hgt").size(), 2u * n * n);

    s.put("srtm.ini", srtmIni);
    ASSERT_EQ(s.shell(Scratch::program("Raw2Hgt") +
                      " --ini srtm.ini --set TargetHeader/Width=1201 --set TargetHeader/Height=1201"
                      " --set TargetHeader/HeightGridSpacingM=90 N45E006.hgt N45E006.hfd"),
        0)
        << s.get("log");
    ASSERT_EQ(s.shell(Scratch::program("gridShow") + " N45E006.hfd N45E006.vrt"), 0) << s.get("log");

    EXPECT_EQ(s.get("N45E006.hfd").substr(0, 16), fieldHeader(1201, 1201, 90.0));
    const std::vector<double> source = readByGdal(s, "N45E006.hgt", "source");
    EXPECT_EQ(expectHeights(source, readByGdal(s, "N45E006.vrt", "hfd"), 100, 1.0f), 4u);
    EXPECT_NE(s.get("log").find("1442401 Height entries created\n4 values outside 0 to 65535 were clamped\n"),
        std::string::npos)
        << s.get("log");
}

// A 2000 x 1500 DEM of single-precision heights, from -12.5 to 1843.25 with
// fractions, a hole of -9999 (the GeoTIFF's no-data value) and a NaN: into
// an HFD in tenths of a metre above the lowest height, and back.
TEST(RealData, FloatGeoTiffGoesIntoAnHfdAndBack)
{
    SKIP_WITHOUT_GDAL();
    constexpr std::size_t width = 2000, height = 1500;
    std::vector<float> terrain(width * height);
    for (std::size_t i = 0; i < width * height; ++i)
        terrain[i] = static_cast<float>(-12.5 + static_cast<double>(i * 7919 % 18557) / 10 + 0.03 * (i % 4));
    terrain[0] = -12.5f;
    terrain[1] = 1843.25f;
    for (std::size_t row = 100; row < 103; ++row)
        for (std::size_t column = 200; column < 204; ++column)
            terrain[row * width + column] = -9999.0f;
    terrain[7 * width + 8] = std::numeric_limits<float>::quiet_NaN();
    std::string samples;
    for (const float v : terrain)
        appendLittleEndian(samples, std::bit_cast<std::uint32_t>(v), 4);
    Scratch s;
    putEnviGrid(s, "terrain", width, height, 4, samples);
    ASSERT_EQ(s.shell(gdalTool("gdal_translate", "-q -of GTiff -ot Float32 -a_srs EPSG:32632 -a_ullr 300000 5000000 "
                                                 "320000 4985000 -a_nodata -9999 terrain.raw dem.tif")),
        0)
        << s.get("log");

    // What the README reads from gdalinfo, then its commands.
    ASSERT_EQ(s.shell(gdalTool("gdalinfo", "-mm dem.tif | grep -E 'Size is|Pixel Size|Min/Max|NoData' >info.txt")), 0)
        << s.get("log");
    EXPECT_EQ(s.get("info.txt"), "Size is 2000, 1500\nPixel Size = (10.000000000000000,-10.000000000000000)\n"
                                 "    Computed Min/Max=-12.500,1843.250\n  NoData Value=-9999\n");
    s.put("dem.ini", demIni);
    s.put("back.ini", backIni);
    const std::string commands = gdalTool("gdal_translate", "-q -of ENVI -ot Float32 dem.tif dem.raw") + " && " +
                                 Scratch::program("Raw2Hgt") + " --ini dem.ini dem.raw dem.hfd && " +
                                 Scratch::program("Hgt2Raw") +
                                 " --ini back.ini dem.hfd dem.back.raw && cp dem.hdr dem.back.hdr && " +
                                 gdalTool("gdal_translate", "-q -of GTiff dem.back.raw dem.back.tif") + " && " +
                                 Scratch::program("gridShow") + " dem.hfd dem.vrt";
    ASSERT_EQ(s.shell(commands), 0) << s.get("log");
    EXPECT_NE(s.get("log").find("3000000 Height entries created\n13 values outside 0 to 65535 were clamped\n"),
        std::string::npos)
        << s.get("log");

    EXPECT_EQ(s.get("dem.hfd").substr(0, 16), fieldHeader(2000, 1500, 10.0));
    const std::vector<double> source = readByGdal(s, "dem.tif", "source");
    const std::vector<double> heights = readByGdal(s, "dem.vrt", "hfd");
    EXPECT_EQ(expectHeights(source, heights, 12.5, 10.0f), 13u);

    // The way back: each height by the rule with offset -125 and factor
    // 0.1, a single-precision number GDAL reads as such; within the tenth
    // of a metre the truncation took off the source, no-data cells aside.
    const std::vector<double> back = readByGdal(s, "dem.back.tif", "back");
    ASSERT_EQ(back.size(), heights.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const bool data = source[i] >= -12.5;
        const bool near = source[i] - 0.101 < back[i] && back[i] <= source[i] + 0.001;
        if (back[i] != scaled(heights[i], -125, 0.1f) || (data && !near)) {
            ADD_FAILURE() << "cell " << i << ": source " << source[i] << ", height " << heights[i] << ", back "
                          << back[i];
            break;
        }
    }
    ASSERT_EQ(s.shell(gdalTool("gdalinfo", "dem.back.tif | grep -E '^(Size is|Origin|Pixel Size)' >back.txt")), 0)
        << s.get("log");
    EXPECT_EQ(s.get("back.txt"), "Size is 2000, 1500\nOrigin = (300000.000000000000000,5000000.000000000000000)\n"
                                 "Pixel Size = (10.000000000000000,-10.000000000000000)\n");
}
