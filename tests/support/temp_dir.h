// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helpers: a scratch directory removed at the end, files, and running
// the real program in a directory.
#ifndef MOLVEX_TESTS_SUPPORT_TEMP_DIR_H_
#define MOLVEX_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path()/name
  std::string File(const std::string& name) const;
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// The names in the subdirectory (or the directory itself for ""),
  /// sorted and joined by blanks.
  std::string Names(const std::string& sub) const;

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;   // exit status 0-255, or 128+signal
  std::string out;   // standard output
  std::string err;   // standard error
};

/// Runs `binary` with the arguments (already shell-quoted as needed) in
/// `dir`, with the extra environment assignments prefixed ("A=b C=d"). A
/// run still going after two minutes is killed (status 124).
RunResult RunIn(const std::string& dir, const std::string& binary,
                const std::string& args, const std::string& env = "");

#endif  // MOLVEX_TESTS_SUPPORT_TEMP_DIR_H_
