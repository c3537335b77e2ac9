// The seam between the application's logic and the outside world: one bundle of small
// interfaces. Core code reaches windows, files, printers, processes and time only through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.h"

namespace qm {

// Message box styles and answers, with the platform's values.
namespace mb {
constexpr int kOkOnly = 0;
constexpr int kYesNo = 4;
constexpr int kExclamation = 48;
constexpr int kOk = 1;
constexpr int kYes = 6;
constexpr int kNo = 7;
// The bits of a style that choose the buttons (kOkOnly, kYesNo, ...).
constexpr int kButtonsMask = 0x7;
}  // namespace mb

// Window styles for started programs.
namespace window_style {
constexpr int kHidden = 0;
constexpr int kNormalFocus = 1;
constexpr int kMinimizedFocus = 2;
constexpr int kMaximizedFocus = 3;
constexpr int kNormalNoFocus = 4;
constexpr int kMinimizedNoFocus = 6;
}  // namespace window_style

// Identifies a window to the platform (the owner of a dialog).
using WindowHandle = std::intptr_t;

// Flags of the open-file dialog, with the platform's values.
namespace open_dialog {
constexpr long kReadOnly = 0x1;            // the read-only box, shown and ticked
constexpr long kAllowMultiselect = 0x200;  // several files may be picked
constexpr long kExplorer = 0x80000;        // the explorer-style dialog
constexpr long kLongNames = 0x200000;      // long file names
// The characters of the result that the main window's dialog holds, fixed in its design.
constexpr std::size_t kResultCharacters = 30000;
}  // namespace open_dialog

// Settings of the open-file dialog, set before each opening.
struct OpenFileDialogSettings {
  std::string file_name;
  long flags = 0;  // open_dialog:: flags
  std::string title;
  std::string filter;                                          // "Description|*.ext"
  std::size_t max_file_size = open_dialog::kResultCharacters;  // characters of the result
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Modal message box; returns the button pressed (mb::kOk, mb::kYes, mb::kNo).
  virtual int MessageBox(const std::string& text, const std::string& caption, int style) = 0;
  // Modal text prompt with OK and Cancel; Cancel gives the empty text.
  virtual std::string InputBox(const std::string& prompt, const std::string& caption,
                               const std::string& default_text) = 0;
  // The open-file dialog. Returns one full path, or the folder followed by each picked name,
  // separated by U+0000; the empty text on cancel. Raises Failure(err::kBufferTooSmall) when
  // the result would be longer than settings.max_file_size.
  virtual std::string ShowOpen(const OpenFileDialogSettings& settings, WindowHandle owner) = 0;
  // Modal folder chooser restricted to file-system folders. Returns the chosen folder (a root
  // with its separator, any other folder without), or the empty text on cancel.
  virtual std::string BrowseForFolder(WindowHandle owner, const std::string& title,
                                      const std::string& initial_folder) = 0;
  // Lets the window process all pending events.
  virtual void DoEvents() = 0;
  // Vertical position of the mouse pointer on the screen, in pixels.
  virtual int CursorScreenY() = 0;
  // Reads a picture file (an image, icon or cursor) so that windows can show it by its path
  // from then on without reading it again. Raises Failure 481 when it cannot be read as one.
  // A user interface that shows no pictures has nothing to read.
  virtual void LoadPicture(const std::string& /*path*/) {}
};

struct LocalDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, with a fractional part.
  virtual double SecondsSinceMidnight() = 0;
  virtual LocalDateTime Now() = 0;
  // Blocks the calling thread; no window events are processed.
  virtual void Sleep(int milliseconds) = 0;
  // The same wait as Sleep, of the same length, but `pending_events` runs in short slices all
  // through it, so a window stays painted and answers while it waits.
  virtual void SleepProcessingEvents(int milliseconds,
                                     const std::function<void()>& pending_events) = 0;
  // The pseudo-random generator: seed it, then draw fractions in [0, 1).
  virtual void Randomize(double seed) = 0;
  virtual double Rnd() = 0;
};

// A damaged store of settings that was set aside: it read as empty, and what it held is kept.
struct SetAsideStore {
  std::string location;  // the store as its user knows it (a file)
  std::string kept_as;   // where its content is kept now
};

// Per-user settings: text values by application, section and key. Keys match in any letter
// case; application and section are taken as given. Any text is kept as saved.
class Settings {
 public:
  virtual ~Settings() = default;
  // The stored text, or nothing when the key is absent. Both raise Failure 5 when the
  // application or section is empty; saving also for an empty key.
  virtual std::optional<std::string> GetSetting(const std::string& app, const std::string& section,
                                                const std::string& key) = 0;
  // Raises a Failure, saying why, when the value cannot be stored.
  virtual void SaveSetting(const std::string& app, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
  // Where an application's section is kept, as its user would look for it (a file).
  virtual std::string Location(const std::string& app, const std::string& section) = 0;
  // The damaged stores set aside (by a write, to start afresh) since the last call.
  virtual std::vector<SetAsideStore> TakeSetAside() = 0;
};

// The file-type registry key whose default value is the word processor's command.
inline constexpr const char* kWordPadServerKey =
    "Wordpad.Document.1\\Protocol\\StdFileEditing\\Server";

// The per-user registry and the file-type registry look-up.
class Registry {
 public:
  virtual ~Registry() = default;
  // Creates the key under the current user when missing and sets a text value; false when
  // the store refuses.
  virtual bool SetCurrentUserValue(const std::string& key, const std::string& name,
                                   const std::string& value) = 0;
  // Default value of a key of the file-type registry (names match in any letter case);
  // nothing when the key is missing.
  virtual std::optional<std::string> GetClassesRootDefault(const std::string& key) = 0;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // Device names of the installed printers, in the platform's order.
  virtual std::vector<std::string> InstalledPrinters() = 0;
  // The default printer's device name; raises a Failure when it cannot be read.
  virtual std::string DefaultPrinterName() = 0;
  // Makes the named printer the default for every program; raises a Failure on refusal.
  virtual void SetDefaultPrinter(const std::string& name) = 0;
  // Everything that makes the default printer what it is now (including "no default"), as text
  // for RestoreDefault. The platform keeps it until then, so that a program killed in between
  // is undone at its next start. Raises a Failure when it cannot be read.
  virtual std::string SaveDefault() = 0;
  // Puts the default printer back exactly as SaveDefault found it; raises a Failure when it
  // cannot (what is kept stays for the next start then).
  virtual void RestoreDefault(const std::string& saved) = 0;
};

// Exit code the platform reports while a process is still running.
inline constexpr long kStillActive = 259;

// The converter program, carried inside the executable as a resource of this type and id.
inline constexpr const char* kConverterResourceType = "CUSTOM";
inline constexpr int kConverterResourceId = 101;

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts a command line (split with the platform's quoting rules, never through a shell).
  // Returns a process id; raises Failure (err::kFileNotFound when the program is missing).
  virtual long Start(const std::string& command_line, int window_style) = 0;
  // The exit code of a started process: kStillActive while it runs; nothing when it cannot be
  // opened.
  virtual std::optional<long> ExitCode(long process_id) = 0;
  // Forgets the process (closes its handle).
  virtual void Close(long process_id) = 0;
  // Bytes of a resource carried inside the executable; raises Failure 326 when missing.
  virtual std::vector<std::uint8_t> LoadResource(const std::string& type, int id) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a file, folder or address with the desktop's default handler; does not wait.
  virtual void Open(const std::string& target) = 0;
  // Tells the desktop that file associations changed.
  virtual void ChangeNotify() = 0;
  // The user's desktop folder, without a trailing separator; raises a Failure when unknown.
  virtual std::string DesktopFolder() = 0;
};

// Formats of a mail item's body.
namespace body_format {
constexpr int kPlain = 1;
constexpr int kHtml = 2;
constexpr int kRichText = 3;
}  // namespace body_format

// A mail item of the mail engine ("Outlook.Application").
class MailItem {
 public:
  virtual ~MailItem() = default;
  virtual std::string Body() = 0;
  virtual void SetBody(const std::string& body) = 0;
  // One of body_format; raises Failure 380 for any other value.
  virtual void SetBodyFormat(int format) = 0;
  virtual std::string To() = 0;
  virtual void SetTo(const std::string& to) = 0;
  virtual std::string CC() = 0;
  virtual void SetCC(const std::string& cc) = 0;
  virtual std::string Subject() = 0;
  virtual void SetSubject(const std::string& subject) = 0;
  // Prints the item on the current default printer.
  virtual void PrintOut() = 0;
};

class MailApplication {
 public:
  virtual ~MailApplication() = default;
  // Opens a message file as an item; raises a Failure when it cannot be read.
  virtual std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string& path) = 0;
};

class Automation {
 public:
  virtual ~Automation() = default;
  // Creates "Outlook.Application"; raises a Failure when it cannot be created.
  virtual std::shared_ptr<MailApplication> CreateOutlookApplication() = 0;
};

// The skin engine that paints a window from a skin file. Its calls keep the dispatch numbers
// of the component it stands for: 2 load, 1 apply options, 5 and 10 switches, 3 apply.
class SkinEngine {
 public:
  virtual ~SkinEngine() = default;
  virtual void LoadSkin(const std::string& path, const std::string& ini) = 0;  // dispatch 2
  virtual long ApplyOptions() = 0;                                             // dispatch 1
  virtual void SetApplyOptions(long options) = 0;                              // dispatch 1
  virtual void SetSwitch(int dispatch_id, bool on) = 0;                        // 5 and 10
  virtual void ApplyWindow(WindowHandle window) = 0;                           // dispatch 3
};

// Windows file attribute bits, mapped onto the platform's files.
namespace attr {
constexpr int kReadOnly = 1;
constexpr int kHidden = 2;
constexpr int kSystem = 4;
constexpr int kDirectory = 16;
constexpr int kArchive = 32;
constexpr int kReparsePoint = 1024;
}  // namespace attr

// Identity of a folder on disk, to notice a folder reached twice.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The platform's path limit, in characters: path buffers are this long, the terminating NUL
// included.
inline constexpr std::size_t kMaxPath = 260;

// Lives as long as one folder import (see FileSystem::BeginFolderImport).
class FolderImportScope {
 public:
  virtual ~FolderImportScope() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The platform's path separator ('/' here, '\\' on Windows).
  virtual char Separator() const = 0;
  // The folder that holds the program, without a trailing separator.
  virtual std::string ApplicationFolder() = 0;
  // Creates a private folder (owner-only) for one run under the user's temporary folder
  // ($TEMP, else $TMPDIR, else /tmp) and returns its path; raises a Failure when it cannot.
  virtual std::string CreatePrivateFolder(const std::string& prefix) = 0;
  // Removes a file, or a folder and everything in it; never fails.
  virtual void RemoveTree(const std::string& path) = 0;
  // Whether the last-modified time of the path (a file or a folder) can be read.
  virtual bool HasModifiedTime(const std::string& path) = 0;
  // Attribute bits (attr::), or nothing when they cannot be read.
  virtual std::optional<int> Attributes(const std::string& path) = 0;
  // Whether the attribute bits are exactly `attributes`; nothing when they cannot be read. A
  // file system may answer it without reading every bit.
  virtual std::optional<bool> AttributesEqual(const std::string& path, int attributes) {
    std::optional<int> actual = Attributes(path);
    if (!actual) return std::nullopt;
    return *actual == attributes;
  }
  // Whether the path opens as an existing file (not a folder).
  virtual bool OpenExisting(const std::string& path) = 0;
  // Names of the files (not folders) in a folder matching a pattern such as "*.msg", hidden
  // ones included, in ListingOrder (platform/ListingOrder.h). Raises Failure 76 when the folder
  // is missing, 70 when the listing is refused.
  virtual std::vector<std::string> ListFiles(const std::string& folder,
                                             const std::string& pattern) = 0;
  // Names of the subfolders of a folder, hidden ones included, in ListingOrder. Raises Failure
  // 76 when the folder is missing, 70 when the listing is refused.
  virtual std::vector<std::string> ListSubfolders(const std::string& folder) = 0;
  // Marks one folder import: a walk of a tree that lists every folder's subfolders, then every
  // folder's files, and asks about each file it listed. While the returned scope lives, the
  // file system may answer those questions from what it read moments before in the same
  // import (a file listed a moment ago still counts as there); nothing read then answers
  // anything after the scope has ended. Scopes may nest.
  virtual std::unique_ptr<FolderImportScope> BeginFolderImport() = 0;
  virtual bool IsRootFolder(const std::string& path) = 0;
  // The folder's identity, a link's target's; nothing when the path cannot be found.
  virtual std::optional<FolderIdentity> Identity(const std::string& path) = 0;
  // Deletes a file; raises Failure 53 when there is none, 70 when the path is a folder or the
  // deletion is refused.
  virtual void DeleteFile(const std::string& path) = 0;
  // Creates a new file with the given bytes. Never writes over anything that is there already
  // (a file, a folder or a link): raises Failure 75 then, 76 when the folder is missing.
  virtual void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) = 0;
  // Lets the owner run the file as a program; raises Failure 53 when the file is missing.
  virtual void SetExecutable(const std::string& path) = 0;
};

// Everything the application's logic may use of the outside world.
struct Platform {
  UserInterface& ui;
  Clock& clock;
  Settings& settings;
  Registry& registry;
  Printers& printers;
  Processes& processes;
  Shell& shell;
  Automation& automation;
  FileSystem& files;
  SkinEngine& skin;
};

}  // namespace qm
