// The joining rules of the mail application's route.
#include "engine/JoinedItem.h"

#include <string>

namespace qm::join {

namespace {
// Written even when a side is empty: joining "ann@x" with "" gives "ann@x ; ", and two empty copy
// recipients give " ; ".
constexpr const char* kJoinSeparator = " ; ";
constexpr const char* kBodySeparator = "\r\n\r\n";
}  // namespace

// Both bodies are read into the local text before SetBody, so a throw from either read leaves the
// joined item unchanged.
void JoinBody(MailItem& joined, MailItem& next) {
  std::string body = joined.Body();
  body += kBodySeparator;
  body += next.Body();
  joined.SetBody(body);
}

void JoinTo(MailItem& joined, MailItem& next) {
  joined.SetTo(joined.To() + kJoinSeparator + next.To());
}

void JoinCC(MailItem& joined, MailItem& next) {
  joined.SetCC(joined.CC() + kJoinSeparator + next.CC());
}

void JoinSubject(MailItem& joined, MailItem& next) {
  joined.SetSubject(joined.Subject() + kJoinSeparator + next.Subject());
}

}  // namespace qm::join
