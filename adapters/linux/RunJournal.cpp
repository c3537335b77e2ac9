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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written whole or not at all, owner-only; the folder is made owner-only when missing.
void WriteWhole(const std::string& folder, const std::string& path, const std::string& text) {
  for (auto at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  try {
    WriteFileAtomically(path, text);
  } catch (const AtomicFileError&) {
    // The journal is a repair aid: without it a killed run is not repaired, and this run goes on.
  }
}

// Only what CreatePrivateFolder makes is ever removed on a journal's word: a folder of ours,
// for us alone, not a link.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 077) == 0;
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
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(kFilePrefix) || !name.ends_with(kFileSuffix)) continue;
    const std::string path = folder_ + "/" + name;
    if (path == path_) continue;
    auto document = IniStore::Parse(ReadFile(path));
    if (!document) continue;
    Abandoned abandoned{path, std::nullopt, {}};
    long pid = 0;
    std::string started, journal_boot;
    for (const auto& section : *document) {
      if (section.name != kSection) continue;
      for (const auto& [key, value] : section.values) {
        if (key == kPidKey) pid = std::atol(value.c_str());
        if (key == kStartedKey) started = value;
        if (key == kBootKey) journal_boot = value;
        if (key == kDefaultKey) abandoned.saved_default = value;
        if (key == kFolderKey) abandoned.folders.push_back(value);
      }
    }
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

std::string RepairAbandonedRuns(RunJournal& journal, Printers& printers, FileSystem& files) {
  const std::vector<RunJournal::Abandoned> abandoned = journal.FindAbandoned();
  if (abandoned.empty()) return {};
  std::string problem;
  for (const RunJournal::Abandoned& run : abandoned) {
    for (const std::string& folder : run.folders) {
      if (IsPrivateFolder(folder)) files.RemoveTree(folder);
    }
    try {
      if (run.saved_default) printers.RestoreDefault(*run.saved_default);
      RunJournal::Forget(run);
    } catch (const std::exception& failure) {
      problem = failure.what();
    }
  }
  if (!problem.empty()) {
    if (!problem.ends_with('.')) problem += '.';
    return kNotRepairedText + problem + kTryAgainText;
  }
  return kRepairedText;
}

}  // namespace qm::linux_platform
