// What print runs of this process have changed on the machine and not put back yet: the
// default printer as it was before (as saved by CupsPrinters::SaveDefault) and the runs'
// private folders. It is written down before the change, in a small file per process, so that
// the next start of the program can put back what a killed process left changed.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qm::linux_platform {

class RunJournal {
 public:
  // Journals live in `folder`, one file per process.
  explicit RunJournal(std::string folder);
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // $XDG_CONFIG_HOME/Tarnwick/runs (or under ~/.config).
  static std::string DefaultFolder();

  // The saved default printer waiting to be put back, if any.
  std::optional<std::string> SavedDefault();
  // Each change is on disk when the call returns; a journal that cannot be written is not
  // worth stopping a print run for, so failures are dropped. The file goes once nothing
  // waits any more.
  void SetSavedDefault(std::optional<std::string> saved);
  void AddFolder(const std::string& folder);
  void RemoveFolder(const std::string& folder);

  // What a process of this machine that is no longer alive left in its journal. A journal
  // written on another machine (a configuration folder shared or synced between machines) is
  // that machine's to repair and is left alone. Files in the folder that are not regular
  // files, are links, or are larger than any journal we write are not read.
  struct Abandoned {
    std::string file;
    std::optional<std::string> saved_default;
    std::vector<std::string> folders;
  };
  std::vector<Abandoned> FindAbandoned() const;
  // Removes an abandoned journal once what it names has been put back.
  static void Forget(const Abandoned& abandoned);

 private:
  void WriteLocked();

  std::mutex mutex_;
  std::string folder_;
  std::string path_;
  std::optional<std::string> saved_default_;
  std::vector<std::string> folders_;
};

// What a run's private folder is, so that nothing else is removed on a journal's word,
// whatever the journal names: a folder directly inside `parent` (the temporary folder) named
// `prefix` and the six letters or digits CreatePrivateFolder adds, ours and for us alone, not
// a link, holding only regular files whose names a run writes there (`names` whole, or
// ending in one of `suffixes`, or starting with one of `prefixes`).
struct RunFolderShape {
  std::string parent;
  std::string prefix;
  std::vector<std::string> names;
  std::vector<std::string> suffixes;
  std::vector<std::string> prefixes;
};

// Puts back what killed runs left changed: each abandoned journal's default printer through
// `printers`, its run folders through `files`. Returns the text to tell the user once (empty
// when there was nothing). A journal whose printer could not be put back stays for the next
// start. A folder a journal names that is not of `run_folders`' shape is left as it is, and
// the text says so.
std::string RepairAbandonedRuns(RunJournal& journal, Printers& printers, FileSystem& files,
                                const RunFolderShape& run_folders);

}  // namespace qm::linux_platform
