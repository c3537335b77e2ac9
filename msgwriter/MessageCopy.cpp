// An attached message written out as a message file of its own.
#include "msgwriter/MessageCopy.h"

#include <string_view>

#include "converter/CompoundFile.h"
#include "converter/ConvertError.h"
#include "msgwriter/CompoundFileWriter.h"

namespace qm::testing {

namespace {

constexpr std::string_view kProperties = "__properties_version1.0";
constexpr std::string_view kNameMap = "__nameid_version1.0";
// The property stream's header: 24 bytes in an embedded message, 32 in a top-level one (the
// last 8 reserved).
constexpr std::size_t kEmbeddedHeader = 24;
constexpr std::size_t kTopLevelHeader = 32;
// Storages nest no deeper than this in any message we copy (attachments of attached messages).
constexpr int kMaxDepth = 64;

void CopyChildren(const CompoundFile& file, std::size_t storage, CfbEntry& into, int depth) {
  if (depth > kMaxDepth) throw ConvertError("the attached message nests too deeply");
  for (std::size_t child : file.Node(storage).children) {
    const CfbNode& node = file.Node(child);
    if (node.is_storage) {
      CopyChildren(file, child, into.AddStorage(node.name), depth + 1);
    } else {
      into.AddStream(node.name, file.ReadStream(child));
    }
  }
}

}  // namespace

std::vector<std::uint8_t> StandaloneMessage(const CompoundFile& file, std::size_t storage) {
  CfbEntry root;
  root.name = "Root Entry";
  root.is_storage = true;
  CopyChildren(file, storage, root, 0);
  if (CfbEntry* properties = root.Find(kProperties);
      properties != nullptr && properties->data.size() >= kEmbeddedHeader) {
    properties->data.insert(properties->data.begin() + kEmbeddedHeader,
                            kTopLevelHeader - kEmbeddedHeader, 0);
  }
  if (root.Find(kNameMap) == nullptr) {
    if (const auto map = file.FindChild(0, kNameMap); map && file.Node(*map).is_storage) {
      CopyChildren(file, *map, root.AddStorage(kNameMap), 1);
    }
  }
  return WriteCompoundFile(root);
}

}  // namespace qm::testing
