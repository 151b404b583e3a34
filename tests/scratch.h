// Directories a test program makes for itself under the system's place for
// temporary files, each removed with all it holds when the program ends,
// whether its tests passed or failed.
#pragma once

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace sodrel_test {

class TScratchDirectories {
public:
    TScratchDirectories() = default;
    TScratchDirectories(const TScratchDirectories&) = delete;
    TScratchDirectories& operator=(const TScratchDirectories&) = delete;
    ~TScratchDirectories() {
        for (const std::filesystem::path& dir : dirs_) {
            std::error_code ignored;  // what cannot go now is told by nobody
            std::filesystem::remove_all(dir, ignored);
        }
    }

    // A new, empty directory "STEM-<random>".
    std::filesystem::path Make(const std::string& stem) {
        std::lock_guard lock(m_);
        for (;;) {
            const auto dir = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random_()));
            if (std::filesystem::create_directories(dir)) {
                dirs_.push_back(dir);
                return dir;
            }
        }
    }

private:
    std::mutex m_;
    std::mt19937_64 random_{std::random_device{}()};
    std::vector<std::filesystem::path> dirs_;
};

// A new, empty directory of this run's own, gone when the program ends.
inline std::filesystem::path ScratchDirectory(const std::string& stem) {
    static TScratchDirectories dirs;
    return dirs.Make(stem);
}

}  // namespace sodrel_test
