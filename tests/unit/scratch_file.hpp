// A temporary file holding given bytes, removed when it goes out of scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class ScratchFile {
public:
    explicit ScratchFile(std::string_view data)
        : path_(std::filesystem::temp_directory_path() /
                ("fieldkit-unit-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter_++)))
    {
        std::ofstream(path_, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    explicit ScratchFile(const std::vector<std::uint8_t>& data)
        : ScratchFile(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
    {
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { std::filesystem::remove(path_); }

    std::string name() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};
