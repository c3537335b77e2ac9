// Naming every printout of the list in list order.
#include "batch/Naming.h"

#include "common/PathRoutines.h"
#include "engine/JoinedItem.h"
#include "engine/PdfHandshake.h"

namespace qm::batch {

namespace {

constexpr const char* kNoRoom = "the PDF folder's path leaves no room for the PDF's name";

// "/" stays "/", and "/out" becomes "/out/".
std::string FolderPrefix(const std::string& folder, char separator) {
  return !folder.empty() && folder.back() == separator ? folder : folder + separator;
}

// The name rule cuts folder and name together; a folder that long would put the PDF beside
// the folder, or be all that is left of the path.
bool InFolder(const std::string& pdf, const std::string& prefix, char separator) {
  // The path must have at least five characters after the prefix and no separator after it: with
  // prefix "/out/", "/out/a.pdf" passes while "/out/x/a.pdf" does not.
  return pdf.size() > prefix.size() + 4 && pdf.compare(0, prefix.size(), prefix) == 0 &&
         pdf.find(separator, prefix.size()) == std::string::npos;
}

Destination Decide(const std::string& base_name, long position,
                   const std::optional<std::string>& pdf_folder, char separator,
                   const LocalDateTime& now, PdfPathsUsed& used) {
  Destination destination;
  destination.title = base_name;
  // Without a folder the destination has only its title; pdf and error stay empty.
  if (!pdf_folder) return destination;
  destination.pdf = UniquePdfPath(*pdf_folder, base_name, position, now, separator, used);
  // A path that fails the check is cleared and the error set in its place.
  if (!InFolder(destination.pdf, FolderPrefix(*pdf_folder, separator), separator)) {
    destination.pdf.clear();
    destination.error = kNoRoom;
  }
  return destination;
}

}  // namespace

std::string PrintoutName(const std::string& path, char separator) {
  return RemoveExtension(GetFileName(path, separator));
}

std::vector<Destination> DecideDestinations(const std::vector<std::string>& messages,
                                            const std::optional<std::string>& pdf_folder,
                                            char separator, const LocalDateTime& now) {
  std::vector<Destination> destinations;
  destinations.reserve(messages.size());
  PdfPathsUsed used;
  long position = 0;
  for (const std::string& message : messages) {
    // Positions count from 1 and one `used` set spans the whole list, so each message is named
    // against every name given before it in list order.
    destinations.push_back(
        Decide(PrintoutName(message, separator), ++position, pdf_folder, separator, now, used));
  }
  return destinations;
}

Destination JoinedDestination(const std::optional<std::string>& pdf_folder, char separator,
                              const LocalDateTime& now) {
  PdfPathsUsed used;
  // A fresh set and position 1, so the joined name is decided alone and not against any
  // per-message names.
  return Decide(join::kJoinedPdfName, 1, pdf_folder, separator, now, used);
}

}  // namespace qm::batch
