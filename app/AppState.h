// Application-wide values shared by the windows: the title of plain message boxes and the
// folder the PDF writer printer saves into.
#pragma once

#include <string>

namespace qm {

struct AppState {
  // Caption of every plain message box; set once at start-up.
  std::string app_title;
  // Where PDFs are written; set when the PDF output folder window closes.
  std::string pdf_output_folder;
};

}  // namespace qm
