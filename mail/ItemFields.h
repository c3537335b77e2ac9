// What an item of a class other than e-mail prints above its body: the class's own fields as
// labelled lines, in the order a desktop mail client prints them, each only when it has a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocalTime.h"

namespace qm {
class Message;
}

namespace qm::mail {

enum class ItemKind {
  kMail,  // e-mail and every class not listed here
  kAppointment,
  kContact,
  kTask,
  kDistributionList,
  kStickyNote,
  kReport,
};

// The kind of item a message class names (compared as Outlook does, ignoring case).
ItemKind KindOfClass(std::string_view message_class);

struct ItemField {
  std::string label;  // "Location:"; empty for a line that continues the one above
  std::string value;
};

struct ItemFields {
  ItemKind kind = ItemKind::kMail;
  std::vector<ItemField> rows;
  // What a report says when it carries no body of its own, as a mail client words it.
  std::string report_text;
};

// Reads the fields of the message's class. A field that cannot be read is left out.
ItemFields ReadItemFields(const Message& message, const LocalTimeOf& local_time);

// The fields as text lines ("Location:\tA place"), each ending in CR LF.
std::string FieldLines(const std::vector<ItemField>& rows);

// "Friday, January 6, 2023": the date part of the "Sent:" line's form, in local time.
std::string FormatDate(const LocalTimeOfDay& local_time);

}  // namespace qm::mail
