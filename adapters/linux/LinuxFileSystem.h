// Files and folders on Linux, with the Windows attribute bits mapped onto POSIX files:
// directory, hidden for dot names, read-only when the owner cannot write, archive for files,
// reparse point for symbolic links. Listings come in ListingOrder, as the desktop shows folders.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "adapters/linux/RunJournal.h"
#include "platform/Platform.h"

namespace qm::linux_platform {

class LinuxFileSystem : public FileSystem {
 public:
  // `application_folder` is the folder of the running program.
  explicit LinuxFileSystem(std::string application_folder);

  char Separator() const override { return '/'; }
  std::string ApplicationFolder() override { return application_folder_; }
  std::string CreatePrivateFolder(const std::string& prefix) override;
  void RemoveTree(const std::string& path) override;
  // Removes every private folder made here and not removed yet: for a process that has to end
  // in the middle of a run.
  void RemovePrivateFolders();
  // Private folders are written down there while they exist, for a process that is killed.
  void SetJournal(RunJournal* journal) { journal_ = journal; }
  bool HasModifiedTime(const std::string& path) override;
  std::optional<int> Attributes(const std::string& path) override;
  // During an import, a file the last file listing named is answered from that listing; its
  // mode is read only when the read-only bit decides the answer.
  std::optional<bool> AttributesEqual(const std::string& path, int attributes) override;
  bool OpenExisting(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder,
                                     const std::string& pattern) override;
  std::vector<std::string> ListSubfolders(const std::string& folder) override;
  // While an import runs, listings and folder look-ups are kept (below).
  std::unique_ptr<FolderImportScope> BeginFolderImport() override;
  bool IsRootFolder(const std::string& path) override;
  std::optional<FolderIdentity> Identity(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override;
  void SetExecutable(const std::string& path) override;

  // The folder holding the running executable (from /proc/self/exe).
  static std::string ExecutableFolder();
  // Where private folders are made: $TEMP, else $TMPDIR, else /tmp.
  static std::string TempFolder();

 private:
  class KeptImport;
  // Begins or ends keeping listings; calls nest, and the last end forgets everything kept.
  void KeepListings(bool keep);

  std::vector<std::string> private_folders_;
  RunJournal* journal_ = nullptr;

  // What one look-up of a path found: the mode is the target's, or the link's own when the
  // target is missing; device and inode are the target's.
  struct PathStatus {
    bool found = false;
    bool is_link = false;
    bool dangling = false;  // a link whose target is missing
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::chrono::steady_clock::time_point when;
  };
  static PathStatus StatusOf(const std::string& path);
  // The status of `path`; while listings are kept, a folder's from an earlier fresh look-up.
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

  // A kept listing or look-up is used only this long after it was made; a walk that takes
  // longer (a huge tree, a window kept busy) asks again rather than trust an old answer.
  static constexpr std::chrono::milliseconds kKeptLifetime{2000};
  static bool Fresh(std::chrono::steady_clock::time_point when);

  std::string application_folder_;
  // A folder import reads every folder for its subfolders and then for its files, tests each
  // file it listed twice and asks for its attributes, and asks about each folder again at
  // every level above it; while listings are kept, one read of a folder and one look-up of it
  // answer all of that, which keeps a large tree close to the cost of listing it.
  std::mutex mutex_;
  int keep_depth_ = 0;
  std::unordered_map<std::string, Listing> kept_listings_;     // by folder, read for subfolders
  std::string files_folder_;                                   // folder of the last file listing
  std::vector<Entry> files_;                                   // its regular files, in name order
  std::size_t files_cursor_ = 0;                               // where the last question was
  std::unordered_map<std::string, PathStatus> kept_statuses_;  // folders by path, as asked
};

}  // namespace qm::linux_platform
