// Behaviour of the test doubles.
#include "testing/FakePlatform.h"

#include "text/FilePattern.h"

#include <algorithm>
#include <cctype>

namespace qm::fake {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string SettingKey(const std::string& app, const std::string& section, const std::string& key) {
  return Lower(app + "/" + section + "/" + key);
}

std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int FakeUserInterface::MessageBox(const std::string& text, const std::string& caption, int style) {
  messages.push_back({text, caption, style});
  log_.push_back("message: " + text);
  if (!message_answers.empty()) {
    int answer = message_answers.front();
    message_answers.pop_front();
    return answer;
  }
  return (style & 0x7) == mb::kYesNo ? mb::kNo : mb::kOk;
}

std::string FakeUserInterface::InputBox(const std::string& prompt, const std::string&,
                                        const std::string& default_text) {
  prompts.push_back(prompt);
  log_.push_back("prompt: " + prompt);
  if (input_answers.empty()) return default_text;
  std::string answer = input_answers.front();
  input_answers.pop_front();
  return answer;
}

std::string FakeUserInterface::ShowOpen(const OpenFileDialogSettings& settings, WindowHandle) {
  open_dialogs.push_back(settings);
  log_.push_back("open dialog");
  std::string result = on_show_open ? on_show_open(settings) : std::string();
  if (result.size() > settings.max_file_size) {
    throw Failure(err::kBufferTooSmall,
                  "The FileName buffer is too small to store the selected file name(s)");
  }
  return result;
}

std::string FakeUserInterface::BrowseForFolder(WindowHandle, const std::string& title,
                                               const std::string&) {
  folder_titles.push_back(title);
  log_.push_back("browse: " + title);
  if (folder_answers.empty()) return {};
  std::string answer = folder_answers.front();
  folder_answers.pop_front();
  return answer;
}

void FakeUserInterface::DoEvents() {
  ++do_events_count;
  if (on_do_events) on_do_events();
}

double FakeClock::SecondsSinceMidnight() {
  double value = seconds;
  seconds += tick_per_read;
  if (seconds >= 86400.0) seconds -= 86400.0;
  return value;
}

void FakeClock::Sleep(int milliseconds) {
  sleeps.push_back(milliseconds);
  log_.push_back("sleep " + std::to_string(milliseconds));
  seconds += milliseconds / 1000.0;
  if (seconds >= 86400.0) seconds -= 86400.0;
}

void FakeClock::SleepProcessingEvents(int milliseconds,
                                      const std::function<void()>& pending_events) {
  Sleep(milliseconds);
  if (pending_events) pending_events();
}

double FakeClock::Rnd() {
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
  values[SettingKey(app, section, key)] = value;
  writes.emplace_back(key, value);
  log_.push_back("setting " + key + "=" + value);
}

void FakeSettings::Set(const std::string& key, const std::string& value) {
  values[SettingKey("Tarnwick", "Quillmere", key)] = value;
}

std::optional<std::string> FakeSettings::Get(const std::string& key) const {
  auto it = values.find(SettingKey("Tarnwick", "Quillmere", key));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool FakeRegistry::SetCurrentUserValue(const std::string& key, const std::string& name,
                                       const std::string& value) {
  log_.push_back("registry " + key + "\\" + name + "=" + value);
  if (refuse_writes) return false;
  current_user[key + "\\" + name] = value;
  return true;
}

std::optional<std::string> FakeRegistry::GetCurrentUserValue(const std::string& key,
                                                             const std::string& name) {
  auto it = current_user.find(key + "\\" + name);
  if (it == current_user.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakeRegistry::GetClassesRootDefault(const std::string& key) {
  auto it = classes_root.find(key);
  if (it == classes_root.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakePrinters::InstalledPrinters() {
  if (fail_list) throw Failure(482, "Printer error");
  return printers;
}

std::string FakePrinters::DefaultPrinterName() {
  log_.push_back("get default printer");
  if (fail_default) throw Failure(482, "Printer error");
  return default_printer;
}

void FakePrinters::SetDefaultPrinter(const std::string& name) {
  set_calls.push_back(name);
  log_.push_back("set default printer " + name);
  bool installed = std::find(printers.begin(), printers.end(), name) != printers.end();
  bool refuse = std::find(refused.begin(), refused.end(), name) != refused.end();
  if (!installed || refuse) {
    throw Failure(-2147352567, "The printer name is invalid.");
  }
  default_printer = name;
}

std::string FakePrinters::SaveDefault() {
  log_.push_back("save default printer");
  if (fail_default) throw Failure(482, "Printer error");
  return default_printer;
}

void FakePrinters::RestoreDefault(const std::string& saved) {
  log_.push_back("restore default printer " + saved);
  if (std::find(refused.begin(), refused.end(), saved) != refused.end()) {
    throw Failure(-2147352567, "The printer name is invalid.");
  }
  default_printer = saved;
}

long FakeProcesses::Start(const std::string& command_line, int window_style) {
  started.push_back({command_line, window_style});
  log_.push_back("start " + command_line);
  int polls = on_start ? on_start(command_line) : 0;
  long pid = next_pid_++;
  polls_left_[pid] = polls;
  return pid;
}

std::optional<long> FakeProcesses::ExitCode(long process_id) {
  auto it = polls_left_.find(process_id);
  if (it == polls_left_.end()) return std::nullopt;
  if (it->second > 0) {
    --it->second;
    return 259;
  }
  return exit_code;
}

void FakeProcesses::Close(long process_id) {
  polls_left_.erase(process_id);
}

std::vector<std::uint8_t> FakeProcesses::LoadResource(const std::string& type, int id) {
  auto it = resources.find(type + "/" + std::to_string(id));
  if (it == resources.end())
    throw Failure(326, "Resource with identifier '" + std::to_string(id) + "' not found");
  return it->second;
}

std::optional<std::string> FakeProcesses::Environment(const std::string& name) {
  auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

void FakeShell::Open(const std::string& target) {
  opened.push_back(target);
  log_.push_back("shell open " + target);
}

void FakeShell::ChangeNotify() {
  ++notifications;
  log_.push_back("change notify");
}

std::string FakeShell::DesktopFolder() {
  if (fail_desktop) throw Failure(5, "Invalid procedure call or argument");
  return desktop;
}

std::shared_ptr<MailApplication> FakeAutomation::CreateOutlookApplication() {
  log_.push_back("create Outlook.Application");
  if (!factory) throw Failure(err::kCannotCreateObject, "ActiveX component can't create object");
  return factory();
}

void FakeSkinEngine::LoadSkin(const std::string& path, const std::string& ini) {
  calls.push_back("load " + path + "|" + ini);
  log_.push_back("skin load " + path);
  if (fail_load) throw Failure(-2147467259, "Unable to load the skin");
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
  std::string path = temp_folder + "/" + prefix + std::to_string(next_private_++);
  AddFolder(path);
  log_.push_back("private folder " + path);
  return path;
}

void FakeFileSystem::RemoveTree(const std::string& path) {
  std::string root = Normal(path);
  log_.push_back("remove tree " + root);
  for (auto it = nodes.begin(); it != nodes.end();) {
    if (it->first == root || it->first.rfind(root + "/", 0) == 0) {
      order.erase(std::remove(order.begin(), order.end(), it->first), order.end());
      it = nodes.erase(it);
    } else {
      ++it;
    }
  }
}

bool FakeFileSystem::HasModifiedTime(const std::string& path) {
  return !path.empty() && nodes.count(Normal(path)) > 0;
}

std::optional<int> FakeFileSystem::Attributes(const std::string& path) {
  auto it = nodes.find(Normal(path));
  if (path.empty() || it == nodes.end()) return std::nullopt;
  return it->second.attributes;
}

std::optional<bool> FakeFileSystem::AttributesEqual(const std::string& path, int attributes) {
  std::optional<int> actual = Attributes(path);
  if (!actual) return std::nullopt;
  return *actual == attributes;
}

bool FakeFileSystem::OpenExisting(const std::string& path) {
  auto it = nodes.find(Normal(path));
  return it != nodes.end() && !it->second.folder;
}

std::vector<std::string> FakeFileSystem::ListFiles(const std::string& folder,
                                                   const std::string& pattern) {
  std::string dir = Normal(folder);
  auto it = nodes.find(dir);
  if (it == nodes.end() || !it->second.folder) throw Failure(err::kPathNotFound, "Path not found");
  if (it->second.refuse_listing) throw Failure(err::kPermissionDenied, "Permission denied");
  std::vector<std::string> names;
  for (const std::string& path : order) {
    const Node& node = nodes.at(path);
    if (node.folder || Parent(path) != dir) continue;
    std::string name = path.substr(dir == "/" ? 1 : dir.size() + 1);
    if (MatchesFilePattern(pattern, name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> FakeFileSystem::ListSubfolders(const std::string& folder) {
  std::string dir = Normal(folder);
  auto it = nodes.find(dir);
  if (it == nodes.end() || !it->second.folder) throw Failure(err::kPathNotFound, "Path not found");
  if (it->second.refuse_listing) throw Failure(err::kPermissionDenied, "Permission denied");
  std::vector<std::string> names;
  for (const std::string& path : order) {
    if (!nodes.at(path).folder || path == dir || Parent(path) != dir) continue;
    names.push_back(path.substr(dir == "/" ? 1 : dir.size() + 1));
  }
  return names;
}

std::optional<FolderIdentity> FakeFileSystem::Identity(const std::string& path) {
  auto it = nodes.find(Normal(path));
  if (it == nodes.end()) return std::nullopt;
  if (!it->second.link_to.empty()) return Identity(it->second.link_to);
  return FolderIdentity{1, it->second.inode};
}

void FakeFileSystem::DeleteFile(const std::string& path) {
  auto it = nodes.find(Normal(path));
  log_.push_back("delete " + path);
  if (it == nodes.end() || it->second.folder) throw Failure(err::kFileNotFound, "File not found");
  nodes.erase(it);
  order.erase(std::remove(order.begin(), order.end(), Normal(path)), order.end());
}

void FakeFileSystem::WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  log_.push_back("write " + path);
  auto parent = nodes.find(Parent(Normal(path)));
  if (parent == nodes.end() || !parent->second.folder)
    throw Failure(err::kPathNotFound, "Path not found");
  AddFile(path);
  nodes[Normal(path)].bytes = bytes;
}

void FakeFileSystem::SetExecutable(const std::string& path) {
  log_.push_back("executable " + path);
  auto it = nodes.find(Normal(path));
  if (it == nodes.end() || it->second.folder) throw Failure(err::kFileNotFound, "File not found");
  it->second.executable = true;
}

void FakeFileSystem::CreateFolders(const std::string& path) {
  std::string dir = Normal(path);
  if (dir.empty() || nodes.count(dir)) return;
  if (dir != "/") CreateFolders(Parent(dir));
  AddFolder(dir);
}

void FakeFileSystem::AddFolder(const std::string& path, int attributes) {
  std::string key = Normal(path);
  if (!nodes.count(key)) order.push_back(key);
  Node& node = nodes[key];
  node.folder = true;
  node.attributes = attributes;
  node.inode = next_inode_++;
}

void FakeFileSystem::AddFile(const std::string& path, const std::string& content, int attributes) {
  std::string key = Normal(path);
  if (!nodes.count(key)) order.push_back(key);
  Node& node = nodes[key];
  node.folder = false;
  node.attributes = attributes;
  node.bytes.assign(content.begin(), content.end());
  node.inode = next_inode_++;
}

std::string FakeFileSystem::Content(const std::string& path) const {
  auto it = nodes.find(Normal(path));
  if (it == nodes.end()) return {};
  return std::string(it->second.bytes.begin(), it->second.bytes.end());
}

std::vector<std::string> FakePlatform::LogOf(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
  }
  return out;
}

}  // namespace qm::fake
