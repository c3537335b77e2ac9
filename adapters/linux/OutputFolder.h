// An output folder that quillmere-batch writes into: made and checked before the run, and held
// by one run (or by the shards of one job) at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace qm::linux_platform {

// The lock file a run keeps open in its output folder.
inline constexpr const char* kFolderLockName = ".quillmere-batch.lock";

// Makes `folder` and the folders above it when missing and checks that a file can be made in
// it (by making one and removing it again: permissions alone do not tell, nor do they for root
// or on a read-only mount). Raises a Failure naming the folder and the reason.
void PrepareOutputFolder(const std::string& folder);

// Checks that a file can be written at `path` as the report is (a new file in its folder,
// renamed over it): the folder exists and takes new files, and `path` is not a folder. Makes
// nothing there. Raises a Failure naming the path and the reason.
void CheckWritableFile(const std::string& path);

// A claim on an output folder, kept while the run writes into it.
//
// The claim is a lock on the file kFolderLockName in the folder, opened without following a
// link. The lock belongs to the open file, so it goes with the process however it ends: a
// killed run never leaves the folder held. The file names the process, the host and the job
// that took it, for the message of a run that finds the folder held. The last run to let go
// removes it; one left by a killed run holds nothing and is taken over.
//
// Jobs: a run that is not part of a larger job passes an empty job and holds the folder alone.
// The shards of one job pass the same non-empty job key (the same for every shard, different
// for every job) and share the folder with each other, and with no one else.
class FolderClaim {
 public:
  // The claim, or null when another run holds the folder; then `holder` says which ("process
  // 4242 on node-3"). Raises a Failure when the lock file cannot be opened or locked.
  static std::unique_ptr<FolderClaim> Take(const std::string& folder, const std::string& job,
                                           std::string& holder);
  ~FolderClaim();
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;

 private:
  FolderClaim(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace qm::linux_platform
