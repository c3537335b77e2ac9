// Files and folders on Linux, with the Windows attribute bits mapped onto POSIX files:
// directory, hidden for dot names, read-only when the owner cannot write, archive for files,
// reparse point for symbolic links.
#pragma once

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
  std::string application_folder_;
};

// Case-insensitive match of a file name against a pattern of '*' and '?' ("*.*" matches all).
bool MatchesPattern(const std::string& pattern, const std::string& name);

}  // namespace qm::linux_platform
