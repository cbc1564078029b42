// The picture programs keep a user's files as the converters do: an output
// that is also the input is refused before anything is touched, and a run
// that fails leaves the old output as it was and no temporary file.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>

using namespace blackbox;
using namespace pictures;

namespace {

// The two lines each program writes to standard error ahead of any message; every expected error
// below begins with them.
const std::string gridShowBanner = "gridShow 1r0, fieldkit\n\n";
const std::string png2RawBanner = "Png2Raw 1r0, fieldkit\n\n";

// A 2 x 1 field of heights 7 and 9 after its header, and an 8-bit gray PNG of width 2 and height 1
// holding the same two samples.
const std::string hfd = fieldHeader(2, 1, 1.0) + le16({7, 9});
const std::string grayPng = encodePng({2, 1, 8, 0, false, hex("07 09")});

} // namespace

TEST(PictureFiles, AnOutputThatIsTheInputIsRefusedAndNothingIsTouched)
{
    // The output reaches the input's file four ways: the same name, the name with ./ before it, a
    // hard link and a symbolic link, the last two made by the .before command ahead of the run.
    // Each is refused with exit 2, and the hard-link case expects out.raw, which is in.png, to
    // still hold grayPng.
    const Case cases[] = {
        {"Png2Raw, same name", "Png2Raw", {"in.png", "in.png"}, {{"in.png", grayPng}}, "",
            png2RawBanner + "Cannot open in.png: same file as in.png\n", 2, {}},
        {"Png2Raw, hard link", "Png2Raw", {"in.png", "out.raw"}, {{"in.png", grayPng}}, "",
            png2RawBanner + "Cannot open out.raw: same file as in.png\n", 2, {{"out.raw", grayPng}},
            {.before = "ln in.png out.raw"}},
        {"gridShow, same name", "gridShow", {"--hfd", "f.png", "./f.png"}, {{"f.png", hfd}}, "",
            gridShowBanner + "Cannot open ./f.png: same file as f.png\n", 2, {}},
        {"gridShow, a virtual raster linked to the input", "gridShow", {"f.hfd", "o.vrt"}, {{"f.hfd", hfd}}, "",
            gridShowBanner + "Cannot open o.vrt: same file as f.hfd\n", 2, {{"o.vrt", hfd}},
            {.before = "ln -s f.hfd o.vrt"}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(PictureFiles, AFailedRunLeavesTheOldOutputAndNoTemporaryFile)
{
    const std::string old = "old output";
    // Each run fails at a different step: a colour pixel met while converting, data cut 20 bytes
    // short, a grid of zero width, and a missing input. The first three exit 4, the missing input
    // 2 like the refusals above.
    const Case cases[] = {
        {"Png2Raw, a colour pixel", "Png2Raw", {"in.png", "out.raw"},
            {{"in.png", encodePng({2, 1, 8, 2, false, hex("07 07 07 01 02 03")})}, {"out.raw", old}}, "",
            png2RawBanner + "Cannot convert in.png: pixel (1, 0) is not gray: red, green, blue are 1, 2, 3\n", 4, {}},
        {"Png2Raw, cut short", "Png2Raw", {"in.png", "out.raw"},
            {{"in.png", grayPng.substr(0, grayPng.size() - 20)}, {"out.raw", old}}, "",
            png2RawBanner + "Cannot read in.png as a PNG: the file ends early\n", 4, {}},
        {"gridShow, no cells", "gridShow", {"--hfd", "f", "o.png"}, {{"f", fieldHeader(0, 5, 1.0)}, {"o.png", old}}, "",
            gridShowBanner + "f: a grid of 0 x 5 cells has nothing to show\n", 4, {}},
        {"gridShow, missing input", "gridShow", {"none.hfd", "o.vrt"}, {{"o.vrt", old}}, "",
            gridShowBanner + "Cannot open none.hfd\n  No such file or directory\n", 2, {}},
    };
    for (const auto& c : cases)
        check(c);
}
