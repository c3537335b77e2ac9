// How the mail application's route joins message files into one printout: the first file's
// item gathers the bodies, recipients and subjects of every later one.
#pragma once

#include "platform/Platform.h"

namespace qm::join {

// The PDF base name of the joined printout.
inline constexpr const char* kJoinedPdfName = "JoinedMSG";
// The body format the joined item is given before anything is joined into it.
inline constexpr int kJoinedBodyFormat = body_format::kHtml;

// Each appends the next item's value to the joined item's: bodies with a blank line between
// them, recipients, copy recipients and subjects with " ; ", also where a value is empty. The
// values are read in full before the joined item is touched, so a failing read leaves it as
// it was.
void JoinBody(MailItem& joined, MailItem& next);
void JoinTo(MailItem& joined, MailItem& next);
void JoinCC(MailItem& joined, MailItem& next);
void JoinSubject(MailItem& joined, MailItem& next);

}  // namespace qm::join
