// The run journal: one small INI file per process, named after the process and the moment it
// started, so a later process with the same number never takes it for its own.
#include "adapters/linux/RunJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "adapters/files/AtomicFile.h"
#include "adapters/linux/IniStore.h"

namespace qm::linux_platform {

namespace {

constexpr const char* kSection = "Run";
constexpr const char* kPidKey = "Pid";
constexpr const char* kStartedKey = "Started";
constexpr const char* kBootKey = "Boot";
constexpr const char* kHostKey = "Host";
constexpr const char* kDefaultKey = "DefaultPrinter";
constexpr const char* kFolderKey = "Folder";
constexpr const char* kFilePrefix = "run-";
constexpr const char* kFileSuffix = ".journal";

constexpr const char* kRepairedText =
    "An earlier print run did not put everything back (Quillmere was ended during it, or the "
    "print server did not answer). The default printer is now as it was before that run, and "
    "the files the run made have been removed.";
constexpr const char* kNotRepairedText =
    "An earlier print run did not put everything back (Quillmere was ended during it, or the "
    "print server did not answer), and the default printer still cannot be put back as it was "
    "before that run: ";
constexpr const char* kTryAgainText = " Quillmere will try again at its next start.";
constexpr const char* kLeftAloneText =
    "A record of an earlier print run named folders that Quillmere does not make for its runs, "
    "so they were left as they are: ";
// A journal is a few lines; anything larger is not one of ours.
constexpr std::size_t kMaxJournalSize = 64 * 1024;
// The letters or digits mkdtemp puts after a private folder's prefix.
constexpr std::size_t kUniqueLength = 6;

// When the process started, in clock ticks since the machine started; empty when it is gone.
std::string StartTimeOf(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The command name in parentheses may hold blanks and parentheses: fields count after it.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 3 (the state) comes first here; the start time is field 22.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) return field;
  }
  return {};
}

std::string BootId() {
  std::ifstream boot("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(boot, id);
  return id;
}

// The machine: its machine id, else its host name. A boot id alone does not tell another
// machine's journal (in a configuration folder synced between machines) from ours.
std::string HostId() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string id;
    if (ReadRegularFile(file, 256, Links::kFollowed, id) != FileRead::kRead) continue;
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
      id.pop_back();
    if (!id.empty()) return id;
  }
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return std::string("host ") + name;
}

// Written whole or not at all, owner-only; the folder is made owner-only when missing.
void WriteWhole(const std::string& folder, const std::string& path, const std::string& text) {
  MakeOwnerFolders(folder);
  try {
    WriteFileAtomically(path, text);
  } catch (const AtomicFileError&) {
    // The journal is a repair aid: without it a killed run is not repaired, and this run goes on.
  }
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsRunFileName(const std::string& name, const RunFolderShape& shape) {
  for (const std::string& whole : shape.names)
    if (name == whole) return true;
  for (const std::string& end : shape.suffixes)
    if (name.size() > end.size() && name.ends_with(end)) return true;
  for (const std::string& start : shape.prefixes)
    if (name.size() > start.size() && name.starts_with(start)) return true;
  return false;
}

// Whether `path` is a run's private folder: the journal only says where to look; the name,
// the folder itself and everything in it must be what a run makes.
bool IsRunFolder(const std::string& path, const RunFolderShape& shape) {
  const std::string parent = shape.parent.ends_with('/') ? shape.parent : shape.parent + "/";
  if (shape.parent.empty() || shape.prefix.empty() || !path.starts_with(parent)) return false;
  const std::string name = path.substr(parent.size());
  if (name.size() != shape.prefix.size() + kUniqueLength || !name.starts_with(shape.prefix))
    return false;
  for (std::size_t at = shape.prefix.size(); at < name.size(); ++at)
    if (!IsAsciiLetterOrDigit(name[at])) return false;

  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool only_ours = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file == "." || file == "..") continue;
    struct stat file_info {};
    if (!IsRunFileName(file, shape) ||
        ::fstatat(::dirfd(dir), entry->d_name, &file_info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(file_info.st_mode)) {
      only_ours = false;
      break;
    }
  }
  ::closedir(dir);
  return only_ours;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

RunJournal::RunJournal(std::string folder) : folder_(std::move(folder)) {
  const long pid = static_cast<long>(::getpid());
  path_ = folder_ + "/" + kFilePrefix + std::to_string(pid) + "-" + StartTimeOf(pid) + kFileSuffix;
}

RunJournal::~RunJournal() = default;

std::string RunJournal::DefaultFolder() {
  return ConfigHome() + "/Tarnwick/runs";
}

std::optional<std::string> RunJournal::SavedDefault() {
  std::lock_guard<std::mutex> lock(mutex_);
  return saved_default_;
}

void RunJournal::SetSavedDefault(std::optional<std::string> saved) {
  std::lock_guard<std::mutex> lock(mutex_);
  saved_default_ = std::move(saved);
  WriteLocked();
}

void RunJournal::AddFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folders_.push_back(folder);
  WriteLocked();
}

void RunJournal::RemoveFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto before = folders_.size();
  std::erase(folders_, folder);
  if (folders_.size() != before) WriteLocked();
}

void RunJournal::WriteLocked() {
  if (!saved_default_ && folders_.empty()) {
    ::unlink(path_.c_str());
    return;
  }
  const long pid = static_cast<long>(::getpid());
  IniStore::Section run{kSection, {}};
  run.values.emplace_back(kPidKey, std::to_string(pid));
  run.values.emplace_back(kStartedKey, StartTimeOf(pid));
  run.values.emplace_back(kBootKey, BootId());
  run.values.emplace_back(kHostKey, HostId());
  if (saved_default_) run.values.emplace_back(kDefaultKey, *saved_default_);
  for (const std::string& folder : folders_)
    run.values.emplace_back(kFolderKey, folder);
  WriteWhole(folder_, path_, IniStore::Serialize({run}));
}

std::vector<RunJournal::Abandoned> RunJournal::FindAbandoned() const {
  std::vector<Abandoned> found;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return found;
  const std::string boot = BootId();
  const std::string host = HostId();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(kFilePrefix) || !name.ends_with(kFileSuffix)) continue;
    const std::string path = folder_ + "/" + name;
    if (path == path_) continue;
    std::string text;
    if (ReadRegularFile(path, kMaxJournalSize, Links::kNotFollowed, text) != FileRead::kRead)
      continue;
    auto document = IniStore::Parse(text);
    if (!document) continue;
    Abandoned abandoned{path, std::nullopt, {}};
    long pid = 0;
    std::string started, journal_boot;
    std::optional<std::string> journal_host;
    for (const auto& section : *document) {
      if (section.name != kSection) continue;
      for (const auto& [key, value] : section.values) {
        if (key == kPidKey) pid = std::atol(value.c_str());
        if (key == kStartedKey) started = value;
        if (key == kBootKey) journal_boot = value;
        if (key == kHostKey) journal_host = value;
        if (key == kDefaultKey) abandoned.saved_default = value;
        if (key == kFolderKey) abandoned.folders.push_back(value);
      }
    }
    // Journals from before the machine was written down were written here.
    if (journal_host && *journal_host != host) continue;
    // Alive: the same process, started at the same moment since the same boot.
    const bool alive =
        pid > 0 && journal_boot == boot && !started.empty() && StartTimeOf(pid) == started;
    if (!alive) found.push_back(std::move(abandoned));
  }
  ::closedir(dir);
  return found;
}

void RunJournal::Forget(const Abandoned& abandoned) {
  ::unlink(abandoned.file.c_str());
}

std::string RepairAbandonedRuns(RunJournal& journal, Printers& printers, FileSystem& files,
                                const RunFolderShape& run_folders) {
  const std::vector<RunJournal::Abandoned> abandoned = journal.FindAbandoned();
  std::string problem;
  std::vector<std::string> left_alone;
  bool repaired = false;
  for (const RunJournal::Abandoned& run : abandoned) {
    for (const std::string& folder : run.folders) {
      if (IsRunFolder(folder, run_folders)) {
        files.RemoveTree(folder);
        repaired = true;
      } else if (Exists(folder)) {
        left_alone.push_back(folder);
      }
    }
    try {
      if (run.saved_default) {
        printers.RestoreDefault(*run.saved_default);
        repaired = true;
      }
      RunJournal::Forget(run);
    } catch (const std::exception& failure) {
      problem = failure.what();
    }
  }
  std::string said;
  if (!problem.empty()) {
    if (!problem.ends_with('.')) problem += '.';
    said = kNotRepairedText + problem + kTryAgainText;
  } else if (repaired) {
    said = kRepairedText;
  }
  if (!left_alone.empty()) {
    said += (said.empty() ? "" : " ") + std::string(kLeftAloneText);
    for (std::size_t i = 0; i < left_alone.size(); ++i)
      said += (i == 0 ? "" : ", ") + left_alone[i];
    said += '.';
  }
  return said;
}

}  // namespace qm::linux_platform
