#pragma once
// A fresh folder under the system's temporary folder, removed with its content.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
// Names of the entries of a folder, sorted.
std::vector<std::string> ListNames(const std::filesystem::path& folder);

}  // namespace test
