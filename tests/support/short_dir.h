// Molvex: netmail tracker and router for FidoNet-technology networks.
// A scratch directory with a short path, so that subjects naming files in
// it fit their 72 characters.
#ifndef MOLVEX_TESTS_SUPPORT_SHORT_DIR_H_
#define MOLVEX_TESTS_SUPPORT_SHORT_DIR_H_

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/host_files.h"

class ShortDir {
 public:
  ShortDir() {
    char name[] = "/tmp/mvXXXXXX";
    if (!mkdtemp(name)) abort();
    path_ = name;
  }
  ~ShortDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ShortDir(const ShortDir&) = delete;
  ShortDir& operator=(const ShortDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  bool Exists(const std::string& name) const {
    return platform::PathExists(File(name).c_str());
  }
  std::string Read(const std::string& name) const {
    std::string s;
    platform::ReadWholeFile(File(name).c_str(), &s);
    return s;
  }
  void Write(const std::string& name, const std::string& content) const {
    platform::WriteFileAtomic(File(name).c_str(), content.data(), content.size());
  }
  /// The names in the directory, sorted.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    platform::ListDirectory(path_.c_str(), &names);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

#endif  // MOLVEX_TESTS_SUPPORT_SHORT_DIR_H_
