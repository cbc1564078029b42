// The picture programs against GDAL itself: the virtual rasters and PNGs
// gridShow writes read back as the field file's values, and the PNGs GDAL
// writes come through Png2Raw as the grid they were made from. Also the
// whole road from a PNG heightmap to an HFD and back to a PNG.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>

using namespace blackbox;
using namespace pictures;

namespace {

constexpr std::int32_t width = 37;
constexpr std::int32_t height = 23;

// Heights over the whole 16-bit range, different in every cell.
std::string heightSamples()
{
    std::string s;
    for (std::uint32_t i = 0; i < width * height; ++i)
        s += le16({(i * 2654435761u) >> 16});
    return s;
}

std::string tileCodes()
{
    std::string s;
    for (std::uint32_t i = 0; i < width * height; ++i)
        s += static_cast<char>((i * 7 + i / width) % 9);
    return s;
}

std::string gdal(const std::string& arguments)
{
    std::string command = "'";
    command += gdalTranslate();
    command += "' -q ";
    return command + arguments;
}

// The samples of an ENVI file GDAL wrote, little-endian.
std::string enviSamples(const Scratch& s, const std::string& name)
{
    const std::string samples = s.get(name + ".raw");
    return s.get(name + ".hdr").find("byte order = 1") == std::string::npos ? samples : swapPairs(samples);
}

// An ENVI header that makes GDAL read a raw grid of 16-bit samples.
std::string enviHeader()
{
    return "ENVI\nsamples = " + std::to_string(width) + "\nlines = " + std::to_string(height) +
           "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 12\ninterleave = bsq\n"
           "byte order = 0\n";
}

#define SKIP_WITHOUT_GDAL()                                                                                            \
    if (gdalTranslate().empty())                                                                                       \
    GTEST_SKIP() << "gdal_translate is not installed: the tests against GDAL do not run"

} // namespace

// Both the virtual raster and the 16-bit PNG read as the HFD's heights.
TEST(Gdal, ReadsTheHeightsOfAnHfdThroughGridShow)
{
    SKIP_WITHOUT_GDAL();
    for (const std::string out : {"f.vrt", "f.png"}) {
        SCOPED_TRACE(out);
        Scratch s;
        s.put("f.hfd", fieldHeader(width, height, 30.0) + heightSamples());
        ASSERT_EQ(s.shell(Scratch::program("gridShow") + " f.hfd " + out), 0) << s.get("log");
        ASSERT_EQ(s.shell(gdal("-of ENVI " + out + " back.raw")), 0) << s.get("log");
        EXPECT_EQ(enviSamples(s, "back"), heightSamples());
    }
}

TEST(Gdal, ReadsTheThreeFieldsOfATfdThroughItsVirtualRaster)
{
    SKIP_WITHOUT_GDAL();
    std::string records, tileNs, rotations, details;
    for (std::int32_t i = 0; i < width * height; ++i) {
        const std::int32_t tileN = i * 97 - 30000, rotation = (i % 4) * 90 - 180, detail = i % 256;
        records += tileRecord(tileN, rotation, detail);
        tileNs += le16({static_cast<std::uint32_t>(tileN) & 0xFFFF});
        rotations += le16({static_cast<std::uint32_t>(rotation) & 0xFFFF});
        details += static_cast<char>(detail);
    }
    Scratch s;
    s.put("f.tfd", fieldHeader(width, height, 2000.0) + records);
    ASSERT_EQ(s.shell(Scratch::program("gridShow") + " f.tfd f.vrt"), 0) << s.get("log");
    for (int band = 1; band <= 3; ++band)
        ASSERT_EQ(s.shell(gdal("-of ENVI -b " + std::to_string(band) + " f.vrt b" + std::to_string(band) + ".raw")), 0)
            << s.get("log");
    EXPECT_EQ(enviSamples(s, "b1"), tileNs);
    EXPECT_EQ(enviSamples(s, "b2"), rotations);
    EXPECT_EQ(s.get("b3.raw"), details);
}

// GDAL joins a .vrt's relative path to the folder of the .vrt as named and
// lets the system follow links in it; the path gridShow writes must lead to
// the field file it read however links lie between the two. Each case runs
// in a directory with real/sub, a link lnk to it, a link dlink to data/, the
// field file data/f.hfd and real/x.hfd, and a decoy x.hfd of other heights
// beside lnk, where a path resolved by its text alone would lead.
TEST(Gdal, VirtualRasterThroughLinkedDirectoriesOpensTheFileItDescribes)
{
    SKIP_WITHOUT_GDAL();
    if (blackbox::windowsBuild())
        GTEST_SKIP() << "symbolic links of this host's file system, which a Windows program does not see as such";
    const struct {
        const char* input;
        const char* raster;
    } cases[] = {
        {"data/f.hfd", "lnk/t.vrt"}, {"$PWD/dlink/f.hfd", "out/t.vrt"}, {"dlink/f.hfd", "lnk/t.vrt"},
        {"lnk/../x.hfd", "t.vrt"}, {"lnk/../x.hfd", "lnk/t.vrt"}, {"$PWD/lnk/../x.hfd", "lnk/../t.vrt"},
        {"data/f.hfd", "vlink.vrt"}, // a link to out/v.vrt, which GDAL follows
    };
    const std::string decoy = fieldHeader(width, height, 30.0) + std::string(std::size_t{2} * width * height, '\x7f');
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.raster);
        Scratch s;
        ASSERT_EQ(s.shell("mkdir -p real/sub data out && ln -s real/sub lnk && ln -s data dlink && "
                          "ln -s out/v.vrt vlink.vrt"),
            0);
        s.put("data/f.hfd", fieldHeader(width, height, 30.0) + heightSamples());
        s.put("real/x.hfd", fieldHeader(width, height, 30.0) + heightSamples());
        s.put("x.hfd", decoy);
        ASSERT_EQ(s.shell(Scratch::program("gridShow") + " " + c.input + " " + c.raster), 0) << s.get("log");
        ASSERT_EQ(s.shell(gdal(std::string("-of ENVI ") + c.raster + " back.raw")), 0) << s.get("log");
        EXPECT_EQ(enviSamples(s, "back"), heightSamples());
    }
}

// Names that XML holds only as character references come back to GDAL as
// they are; names XML cannot hold are refused with the reason.
TEST(Gdal, VirtualRasterNamesTheFileInXml)
{
    SKIP_WITHOUT_GDAL();
    if (blackbox::windowsBuild())
        GTEST_SKIP() << "file names with tabs and line ends, which Windows does not allow";
    for (const std::string name : {"a\tb.hfd", "a\nb.hfd", "a\rb.hfd", "q&<>\"'.hfd", "h\xc3\xb6he.hfd"}) {
        SCOPED_TRACE(name);
        Scratch s;
        s.put(name, fieldHeader(width, height, 30.0) + heightSamples());
        ASSERT_EQ(s.shell(Scratch::program("gridShow") + " \"$(ls *.hfd)\" t.vrt"), 0) << s.get("log");
        ASSERT_EQ(s.shell(gdal("-of ENVI t.vrt back.raw")), 0) << s.get("log");
        EXPECT_EQ(enviSamples(s, "back"), heightSamples());
    }
    const struct {
        std::string name;
        std::string why;
    } refused[] = {
        {"a\x01.hfd", "it holds the byte 0x01, which XML does not allow"},
        {"a\x1f.hfd", "it holds the byte 0x1f, which XML does not allow"},
        {"a\xff.hfd", "it is not UTF-8 text, which XML requires"},
        {"a\xc3.hfd", "it is not UTF-8 text, which XML requires"},
        {"a\xc0\xaf.hfd", "it is not UTF-8 text, which XML requires"},
        {"a\xed\xa0\x80.hfd", "it is not UTF-8 text, which XML requires"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        Scratch s;
        s.put(c.name, fieldHeader(width, height, 30.0) + heightSamples());
        EXPECT_EQ(s.shell(Scratch::program("gridShow") + " \"$(ls *.hfd)\" t.vrt"), 4);
        EXPECT_EQ(s.get("log"),
            "gridShow 1r0, fieldkit\n\nt.vrt: a virtual raster cannot name " + c.name + ": " + c.why + "\n");
        EXPECT_EQ(s.get("t.vrt"), "");
    }
}

TEST(Gdal, ItsPngsComeThroughPng2RawAsTheirGrid)
{
    SKIP_WITHOUT_GDAL();
    Scratch s;
    s.put("heights.raw", heightSamples());
    s.put("heights.hdr", enviHeader());
    ASSERT_EQ(s.shell(gdal("-of PNG heights.raw heights.png")), 0) << s.get("log");
    ASSERT_EQ(s.shell(Scratch::program("Png2Raw") + " heights.png heights.back.raw"), 0) << s.get("log");
    EXPECT_EQ(s.get("heights.back.raw"), heightSamples());

    // An 8-bit palette PNG: a raw grid of tile codes with a colour table.
    s.put("tiles.raw", tileCodes());
    std::string entries;
    for (int i = 0; i < 9; ++i)
        entries += "<Entry c1=\"" + std::to_string(i * 25) + "\" c2=\"100\" c3=\"50\" c4=\"255\"/>";
    std::string vrt = "<VRTDataset rasterXSize=\"37\" rasterYSize=\"23\">";
    vrt += "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">";
    vrt += "<ColorInterp>Palette</ColorInterp><ColorTable>" + entries + "</ColorTable>";
    vrt += "<SourceFilename relativeToVRT=\"1\">tiles.raw</SourceFilename>";
    vrt += "<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>37</LineOffset>";
    vrt += "</VRTRasterBand></VRTDataset>";
    s.put("tiles.vrt", vrt);
    ASSERT_EQ(s.shell(gdal("-of PNG tiles.vrt tiles.png")), 0) << s.get("log");
    EXPECT_EQ(decodePng(s.get("tiles.png")).colourType, 3);
    ASSERT_EQ(s.shell(Scratch::program("Png2Raw") + " tiles.png tiles.back.raw"), 0) << s.get("log");
    EXPECT_EQ(s.get("tiles.back.raw"), tileCodes());
}

// PNG -> Png2Raw (its settings lines are RAW2HGT.INI) -> Raw2Hgt -> gridShow
// -> PNG: the same samples. Needs no GDAL.
TEST(Pictures, HeightmapRoadGivesBackThePng)
{
    const Image first{width, height, 16, 0, false, swapPairs(heightSamples())};
    Scratch s;
    s.put("in.png", encodePng(first));
    const std::string road = Scratch::program("Png2Raw") + " in.png h.raw >RAW2HGT.INI && " +
                             Scratch::program("Raw2Hgt") + " h.raw h.hfd && " + Scratch::program("gridShow") +
                             " h.hfd out.png";
    ASSERT_EQ(s.shell(road), 0) << s.get("log");
    const Image last = decodePng(s.get("out.png"));
    EXPECT_EQ(last.width, first.width);
    EXPECT_EQ(last.height, first.height);
    EXPECT_EQ(last.bitDepth, 16);
    EXPECT_EQ(last.samples, first.samples);
}
