// Scratch space of a fuzz target: one folder under the temporary folder ($TMPDIR, else /tmp), made on first use
// and removed with everything in it when the process ends, so that neither a run nor a replay leaves anything.
// The ordinary tests that replay saved inputs use it through the same headers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::filesystem::path& ScratchFolder() {
  struct Owner {
    std::filesystem::path path;
    Owner() {
      std::string pattern = (std::filesystem::temp_directory_path() / "zarv-fuzz-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Owner() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  };
  static const Owner owner;
  return owner.path;
}

// Works inside a folder for the time of one input: libFuzzer resolves the corpus and artifact paths of its
// command line against the folder it started in, between inputs.
class InsideFolder {
 public:
  explicit InsideFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InsideFolder() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  InsideFolder(const InsideFolder&) = delete;
  InsideFolder& operator=(const InsideFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace fuzz
