// A temporary file holding given bytes, removed when it goes out of scope.
#pragma once

#include "support/scratch_directory.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

class ScratchFile {
public:
    explicit ScratchFile(std::string_view data)
    {
        std::ofstream(name(), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    explicit ScratchFile(const std::vector<std::uint8_t>& data)
        : ScratchFile(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
    {
    }

    std::string name() const { return (dir_.path() / "file").string(); }

private:
    ScratchDirectory dir_{"unit"};
};
