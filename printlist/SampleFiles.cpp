// The sample messages beside the program: the stored list built at start-up, the button that
// loads them into the print list, and the scrambling of the stored list.
#include "printlist/SampleFiles.h"

#include <vector>

#include "common/PathRoutines.h"
#include "forms/ErrorReport.h"
#include "forms/SettingsStore.h"
#include "printlist/FolderWalk.h"
#include "printlist/PrintList.h"
#include "text/Utf8.h"

namespace qm {

namespace {

constexpr const char* kSamplesFolderName = "Samples";
constexpr const char* kOpenFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// Both an empty key and stored text that ScrambleText could not have made raise this one failure,
// so a caller handles either case the same way.
Failure NotScrambledText() {
  return InvalidCallFailure();
}

// The characters of stored text, each U+0000..U+00FF, as byte values.
std::vector<unsigned> CodesFromUtf8(const std::string& text) {
  // Each decoded character must be U+0000..U+00FF. For example "\xC3\xA9" gives the single code
  // 0xE9, while a cut-off lead byte or a three-byte character such as U+20AC throws.
  std::vector<unsigned> codes;
  codes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Character c = utf8::Decode(text, i);
    if (!c.well_formed || c.code_point > 0xFF) throw NotScrambledText();
    codes.push_back(static_cast<unsigned>(c.code_point));
    i += c.length;
  }
  return codes;
}

// Returns the key byte at `position` and moves `position` on cyclically: with a three-byte key the
// positions run 0, 1, 2, 0, and so on. The key must not be empty, because the modulus divides by
// its size; both callers check this first.
unsigned KeyByte(const std::string& key, std::size_t& position) {
  const auto k = static_cast<unsigned char>(key[position]);
  position = (position + 1) % key.size();
  return k;
}

}  // namespace

std::string ScrambleText(UserInterface& ui, const std::string& text, const std::string& key) {
  if (key.empty()) throw NotScrambledText();
  std::string result;
  result.reserve(text.size() * 2);
  std::size_t key_position = 0;
  for (char c : text) {
    ui.DoEvents();
    // The sum lies in 0..510.
    unsigned v = static_cast<unsigned char>(c) + KeyByte(key, key_position);
    // Subtracting 255 instead of 256 keeps every wrapped value in 1..255. For example 200 + 100 =
    // 300 becomes 45, and only a zero byte paired with a zero key byte gives 0.
    if (v > 255) v -= 255;
    // Values from 0x80 up become two-byte UTF-8 characters, so the result can be twice the input's
    // length, which is why the reserve is doubled.
    utf8::Append(result, static_cast<char32_t>(v));
  }
  return result;
}

std::string UnscrambleText(UserInterface& ui, const std::string& text, const std::string& key) {
  if (key.empty()) throw NotScrambledText();
  std::string result;
  result.reserve(text.size());
  std::size_t key_position = 0;
  for (unsigned c : CodesFromUtf8(text)) {
    ui.DoEvents();
    int v = static_cast<int>(c) - static_cast<int>(KeyByte(key, key_position));
    // Undoes the wrap: 45 - 100 = -55 becomes 200. Adding 255 to anything below 1 maps the result
    // back into 1..255.
    if (v < 1) v += 255;
    result.push_back(static_cast<char>(v));
  }
  return result;
}

void PrintList::BuildSampleList() {
  FileSystem& files = platform_.files;
  const std::string folder = files.ApplicationFolder() + files.Separator() + kSamplesFolderName;
  FileNameArray names = ListFolderFiles(files, folder, "*.*");
  std::string joined;
  // Reads positions 1 through LastPosition, so element 0 of `names` is never used.
  for (int i = 1; i <= LastPosition(names); ++i) {
    joined += folder + files.Separator() + names[static_cast<std::size_t>(i)] + "|";
  }
  // Drops the trailing bar. A missing or empty folder stores the scrambled form of empty text.
  if (!joined.empty()) joined.pop_back();
  SaveSetting(platform_.settings, settings::kSnapshot,
              ScrambleText(platform_.ui, joined, kSampleKey));
}

void PrintList::LoadSampleFiles(ListView& list) {
  FileSystem& files = platform_.files;
  std::optional<std::string> stored = platform_.settings.GetSetting(
      settings::kApplication, settings::kSection, settings::kSnapshot);
  if (stored) {
    const std::string text = UnscrambleText(platform_.ui, *stored, kSampleKey);
    std::size_t start = 0;
    // Empty text skips the loop. The `<=` bound still visits an empty final part after a trailing
    // bar, and that empty part fails FileExists. For example "a|b" yields the parts "a" and "b".
    while (!text.empty() && start <= text.size()) {
      std::size_t bar = text.find('|', start);
      if (bar == std::string::npos) bar = text.size();
      const std::string part = text.substr(start, bar - start);
      // Paths that no longer exist and paths already listed are skipped, so pressing the button
      // again adds nothing twice.
      if (FileExists(files, part) && !ListContains(part)) list.Add(part);
      start = bar + 1;
    }
  }
  // The question is asked whether or not a list was stored or anything was added.
  if (Message(kOpenFolderQuestion, mb::kYesNo) == mb::kYes) {
    // The folder goes to the desktop's opener as one argument, so it needs no quotes.
    platform_.shell.Open(files.ApplicationFolder() + files.Separator() + kSamplesFolderName +
                         files.Separator());
  }
}

void PrintList::PushButton7_Click() {
  Guard g(platform_.ui, LocationOf("Form1", "PushButton7_Click"));
  // Failures inside the step, such as a stored value that is not scrambled text, go to the guard's
  // report with 100 as their line and this form and handler as their location.
  g.Step(100, [&] { LoadSampleFiles(ListView1); });
}

}  // namespace qm
