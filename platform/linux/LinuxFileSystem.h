// Files and folders on Linux, with the Windows attribute bits mapped onto POSIX files:
// directory, hidden for dot names, read-only when the owner cannot write, archive for files,
// reparse point for symbolic links. Listings come in name order, as the desktop shows folders.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/Platform.h"

namespace qm::linux_platform {

class LinuxFileSystem : public FileSystem {
 public:
  // `application_folder` is the folder of the running program.
  explicit LinuxFileSystem(std::string application_folder);

  char Separator() const override { return '/'; }
  std::string ApplicationFolder() override { return application_folder_; }
  std::string TempFolder() override;
  std::string CreatePrivateFolder(const std::string& prefix) override;
  void RemoveTree(const std::string& path) override;
  bool HasModifiedTime(const std::string& path) override;
  std::optional<int> Attributes(const std::string& path) override;
  bool OpenExisting(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) override;
  std::vector<std::string> ListSubfolders(const std::string& folder) override;
  bool IsRootFolder(const std::string& path) override;
  std::optional<FolderIdentity> Identity(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override;
  void SetExecutable(const std::string& path) override;
  void CreateFolders(const std::string& path) override;

  // The folder holding the running executable (from /proc/self/exe).
  static std::string ExecutableFolder();

 private:
  struct PathStatus {
    bool found = false;
    bool is_link = false;
    bool dangling = false;  // a link whose target is missing
    struct stat link_info {};
    struct stat info {};
  };
  static PathStatus StatusOf(const std::string& path);
  // Answers kept from one look-up serve only the calls that follow right after it.
  static constexpr std::chrono::milliseconds kAnswerLifetime{200};
  static bool Fresh(std::chrono::steady_clock::time_point when);

  std::string application_folder_;
  // A folder import tests every file it has just listed, then tests it again and reads its
  // attributes just before adding it. The first test is answered from the listing (once per
  // name) and the attributes from the second test's own look-up, which keeps a tree of tens of
  // thousands of files to about one look-up per file.
  std::mutex mutex_;
  std::string listed_folder_;
  std::unordered_set<std::string> listed_files_;
  std::chrono::steady_clock::time_point listed_time_;
  std::string last_status_path_;
  PathStatus last_status_;
  std::chrono::steady_clock::time_point last_status_time_;
};

// Case-insensitive match of a file name against a pattern of '*' and '?' ("*.*" matches all).
bool MatchesPattern(const std::string& pattern, const std::string& name);

}  // namespace qm::linux_platform
