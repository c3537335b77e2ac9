// Test doubles for every platform interface: each records what the logic asked of it into one
// shared event log and answers as the test scripts it, so handlers run without a display,
// printer or real clock.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PdfWriterPrinter.h"
#include "platform/Platform.h"

namespace qm::fake {

// One log for all doubles, so tests can assert the order of waits, messages and calls.
using EventLog = std::vector<std::string>;

struct ShownMessage {
  std::string text;
  std::string caption;
  int style = 0;
};

class FakeUserInterface : public UserInterface {
 public:
  explicit FakeUserInterface(EventLog& log) : log_(log) {}

  int MessageBox(const std::string& text, const std::string& caption, int style) override;
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& default_text) override;
  std::string ShowOpen(const OpenFileDialogSettings& settings, WindowHandle owner) override;
  std::string BrowseForFolder(WindowHandle owner, const std::string& title,
                              const std::string& initial_folder) override;
  void DoEvents() override;
  int CursorScreenY() override { return cursor_y; }
  void LoadPicture(const std::string& path) override;

  std::vector<ShownMessage> messages;
  // Answers for message boxes, used in order; when empty: OK, or No for a Yes/No question.
  std::deque<int> message_answers;
  // Answers for the text prompt (empty text = Cancel); when empty: the default text.
  std::deque<std::string> input_answers;
  std::vector<std::string> prompts;
  std::function<std::string(const OpenFileDialogSettings&)> on_show_open;
  std::vector<OpenFileDialogSettings> open_dialogs;
  std::deque<std::string> folder_answers;  // when empty: cancel
  std::vector<std::string> folder_titles;
  std::function<void()> on_do_events;
  int do_events_count = 0;
  int cursor_y = 330;
  std::vector<std::string> loaded_pictures;      // every picture read, in order
  std::vector<std::string> unreadable_pictures;  // files that are no picture

 private:
  EventLog& log_;
};

class FakeClock : public Clock {
 public:
  explicit FakeClock(EventLog& log) : log_(log) {}

  double SecondsSinceMidnight() override { return seconds; }
  LocalDateTime Now() override { return now; }
  void Sleep(int milliseconds) override;
  // Recorded as the same wait as Sleep; the pending events run once, after it.
  void SleepProcessingEvents(int milliseconds,
                             const std::function<void()>& pending_events) override;
  void Randomize(double seed) override { seeds.push_back(seed); }
  double Rnd() override;

  double seconds = 43200.0;  // noon
  LocalDateTime now{2024, 5, 17, 9, 8, 7};
  std::vector<int> sleeps;  // every blocking wait, in ms
  std::vector<double> seeds;
  std::deque<double> random_values;  // when empty: 0.5

 private:
  EventLog& log_;
};

class FakeSettings : public Settings {
 public:
  explicit FakeSettings(EventLog& log) : log_(log) {}
  std::optional<std::string> GetSetting(const std::string& app, const std::string& section,
                                        const std::string& key) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;
  std::string Location(const std::string&, const std::string&) override { return location; }
  std::vector<SetAsideStore> TakeSetAside() override;

  // As the Linux store keeps them: application and section as given, the key in any letter
  // case (stored lower-case), as "app/section/key".
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, std::string>> writes;  // key, value in order
  std::string location = "/home/user/.config/Tarnwick/Quillmere.ini";
  // While set, every write is refused with this description (and not recorded as a write).
  std::optional<std::string> refuse_writes;
  int refused_writes = 0;
  // Damaged stores set aside, handed out (once) by the next TakeSetAside.
  std::vector<SetAsideStore> set_aside;
  // Convenience for the application's own section.
  void Set(const std::string& key, const std::string& value);
  std::optional<std::string> Get(const std::string& key) const;

 private:
  EventLog& log_;
};

class FakeRegistry : public Registry {
 public:
  explicit FakeRegistry(EventLog& log) : log_(log) {}
  bool SetCurrentUserValue(const std::string& key, const std::string& name,
                           const std::string& value) override;
  std::optional<std::string> GetClassesRootDefault(const std::string& key) override;

  std::map<std::string, std::string> current_user;  // "key\\name" -> value
  std::map<std::string, std::string> classes_root;  // key -> default value
  bool refuse_writes = false;

 private:
  EventLog& log_;
};

class FakePrinters : public Printers {
 public:
  explicit FakePrinters(EventLog& log) : log_(log) {}
  std::vector<std::string> InstalledPrinters() override;
  std::string DefaultPrinterName() override;
  void SetDefaultPrinter(const std::string& name) override;
  // The saved state is the default printer's name; restoring it makes that name the default.
  std::string SaveDefault() override;
  void RestoreDefault(const std::string& saved) override;

  std::vector<std::string> printers{"Office Laser", kPdfWriterPrinterName};
  std::string default_printer = "Office Laser";
  bool fail_default = false;
  // Names that SetDefaultPrinter refuses in addition to those not installed.
  std::vector<std::string> refused;
  std::vector<std::string> set_calls;

 private:
  EventLog& log_;
};

class FakeProcesses : public Processes {
 public:
  explicit FakeProcesses(EventLog& log) : log_(log) {}
  long Start(const std::string& command_line, int window_style) override;
  std::optional<long> ExitCode(long process_id) override;
  void Close(long process_id) override;
  std::vector<std::uint8_t> LoadResource(const std::string& type, int id) override;

  struct Started {
    std::string command_line;
    int window_style = 0;
  };
  std::vector<Started> started;
  // Called at each start; may create files or throw. Returns how many polls the process
  // runs (reads of kStillActive) before it ends with `exit_code`.
  std::function<int(const std::string& command_line)> on_start;
  long exit_code = 0;
  std::map<std::pair<std::string, int>, std::vector<std::uint8_t>> resources;  // by type, id

 private:
  EventLog& log_;
  std::map<long, int> polls_left_;
  long next_pid_ = 100;
};

class FakeShell : public Shell {
 public:
  explicit FakeShell(EventLog& log) : log_(log) {}
  void Open(const std::string& target) override;
  void ChangeNotify() override;
  std::string DesktopFolder() override;

  std::vector<std::string> opened;
  std::string desktop = "/home/user/Desktop";
  bool fail_desktop = false;

 private:
  EventLog& log_;
};

class FakeAutomation : public Automation {
 public:
  explicit FakeAutomation(EventLog& log) : log_(log) {}
  std::shared_ptr<MailApplication> CreateOutlookApplication() override;
  // When unset, creating the application fails as on a machine without it.
  std::function<std::shared_ptr<MailApplication>()> factory;

 private:
  EventLog& log_;
};

class FakeSkinEngine : public SkinEngine {
 public:
  explicit FakeSkinEngine(EventLog& log) : log_(log) {}
  void LoadSkin(const std::string& path, const std::string& ini) override;
  long ApplyOptions() override { return options; }
  void SetApplyOptions(long value) override;
  void SetSwitch(int dispatch_id, bool on) override;
  void ApplyWindow(WindowHandle window) override;

  long options = 0;
  bool fail_load = false;
  std::vector<std::string> calls;

 private:
  EventLog& log_;
};

// An in-memory file system: folders and files by full path ('/' separated). It keeps the
// contract the Linux file system keeps (the contract tests run both), with attributes a test
// may script beyond what Linux gives.
class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(EventLog& log) : log_(log) {}
  char Separator() const override { return '/'; }
  std::string ApplicationFolder() override { return application_folder; }
  std::string CreatePrivateFolder(const std::string& prefix) override;
  void RemoveTree(const std::string& path) override;
  bool HasModifiedTime(const std::string& path) override;
  std::optional<int> Attributes(const std::string& path) override;
  bool OpenExisting(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder,
                                     const std::string& pattern) override;
  std::vector<std::string> ListSubfolders(const std::string& folder) override;
  // Nothing is kept; the count of scopes alive shows whether every import ended.
  std::unique_ptr<FolderImportScope> BeginFolderImport() override;
  bool IsRootFolder(const std::string& path) override { return Normal(path) == "/"; }
  std::optional<FolderIdentity> Identity(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override;
  void SetExecutable(const std::string& path) override;

  // Test set-up. Without `attributes`, an entry gets what Linux gives it: directory or archive,
  // and hidden when its name starts with ".". Adding an existing path replaces it.
  void AddFolder(const std::string& path, std::optional<int> attributes = std::nullopt);
  void AddFile(const std::string& path, const std::string& content = "",
               std::optional<int> attributes = std::nullopt);
  bool Exists(const std::string& path) const { return nodes.count(Normal(path)) > 0; }
  std::string Content(const std::string& path) const;

  struct Node {
    bool folder = false;
    int attributes = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t inode = 0;
    std::string link_to;  // a folder reached through a link shares its target's identity
    bool refuse_listing = false;
  };
  int folder_imports = 0;  // scopes begun and not ended
  std::map<std::string, Node> nodes;
  std::string application_folder = "/opt/quillmere";
  std::string temp_folder = "/tmp";  // where private folders are made

  static std::string Normal(const std::string& path);

 private:
  // The names of the entries directly in `folder`, folders or files, in listing order.
  std::vector<std::string> Names(const std::string& folder, bool folders);

  EventLog& log_;
  std::uint64_t next_inode_ = 1;
  int next_private_ = 1;
};

// Owns one of each double and hands them out as a Platform bundle.
struct FakePlatform {
  EventLog log;
  FakeUserInterface ui{log};
  FakeClock clock{log};
  FakeSettings settings{log};
  FakeRegistry registry{log};
  FakePrinters printers{log};
  FakeProcesses processes{log};
  FakeShell shell{log};
  FakeAutomation automation{log};
  FakeFileSystem files{log};
  FakeSkinEngine skin{log};

  Platform Bundle() {
    return Platform{ui,        clock, settings,   registry, printers,
                    processes, shell, automation, files,    skin};
  }
  // The log entries that start with a prefix, in order.
  std::vector<std::string> LogOf(const std::string& prefix) const;
};

}  // namespace qm::fake
