// Files and folders on Linux, with the Windows attribute bits mapped onto POSIX files:
// directory, hidden for dot names, read-only when the owner cannot write, archive for files,
// reparse point for symbolic links. Listings come in name order, as the desktop shows folders.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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
  std::optional<bool> AttributesEqual(const std::string& path, int attributes) override;
  bool OpenExisting(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) override;
  std::vector<std::string> ListSubfolders(const std::string& folder) override;
  void KeepListings(bool keep) override;
  bool IsRootFolder(const std::string& path) override;
  std::optional<FolderIdentity> Identity(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override;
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
  // The status of `path`, from the last look-up while listings are kept and it is fresh.
  PathStatus KeptStatusOf(const std::string& path);
  static std::optional<int> AttributesFrom(const std::string& path, const PathStatus& status);

  // One entry of a folder as its listing gave it: the kind from the listing's own type field
  // where it has one, and the mode only where the entry had to be looked up anyway.
  enum class Kind { kFolder, kFile, kOther };
  struct Entry {
    std::string name;
    Kind kind = Kind::kOther;
    bool is_link = false;
    bool mode_known = false;
    mode_t mode = 0;
  };
  struct Listing {
    std::vector<Entry> entries;  // in name order
    std::chrono::steady_clock::time_point read;
  };
  static std::vector<Entry> ReadFolder(const std::string& folder);
  // The regular file `path` as the last file listing named it, when that listing is kept.
  const Entry* ListedFile(const std::string& path);

  // A kept listing is used only this long after it was read; a walk that takes longer (a huge
  // tree, a window kept busy) reads the folder again rather than trust an old answer.
  static constexpr std::chrono::milliseconds kListingLifetime{2000};
  // A kept look-up of one path serves only the calls that follow right after it.
  static constexpr std::chrono::milliseconds kStatusLifetime{200};
  static bool Fresh(std::chrono::steady_clock::time_point when, std::chrono::milliseconds lifetime);

  std::string application_folder_;
  // A folder import reads every folder for its subfolders and then for its files, tests each
  // file it listed twice and asks for its attributes; while listings are kept, one read of a
  // folder answers all of it, which keeps a large tree close to the cost of listing it.
  std::mutex mutex_;
  int keep_depth_ = 0;
  std::unordered_map<std::string, Listing> kept_listings_;  // by folder, read for subfolders
  std::string files_folder_;                                 // folder of the last file listing
  std::vector<Entry> files_;                                 // its regular files, in name order
  std::size_t files_cursor_ = 0;                             // where the last question was
  std::string last_status_path_;
  PathStatus last_status_;
  std::chrono::steady_clock::time_point last_status_time_;
};

// Case-insensitive match of a file name against a pattern of '*' and '?' ("*.*" matches all).
bool MatchesPattern(const std::string& pattern, const std::string& name);

}  // namespace qm::linux_platform
