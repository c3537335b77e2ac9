// "Add MSG Files": the multi-select open dialog and the taking apart of its result into
// print list entries.
#include "forms/ErrorReport.h"
#include "printlist/ListSupport.h"
#include "printlist/PrintList.h"

namespace qm {

namespace {

// The location that the error report names for every failing step of this handler.
const std::string kAddFilesLocation = LocationOf("Form1", "PushButton1_Click");
constexpr long kOpenDialogFlags = open_dialog::kReadOnly | open_dialog::kAllowMultiselect |
                                  open_dialog::kExplorer | open_dialog::kLongNames;
constexpr const char* kOpenDialogTitle = "Add File(s) - Hold Ctrl to select multiple files";
constexpr const char* kOpenDialogFilter = "MSG Files (*.msg)|*.msg";
constexpr const char* kTooManyFiles =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";

// Splits at each U+0000 and keeps the empty pieces, so a text with no U+0000 gives one part:
// "/m/a.msg" gives {"/m/a.msg"}, "/m\0a.msg\0b.msg" gives {"/m", "a.msg", "b.msg"}, and the empty
// text gives {""}.
std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t nul = text.find('\0', start);
    parts.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) return parts;
    start = nul + 1;
  }
}

// Thrown out of a step to end the handler after the too-many-files message.
struct Stop {};

}  // namespace

void PrintList::PushButton1_Click() {
  UserInterface& ui = platform_.ui;
  const char separator = platform_.files.Separator();
  // Like the guard, but the dialog's too-small buffer ends the handler with its own message.
  long step = 0;
  // Records the step number before running the action, so a report names the step that failed.
  // After any other failure it reports and returns false, and the handler goes on with its next
  // step. A too-small buffer leaves through Stop instead, so nothing more is added.
  auto run = [&](long number, auto&& action) {
    step = number;
    try {
      action();
      return true;
    } catch (const Failure& failure) {
      if (failure.Number() == err::kBufferTooSmall) {
        Message(kTooManyFiles);
        throw Stop{};
      }
      ErrorReport(ui, failure.Description(), kAddFilesLocation, step);
    } catch (...) {
      ErrorReport(ui, DescribeCurrentException(), kAddFilesLocation, step);
    }
    return false;
  };

  try {
    OpenFileDialogSettings dialog;
    // Set outside any step, so it holds even if the later settings steps fail.
    dialog.max_file_size = open_dialog::kResultCharacters;
    run(104, [&] { dialog.file_name.clear(); });
    run(106, [&] { dialog.flags = kOpenDialogFlags; });
    run(108, [&] { dialog.title = kOpenDialogTitle; });
    run(110, [&] { dialog.filter = kOpenDialogFilter; });
    std::string result;
    run(112, [&] { result = ui.ShowOpen(dialog, Form.Handle()); });
    bool cancelled = false;
    run(114, [&] { cancelled = result.empty(); });
    if (cancelled) return;
    std::vector<std::string> parts;
    run(116, [&] { parts = SplitAtNul(result); });
    // One part means the dialog returned a full path. More parts mean a folder followed by the
    // file names chosen in it.
    const int last = static_cast<int>(parts.size()) - 1;
    if (last == 0) {  // 118
      std::string path;
      run(120, [&] { path = parts[0]; });
      run(122, [&] { ListView1.Add(path); });
      return;
    }
    if (last <= 0) return;                       // 124
    int first = 1;                               // 126
    int final_part = last;                       // 128
    for (int i = first; i <= final_part; ++i) {  // 134
      std::string path;
      // Joins the folder with each name in the order the dialog returned them. For the root "/",
      // this gives "//a.msg", which the next step repairs.
      run(136, [&] { path = parts[0] + separator + parts[static_cast<std::size_t>(i)]; });
      run(138, [&] { path = printlist::RepairRoot(path, separator); });
      run(140, [&] { ListView1.Add(path); });
    }
  } catch (const Stop&) {
    // The too-many-files message was shown; nothing more is done.
  }
}

}  // namespace qm
