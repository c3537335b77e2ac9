// Behaviour of the test doubles.
#include "testing/FakePlatform.h"

#include "platform/ListingOrder.h"
#include "text/AsciiCase.h"
#include "text/FilePattern.h"

#include <algorithm>
#include <cctype>

namespace qm::fake {

namespace {

// Builds the map key "app/section/key" with only the key lower-cased, so "Width" and "WIDTH" reach
// the same value while sections differing in case stay apart; an empty application or section
// throws InvalidCallFailure.
std::string SettingKey(const std::string& app, const std::string& section, const std::string& key) {
  // Application and section name the store's file on Linux: plain names, taken as given.
  if (app.empty() || section.empty()) throw InvalidCallFailure();
  return app + "/" + section + "/" + LowerAscii(key);
}

// True for a last path component that starts with a dot, other than "." and ".."; "/home/.cache"
// is hidden, while "/home/a/.." is not.
bool IsHiddenName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// A folder import on the fake: counted while it lasts.
class CountedImport : public FolderImportScope {
 public:
  // Raises the referenced counter on creation and lowers it on destruction, so the counter equals
  // the number of scopes alive; copying is deleted so one scope cannot be counted twice.
  explicit CountedImport(int& count) : count_(count) { ++count_; }
  ~CountedImport() override { --count_; }
  CountedImport(const CountedImport&) = delete;
  CountedImport& operator=(const CountedImport&) = delete;

 private:
  // Refers to the file system's folder_imports, which must outlive the scope.
  int& count_;
};

// The parent of "/a/b" is "/a"; a path with no slash, or whose only slash comes first, such as
// "/a", gets "/".
std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Records the message and returns the answers from message_answers in order; once they run out, a
// Yes/No style (after masking with kButtonsMask) gets No and every other style gets OK.
int FakeUserInterface::MessageBox(const std::string& text, const std::string& caption, int style) {
  messages.push_back({text, caption, style});
  log_.push_back("message: " + text);
  if (!message_answers.empty()) {
    int answer = message_answers.front();
    message_answers.pop_front();
    return answer;
  }
  return (style & mb::kButtonsMask) == mb::kYesNo ? mb::kNo : mb::kOk;
}

std::string FakeUserInterface::InputBox(const std::string& prompt, const std::string&,
                                        const std::string& default_text) {
  prompts.push_back(prompt);
  log_.push_back("prompt: " + prompt);
  // With no scripted answer, the prompt returns the default text unchanged.
  if (input_answers.empty()) return default_text;
  std::string answer = input_answers.front();
  input_answers.pop_front();
  return answer;
}

std::string FakeUserInterface::ShowOpen(const OpenFileDialogSettings& settings, WindowHandle) {
  open_dialogs.push_back(settings);
  log_.push_back("open dialog");
  // The reply comes from on_show_open, or is empty text when no callback is set; a reply longer
  // than settings.max_file_size throws BufferTooSmallFailure.
  std::string result = on_show_open ? on_show_open(settings) : std::string();
  if (result.size() > settings.max_file_size) {
    throw BufferTooSmallFailure();
  }
  return result;
}

std::string FakeUserInterface::BrowseForFolder(WindowHandle, const std::string& title,
                                               const std::string&) {
  folder_titles.push_back(title);
  log_.push_back("browse: " + title);
  // An empty answer list returns empty text.
  if (folder_answers.empty()) return {};
  std::string answer = folder_answers.front();
  folder_answers.pop_front();
  return answer;
}

void FakeUserInterface::DoEvents() {
  ++do_events_count;
  // on_do_events runs after the count is raised, so a callback that reads do_events_count sees the
  // current call already counted.
  if (on_do_events) on_do_events();
}

void FakeUserInterface::LoadPicture(const std::string& path) {
  loaded_pictures.push_back(path);
  log_.push_back("picture: " + path);
  // The path is recorded before the check, so an unreadable picture still appears in
  // loaded_pictures and the log before InvalidPictureFailure is thrown.
  for (const std::string& unreadable : unreadable_pictures) {
    if (unreadable == path) throw InvalidPictureFailure();
  }
}

void FakeClock::Sleep(int milliseconds) {
  sleeps.push_back(milliseconds);
  log_.push_back("sleep " + std::to_string(milliseconds));
  // Advances the clock by the wait and wraps at midnight: 86399.5 plus a 1000 ms sleep gives
  // 86400.5, which is stored as 0.5.
  seconds += milliseconds / 1000.0;
  if (seconds >= 86400.0) seconds -= 86400.0;
}

void FakeClock::SleepProcessingEvents(int milliseconds,
                                      const std::function<void()>& pending_events) {
  // Goes through Sleep, so the wait is logged and recorded exactly as a plain sleep before the
  // pending events run.
  Sleep(milliseconds);
  if (pending_events) pending_events();
}

double FakeClock::Rnd() {
  // Scripted values are handed out first to last; after that, every call returns 0.5.
  if (random_values.empty()) return 0.5;
  double value = random_values.front();
  random_values.pop_front();
  return value;
}

std::optional<std::string> FakeSettings::GetSetting(const std::string& app,
                                                    const std::string& section,
                                                    const std::string& key) {
  auto it = values.find(SettingKey(app, section, key));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

void FakeSettings::SaveSetting(const std::string& app, const std::string& section,
                               const std::string& key, const std::string& value) {
  // An empty key is rejected before the refusal check; a refused write throws with
  // err::kPermissionDenied and the scripted description, stores nothing and adds nothing to
  // writes.
  if (key.empty()) throw InvalidCallFailure();
  if (refuse_writes) {
    ++refused_writes;
    log_.push_back("setting refused " + key + "=" + value);
    throw Failure(err::kPermissionDenied, *refuse_writes);
  }
  // values holds the normalised key, while writes and the log keep the key as the caller spelt it.
  values[SettingKey(app, section, key)] = value;
  writes.emplace_back(key, value);
  log_.push_back("setting " + key + "=" + value);
}

std::vector<SetAsideStore> FakeSettings::TakeSetAside() {
  // Swapping hands over the set-aside stores and leaves set_aside empty, so a second call returns
  // nothing until a test adds more.
  std::vector<SetAsideStore> taken;
  taken.swap(set_aside);
  return taken;
}

void FakeSettings::Set(const std::string& key, const std::string& value) {
  // Uses the same key rule as GetSetting, under the fixed application "Tarnwick" and section
  // "Quillmere".
  values[SettingKey("Tarnwick", "Quillmere", key)] = value;
}

std::optional<std::string> FakeSettings::Get(const std::string& key) const {
  auto it = values.find(SettingKey("Tarnwick", "Quillmere", key));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool FakeRegistry::SetCurrentUserValue(const std::string& key, const std::string& name,
                                       const std::string& value) {
  // The write is logged before the refusal check, so a refused write still shows in the log but
  // leaves current_user unchanged and returns false.
  log_.push_back("registry " + key + "\\" + name + "=" + value);
  if (refuse_writes) return false;
  current_user[key + "\\" + name] = value;
  return true;
}

std::optional<std::string> FakeRegistry::GetClassesRootDefault(const std::string& key) {
  // Compares key names ignoring ASCII case and returns the first match in map order.
  for (const auto& [name, value] : classes_root) {
    if (EqualsIgnoreCase(name, key)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> FakePrinters::InstalledPrinters() {
  return printers;
}

std::string FakePrinters::DefaultPrinterName() {
  log_.push_back("get default printer");
  if (fail_default) throw Failure(err::kPrinterError, "Printer error");
  return default_printer;
}

void FakePrinters::SetDefaultPrinter(const std::string& name) {
  set_calls.push_back(name);
  log_.push_back("set default printer " + name);
  // A name must be installed and not listed in refused; otherwise InvalidPrinterNameFailure is
  // thrown and the default stays as it was.
  bool installed = std::find(printers.begin(), printers.end(), name) != printers.end();
  bool refuse = std::find(refused.begin(), refused.end(), name) != refused.end();
  if (!installed || refuse) {
    throw InvalidPrinterNameFailure();
  }
  default_printer = name;
}

std::string FakePrinters::SaveDefault() {
  log_.push_back("save default printer");
  // Under fail_default this throws a Failure; otherwise the saved state is just the current
  // default's name.
  if (fail_default) throw Failure(482, "Printer error");
  return default_printer;
}

void FakePrinters::RestoreDefault(const std::string& saved) {
  log_.push_back("restore default printer " + saved);
  // Only names in refused fail here; any other name becomes the default.
  if (std::find(refused.begin(), refused.end(), saved) != refused.end()) {
    throw Failure(-2147352567, "The printer name is invalid.");
  }
  default_printer = saved;
}

long FakeProcesses::Start(const std::string& command_line, int window_style) {
  started.push_back({command_line, window_style});
  log_.push_back("start " + command_line);
  // on_start decides how many ExitCode polls the process stays running; with no callback, the
  // process has ended by the first poll. Process ids count up from 100.
  int polls = on_start ? on_start(command_line) : 0;
  long pid = next_pid_++;
  polls_left_[pid] = polls;
  return pid;
}

std::optional<long> FakeProcesses::ExitCode(long process_id) {
  auto it = polls_left_.find(process_id);
  if (it == polls_left_.end()) return std::nullopt;
  // If on_start returned 2, the first two polls give kStillActive and every later poll gives the
  // current exit_code; an id that was never started, or was closed, gives no value.
  if (it->second > 0) {
    --it->second;
    return kStillActive;
  }
  return exit_code;
}

void FakeProcesses::Close(long process_id) {
  // After Close the id is unknown, so ExitCode returns no value for it.
  polls_left_.erase(process_id);
}

std::vector<std::uint8_t> FakeProcesses::LoadResource(const std::string& type, int id) {
  // Resources are looked up by exact type and id; a miss throws ResourceNotFoundFailure carrying
  // the id.
  auto it = resources.find({type, id});
  if (it == resources.end()) throw ResourceNotFoundFailure(id);
  return it->second;
}

void FakeShell::Open(const std::string& target) {
  opened.push_back(target);
  log_.push_back("shell open " + target);
}

void FakeShell::ChangeNotify() {
  log_.push_back("change notify");
}

std::string FakeShell::DesktopFolder() {
  // fail_desktop makes the call throw InvalidCallFailure instead of returning desktop.
  if (fail_desktop) throw InvalidCallFailure();
  return desktop;
}

std::shared_ptr<MailApplication> FakeAutomation::CreateOutlookApplication() {
  log_.push_back("create Outlook.Application");
  // Without a factory the creation throws err::kCannotCreateObject; with one, each call returns
  // whatever the factory builds.
  if (!factory) throw Failure(err::kCannotCreateObject, "ActiveX component can't create object");
  return factory();
}

void FakeSkinEngine::LoadSkin(const std::string& path, const std::string& ini) {
  calls.push_back("load " + path + "|" + ini);
  log_.push_back("skin load " + path);
  // The load is recorded in calls and the log before fail_load makes it throw.
  if (fail_load) throw Failure(err::kAutomationError, "Unable to load the skin");
}

void FakeSkinEngine::SetApplyOptions(long value) {
  options = value;
  calls.push_back("options " + std::to_string(value));
}

void FakeSkinEngine::SetSwitch(int dispatch_id, bool on) {
  calls.push_back("switch " + std::to_string(dispatch_id) + (on ? " on" : " off"));
}

void FakeSkinEngine::ApplyWindow(WindowHandle window) {
  calls.push_back("apply " + std::to_string(window));
}

// Collapses separator runs and drops one trailing separator except on the root: "//a//b/" becomes
// "/a/b", "/" stays "/", and empty text stays empty.
std::string FakeFileSystem::Normal(const std::string& path) {
  // Runs of separators name the same place, as on a real file system ("//a" is "/a").
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string FakeFileSystem::CreatePrivateFolder(const std::string& prefix) {
  // Private folders are numbered per file system from 1: with prefix "qm", the first is "/tmp/qm1"
  // and the next "/tmp/qm2".
  std::string path = temp_folder + "/" + prefix + std::to_string(next_private_++);
  AddFolder(path);
  log_.push_back("private folder " + path);
  return path;
}

void FakeFileSystem::RemoveTree(const std::string& path) {
  std::string root = Normal(path);
  log_.push_back("remove tree " + root);
  for (auto it = nodes.begin(); it != nodes.end();) {
    // Removes the path itself and everything under it; the appended "/" keeps "/ab" when "/a" is
    // removed.
    if (it->first == root || it->first.rfind(root + "/", 0) == 0) {
      it = nodes.erase(it);
    } else {
      ++it;
    }
  }
}

bool FakeFileSystem::HasModifiedTime(const std::string& path) {
  // An empty path never counts as present, whatever nodes holds.
  return !path.empty() && nodes.count(Normal(path)) > 0;
}

std::optional<int> FakeFileSystem::Attributes(const std::string& path) {
  auto it = nodes.find(Normal(path));
  if (path.empty() || it == nodes.end()) return std::nullopt;
  return it->second.attributes;
}

bool FakeFileSystem::OpenExisting(const std::string& path) {
  auto it = nodes.find(Normal(path));
  // Only an existing file opens; a folder or a missing path gives false.
  return it != nodes.end() && !it->second.folder;
}

std::vector<std::string> FakeFileSystem::Names(const std::string& folder, bool folders) {
  std::string dir = Normal(folder);
  auto it = nodes.find(dir);
  // A missing path or a file fails as path not found, and a folder scripted with refuse_listing
  // fails as permission denied.
  if (it == nodes.end() || !it->second.folder) throw Failure(err::kPathNotFound, "Path not found");
  if (it->second.refuse_listing) throw Failure(err::kPermissionDenied, "Permission denied");
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes) {
    // Keeps only direct children of the requested kind; for dir "/tmp", the entry "/tmp/x" yields
    // "x" and "/tmp/x/y" is skipped.
    if (node.folder != folders || path == dir || Parent(path) != dir) continue;
    // Children of the root drop only the leading "/", while children of other folders drop the
    // folder's length plus one.
    names.push_back(path.substr(dir == "/" ? 1 : dir.size() + 1));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return ListingOrder(a, b); });
  return names;
}

std::vector<std::string> FakeFileSystem::ListFiles(const std::string& folder,
                                                   const std::string& pattern) {
  // Errors from Names pass through unchanged; the pattern then filters the sorted file names,
  // keeping their order.
  std::vector<std::string> names = Names(folder, false);
  names.erase(
      std::remove_if(names.begin(), names.end(),
                     [&](const std::string& name) { return !MatchesFilePattern(pattern, name); }),
      names.end());
  return names;
}

std::vector<std::string> FakeFileSystem::ListSubfolders(const std::string& folder) {
  return Names(folder, true);
}

std::unique_ptr<FolderImportScope> FakeFileSystem::BeginFolderImport() {
  // The returned scope adds one to folder_imports until it is destroyed.
  return std::make_unique<CountedImport>(folder_imports);
}

std::optional<FolderIdentity> FakeFileSystem::Identity(const std::string& path) {
  auto it = nodes.find(Normal(path));
  if (it == nodes.end()) return std::nullopt;
  // A node with link_to reports its target's identity, so a link and the folder it points to
  // compare equal.
  if (!it->second.link_to.empty()) return Identity(it->second.link_to);
  return FolderIdentity{1, it->second.inode};
}

void FakeFileSystem::DeleteFile(const std::string& path) {
  // The call is logged before the checks; a missing path fails as file not found, and a folder is
  // refused as permission denied and stays in place.
  auto it = nodes.find(Normal(path));
  log_.push_back("delete " + path);
  if (it == nodes.end()) throw Failure(err::kFileNotFound, "File not found: " + path);
  if (it->second.folder) throw Failure(err::kPermissionDenied, "Permission denied: " + path);
  nodes.erase(it);
}

void FakeFileSystem::WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  log_.push_back("write " + path);
  // The parent must already exist as a folder and the path must not exist yet, so writing never
  // replaces an entry.
  auto parent = nodes.find(Parent(Normal(path)));
  if (parent == nodes.end() || !parent->second.folder)
    throw Failure(err::kPathNotFound, "Path not found: " + path);
  if (nodes.count(Normal(path)) > 0)
    throw Failure(err::kPathFileAccessError, "Path/File access error: " + path);
  // AddFile gives the file the default attributes and a new inode, then the bytes are set directly
  // because AddFile takes text.
  AddFile(path);
  nodes[Normal(path)].bytes = bytes;
}

void FakeFileSystem::SetExecutable(const std::string& path) {
  log_.push_back("executable " + path);
  auto it = nodes.find(Normal(path));
  // Only checks that an existing file is named; the node is left unchanged.
  if (it == nodes.end() || it->second.folder) throw Failure(err::kFileNotFound, "File not found");
}

void FakeFileSystem::AddFolder(const std::string& path, std::optional<int> attributes) {
  // operator[] creates or reuses the node, and each call assigns a fresh inode, so re-adding a
  // path gives it a new identity.
  Node& node = nodes[Normal(path)];
  node.folder = true;
  node.attributes =
      attributes.value_or(attr::kDirectory | (IsHiddenName(Normal(path)) ? attr::kHidden : 0));
  node.inode = next_inode_++;
}

void FakeFileSystem::AddFile(const std::string& path, const std::string& content,
                             std::optional<int> attributes) {
  Node& node = nodes[Normal(path)];
  node.folder = false;
  node.attributes =
      attributes.value_or(attr::kArchive | (IsHiddenName(Normal(path)) ? attr::kHidden : 0));
  node.bytes.assign(content.begin(), content.end());
  node.inode = next_inode_++;
}

std::string FakeFileSystem::Content(const std::string& path) const {
  auto it = nodes.find(Normal(path));
  // A missing path reads as empty text, the same as an empty file.
  if (it == nodes.end()) return {};
  return std::string(it->second.bytes.begin(), it->second.bytes.end());
}

std::vector<std::string> FakePlatform::LogOf(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    // rfind from position 0 matches only at the start, so this keeps the entries that begin with
    // prefix; an empty prefix keeps the whole log.
    if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
  }
  return out;
}

}  // namespace qm::fake
