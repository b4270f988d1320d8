/*
 * Gives a test its own folder, which the constructor creates empty and the destructor deletes with
 * its contents, while the helpers write, read and list files inside it by bare name.
 */
#pragma once
// A folder of its own, named after the test and removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veldra {

class TempDir {
 public:
  // Must run inside a test, because the current test's name becomes part of the path.
  TempDir()
      : dir_(std::filesystem::temp_directory_path() /
             ("veldra-" + std::to_string(::getpid()) + "-" + std::to_string(next_number()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Process ids are reused, so a folder left by an earlier run could hold files.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~TempDir() { std::filesystem::remove_all(dir_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Several folders may live at once in one test.
  static int next_number() {
    static std::atomic<int> number{0};
    return number++;
  }

  std::filesystem::path dir_;
};

}  // namespace veldra
