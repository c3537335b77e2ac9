// The files a message carries, as its PDF embeds them.
#pragma once

#include <vector>

#include "adapters/pdf/PdfAssembly.h"

namespace qm {
class Message;
}

namespace qm::pdf {

// Every attachment of `message` that carries its bytes, in the message's order: a file as
// stored, named by its long name, else its short name, else its display name; an attached
// message as a message file of its own named after its subject. Attachments by reference
// carry no bytes and are left out, as are ones that cannot be read.
std::vector<EmbeddedFile> AttachedFilesOf(const Message& message);

}  // namespace qm::pdf
