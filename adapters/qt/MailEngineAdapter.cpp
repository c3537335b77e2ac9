// The mail engine bound to the print layer: its memos print in-process on the default printer.
#include "adapters/qt/MailEngineAdapter.h"

#include "adapters/files/MessageFiles.h"
#include "adapters/qt/PrintLayer.h"

namespace qm::qt {

std::unique_ptr<Automation> CreateMailEngine(Printers& printers,
                                             linux_platform::FileRegistry& registry) {
  return std::make_unique<mail::MailEngine>(
      [&printers, &registry](const rtf::Document& document, const std::string& name) {
        PrintRichText(document, name, printers, registry);
      },
      [](const std::string& path) { return MessageFile::Open(path); });
}

}  // namespace qm::qt
