// What quillmere-batch prints with: messages laid out as printouts, several at a time, and
// delivered one by one. The program binds it to the Qt print layer and the renderer; tests
// bring their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qm::batch {

// One printout and where it goes.
struct PrintJob {
  std::size_t index = 0;  // the message's place in the list, from 0
  std::string path;       // the message file
  std::string output;     // the PDF to write; empty when it goes to a printer
  std::string title;      // the printout's name: a printer's job title
};

// A printout laid out, or why it could not be.
struct LaidOut {
  std::size_t index = 0;
  bool ok = false;
  std::string reason;
  int pages = 0;
  long milliseconds = 0;         // the time it took
  std::string attachments = {};  // when they print, what became of them: "printed 3 of 4"
};

class MessagePrinter {
 public:
  virtual ~MessagePrinter() = default;
  // Starts laying out a message's printout and returns at once; several may be under way.
  virtual void Start(const PrintJob& job) = 0;
  // The printouts laid out since the last call, waiting up to `timeout_ms` for the first.
  virtual std::vector<LaidOut> Collect(int timeout_ms) = 0;
  // Hands a laid-out printout to its printer, or writes its PDF whole; returns why it could
  // not (nothing is left behind then), or the empty text. Either way it is forgotten.
  virtual std::string Deliver(std::size_t index) = 0;
  // Forgets a laid-out printout that will not be delivered.
  virtual void Discard(std::size_t index) = 0;

  // The mail application that opens messages as items, for the joined printout.
  virtual MailApplication& Mail() = 0;
  // Lays out an item's printout for `job` before it returns; Deliver then takes it.
  virtual LaidOut LayOutItem(MailItem& item, const PrintJob& job) = 0;
};

}  // namespace qm::batch
