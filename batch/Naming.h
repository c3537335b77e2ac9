// Where each message's printout goes, decided for the whole list before anything prints, so
// the names never depend on which printout happens to finish first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qm::batch {

struct Destination {
  std::string pdf;    // the PDF to write; empty when a printer prints it
  std::string title;  // the printout's name
  std::string error;  // why the message cannot be given a PDF; empty when it can
};

// The message file's name without its folder and extension.
std::string PrintoutName(const std::string& path, char separator);

// One destination per message, in list order. In `pdf_folder` (absolute, without a trailing
// separator unless it is the root) each PDF is named as the PDF writer printer names it; a
// path used before in the list gets " (2)", " (3)"... Without a folder only titles are given.
std::vector<Destination> DecideDestinations(const std::vector<std::string>& messages,
                                            const std::optional<std::string>& pdf_folder,
                                            char separator, const LocalDateTime& now);

// The joined printout's destination (JoinedMSG.pdf in the folder).
Destination JoinedDestination(const std::optional<std::string>& pdf_folder, char separator,
                              const LocalDateTime& now);

}  // namespace qm::batch
