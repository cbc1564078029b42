// A fresh, empty directory for one test or fuzz run: made under the system's
// temporary directory with a name no other process can hold at the same
// time, and removed with everything in it when the object goes out of scope.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirectory {
public:
    // `purpose` starts the directory's name ("fieldkit-<purpose>-XXXXXX").
    explicit ScratchDirectory(const std::string& purpose)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("fieldkit-" + purpose + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
