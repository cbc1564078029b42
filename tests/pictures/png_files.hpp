// PNG files for the picture tests, made and read with libspng itself, and
// a scratch folder in which several programs run one after the other.
#pragma once

#include "blackbox/harness.hpp"
#include "support/scratch_directory.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colourType = 0; // 0 grayscale, 2 RGB, 3 palette
    bool interlaced = false;
    std::string samples; // rows as a PNG stores them (16 bits big-endian)
};

// The PNG file of an image; a palette image gets a full gray palette.
std::string encodePng(const Image& image);
// The image a PNG file holds; fails the test when it cannot be read.
Image decodePng(const std::string& png);

// 16-bit samples from little-endian to big-endian order and back.
std::string swapPairs(std::string bytes);

// A scratch directory in which commands run one after the other.
class Scratch {
public:
    void put(const std::string& name, const std::string& bytes) const;
    std::string get(const std::string& name) const;
    // Runs a shell command line in the directory, its output appended to
    // the file "log"; returns its exit code.
    int shell(const std::string& command) const;
    // The command line that runs a program under test: this build's, or
    // another one's as the black-box harness is pointed at it (Windows
    // programs through wine).
    static std::string program(const std::string& name);
    // The command line that runs this build's own program.
    static std::string nativeProgram(const std::string& name);

private:
    ScratchDirectory dir_{"pictures"};
};

// The path of gdal_translate, or empty when it is not installed.
std::string gdalTranslate();

} // namespace pictures
