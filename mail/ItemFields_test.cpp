// Items that are not e-mail print as what they are: the fields of their class as header lines
// after the subject, each only with a value, on fixtures written with our message writer and
// on real items. Also the header lines every item shares: the time line of drafts and of
// received messages, the names attachments are listed by, and the empty lines left out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "converter/FormatConstants.h"
#include "mail/HtmlText.h"
#include "mail/MailEngine.h"
#include "msgwriter/ItemBlobs.h"
#include "msgwriter/MessageWriter.h"
#include "testing/MessageFile.h"
#include "testing/PageLines.h"

namespace qm::mail {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using testing::MessageBuilder;

// With TZ set to UTC, this prints as 7:05 PM, and one hour later as 8:05 PM.
constexpr std::int64_t kSentUnix = 1638817509;  // Mon, 6 Dec 2021 19:05:09 UTC

class ItemFieldsTest : public ::testing::Test {
 protected:
  // The folder name includes the random seed and the test name, so each test gets its own folder.
  // TZ is forced to UTC and applied with tzset, so expected times such as "9:30 AM" hold on any
  // machine.
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() /
        ("quillmere-items-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Every call writes to the same m.msg, replacing the file written for the previous case.
  std::shared_ptr<MailEngineItem> Open(const MessageBuilder& message) {
    const fs::path path = folder_ / "m.msg";
    testing::WriteMessageFile(message, path.string());
    return OpenFile(path);
  }
  std::shared_ptr<MailEngineItem> OpenFile(const fs::path& path) {
    // Gives null if the created item is not a MailEngineItem; callers dereference it without
    // checking.
    return std::dynamic_pointer_cast<MailEngineItem>(
        application_->CreateItemFromTemplate(path.string()));
  }

  fs::path folder_;
  // The first callback does nothing. Files open through MessageFile::Open, and times use
  // PosixLocalTime under the UTC zone set in SetUp.
  MailEngine engine_{[](const MailDocument&) {},
                     [](const std::string& path) { return MessageFile::Open(path); },
                     PosixLocalTime};
  // Declared after engine_, so the engine already exists when its application is created.
  std::shared_ptr<MailApplication> application_ = engine_.CreateOutlookApplication();
};

std::vector<std::string> Lines(const MailDocument& document) {
  return testing::PageLines(document);
}

// A message of a class with its named properties, set through the message's name-to-id map.
class Item {
 public:
  explicit Item(std::string_view message_class) { message_.SetMessageClass(message_class); }
  MessageBuilder& message() { return message_; }
  // Caches each (set, lid) id, so setting a named property twice reuses one id instead of adding a
  // second name. Embedded items can also borrow ids registered through the outer message.
  std::uint16_t Named(const msg::PropertySet& set, std::uint32_t lid) {
    const auto key = std::make_pair(set, lid);
    if (const auto it = ids_.find(key); it != ids_.end()) return it->second;
    return ids_[key] = message_.AddNamedProperty(set, lid);
  }
  Item& Text(const msg::PropertySet& set, std::uint32_t lid, std::string_view value) {
    message_.Props().SetUnicode(Named(set, lid), value);
    return *this;
  }
  Item& Time(const msg::PropertySet& set, std::uint32_t lid, std::int64_t unix_seconds) {
    message_.Props().SetTime(Named(set, lid), testing::FileTimeFromUnix(unix_seconds));
    return *this;
  }
  Item& Int(const msg::PropertySet& set, std::uint32_t lid, std::int32_t value) {
    message_.Props().SetInt32(Named(set, lid), value);
    return *this;
  }
  Item& Bool(const msg::PropertySet& set, std::uint32_t lid, bool value) {
    message_.Props().SetBool(Named(set, lid), value);
    return *this;
  }
  Item& Tag(std::uint16_t id, std::string_view value) {
    message_.Props().SetUnicode(id, value);
    return *this;
  }

 private:
  MessageBuilder message_;
  std::map<std::pair<msg::PropertySet, std::uint32_t>, std::uint16_t> ids_;
};

// Each class's fields, in the order they print, and the lines that must not print.
TEST_F(ItemFieldsTest, EachClassPrintsItsFields) {
  using namespace msg;
  struct Case {
    const char* name;
    std::function<void(Item&)> build;
    // Matched in order, but other lines may fall between them.
    std::vector<std::string> lines;   // in this order, other lines between them allowed
    std::vector<std::string> absent;  // labels that must not print
  };
  // Each case's name is used as its message class. A case named otherwise, such as the all-day
  // one, sets its class inside build.
  const Case cases[] = {
      {"IPM.Appointment",
       [](Item& i) {
         i.message().SetSubject("A schedule").SetBody("A message body.");
         i.Text(kPsetidAppointment, kLidLocation, "A place")
             .Time(kPsetidAppointment, kLidAppointmentStartWhole, 1634117400)
             .Time(kPsetidAppointment, kLidAppointmentEndWhole, 1634119200)
             .Int(kPsetidAppointment, kLidBusyStatus, 2);
         testing::RecurrenceBlob weekly;
         // The expected Recurrence line reads its start date, 6 January 2023, from this blob. A
         // readable blob is used without the Recurring flag.
         weekly.start_date = testing::MinutesSince1601(19363);
         i.message().Props().SetBinary(i.Named(kPsetidAppointment, kLidAppointmentRecur),
                                       weekly.Build());
       },
       {"Subject:\tA schedule", "Location:\tA place", "Start:\tWednesday, October 13, 2021 9:30 AM",
        "End:\tWednesday, October 13, 2021 10:00 AM",
        "Recurrence:\tevery Friday from 12:00 to 13:00, from 6 January 2023", "Show Time As:\tBusy",
        "A message body."},
       {"Organizer:", "Meeting Status:", "Required Attendees:"}},
      {"all-day appointment, start and end in the common set",
       [](Item& i) {
         // Start 1672963200 and end 1673049600 are consecutive UTC midnights, so Start and End
         // both print as 6 January.
         i.message().SetMessageClass("IPM.Appointment");
         i.Time(kPsetidCommon, kLidCommonStart, 1672963200)
             .Time(kPsetidCommon, kLidCommonEnd, 1673049600)
             .Bool(kPsetidAppointment, kLidAppointmentSubType, true);
       },
       {"Start:\tFriday, January 6, 2023 (all day)", "End:\tFriday, January 6, 2023"},
       {"Recurrence:", "Location:"}},
      {"IPM.Schedule.Meeting.Request",
       [](Item& i) {
         i.message().SetSender("Ann Lee", "ann@example.com").SetSubject("Plan");
         i.message().AddRecipient("Bo Chen", "bo@example.com", testing::prop::kRecipientTo);
         i.message().AddRecipient("Cy Diaz", "cy@example.com", testing::prop::kRecipientCc);
         // Response 5 gives "Not yet responded". The Organizer line comes from the sender name.
         i.Int(kPsetidAppointment, kLidResponseStatus, 5);
       },
       {"From:\tAnn Lee <ann@example.com>", "Subject:\tPlan", "Organizer:\tAnn Lee",
        "Required Attendees:\tBo Chen", "Optional Attendees:\tCy Diaz",
        "Meeting Status:\tNot yet responded"},
       {}},
      {"IPM.Schedule.Meeting.Resp.Tent",
       [](Item& i) {
         i.message().SetSender("Bo Chen", "bo@example.com");
         // The stored attendee string wins. A response class prints no Organizer, and with no Cc
         // recipient there is no Optional line.
         i.Text(kPsetidAppointment, kLidToAttendeesString, "Ann Lee; Bo Chen");
       },
       {"From:\tBo Chen <bo@example.com>", "Required Attendees:\tAnn Lee; Bo Chen",
        "Meeting Status:\tTentatively accepted"},
       {"Optional Attendees:", "Organizer:"}},
      {"ipm.contact",  // classes compare without regard to case
       [](Item& i) {
         i.message().SetSubject("Quick Brown Fox").SetBody("Saw him jump once.");
         i.Tag(kPidDisplayName, "Dr Quick Brown Fox")
             .Tag(kPidCompanyName, "Fence Co")
             .Tag(kPidTitle, "Jumper")
             .Tag(kPidDepartmentName, "Hedges")
             .Tag(kPidBusinessTelephoneNumber, "(123) 456-7890")
             .Tag(kPidMobileTelephoneNumber, "(456) 789-0123")
             .Tag(kPidBusinessFaxNumber, "(345) 678-9012")
             .Tag(kPidHomeAddressCity, "Shelbyville")
             .Tag(kPidBusinessHomePage, "www.quickfox.example");
         // The first name already contains its address and prints as is. The second pair prints as
         // "name <address>". The empty third slot prints no "E-mail 3:".
         i.Text(kPsetidAddress, kLidEmail1DisplayName, "Quick Brown Fox (fox@example.com)")
             .Text(kPsetidAddress, kLidEmail1EmailAddress, "fox@example.com")
             .Text(kPsetidAddress, kLidEmail1DisplayName + kLidEmailStep, "Fox at home")
             .Text(kPsetidAddress, kLidEmail1EmailAddress + kLidEmailStep, "fox@home.example")
             .Text(kPsetidAddress, kLidWorkAddressStreet, "12 Lazy Dog Lane")
             .Text(kPsetidAddress, kLidWorkAddressCity, "Springfield")
             .Text(kPsetidAddress, kLidWorkAddressPostalCode, "01234")
             .Text(kPsetidAddress, kLidWorkAddressCountry, "United States");
         // 946598400 is midnight UTC on 31 December 1999, printed as that day.
         i.message().Props().SetTime(kPidBirthday, testing::FileTimeFromUnix(946598400));
       },
       {"Full Name:\tDr Quick Brown Fox", "Company:\tFence Co", "Job Title:\tJumper",
        "Department:\tHedges", "E-mail:\tQuick Brown Fox (fox@example.com)",
        "E-mail 2:\tFox at home <fox@home.example>", "Business:\t(123) 456-7890",
        "Mobile:\t(456) 789-0123", "Business Fax:\t(345) 678-9012",
        "Business Address:\t12 Lazy Dog Lane, Springfield 01234, United States",
        "Home Address:\tShelbyville", "Web Page:\twww.quickfox.example",
        "Birthday:\tFriday, December 31, 1999", "Saw him jump once."},
       {"E-mail 3:", "Home:", "Other Address:"}},
      {"IPM.Task",
       [](Item& i) {
         i.message().SetSubject("Must jump").SetBody("He must.");
         // The dates are midnight UTC: 1487462400 is 19 February 2017. Efforts of 480 and 90
         // minutes print as 8 and 1.50 hours.
         i.Time(kPsetidTask, kLidTaskStartDate, 1487462400)
             .Time(kPsetidTask, kLidTaskDueDate, 1489104000)
             .Int(kPsetidTask, kLidTaskStatus, 1)
             .Text(kPsetidTask, kLidTaskOwner, "Tim Allison")
             .Int(kPsetidTask, kLidTaskEstimatedEffort, 480)
             .Int(kPsetidTask, kLidTaskActualEffort, 90)
             .Time(kPsetidTask, kLidTaskDateCompleted, 1488326400);
         // Set directly, since Item has no helper for doubles. 0.25 prints as 25%.
         i.message().Props().SetDouble(i.Named(kPsetidTask, kLidPercentComplete), 0.25);
         i.message().Props().SetInt32(kPidImportance, 2);
       },
       {"Subject:\tMust jump", "Start Date:\tSunday, February 19, 2017",
        "Due Date:\tFriday, March 10, 2017", "Status:\tIn Progress", "Priority:\tHigh",
        "% Complete:\t25%", "Owner:\tTim Allison", "Total Work:\t8 hours",
        "Actual Work:\t1.50 hours", "Date Completed:\tWednesday, March 1, 2017", "He must."},
       {}},
      {"IPM.TaskRequest",  // the task travels as an attached item
       [](Item& i) {
         i.message().SetSubject("Task Request: Must jump");
         auto task = std::make_shared<MessageBuilder>();
         task->SetMessageClass("IPM.Task");
         // Embedded items share the file's name-to-id map.
         task->Props().SetInt32(i.Named(kPsetidTask, kLidTaskStatus), 0);
         task->Props().SetTime(i.Named(kPsetidTask, kLidTaskDueDate),
                               testing::FileTimeFromUnix(1489104000));
         // The request carries no task fields of its own, so its rows come from this embedded
         // task.
         i.message().AddEmbeddedMessage("Must jump", task);
       },
       {"Subject:\tTask Request: Must jump", "Due Date:\tFriday, March 10, 2017",
        "Status:\tNot Started"},
       {}},
      {"IPM.DistList",
       [](Item& i) {
         i.message().SetSubject("NewGroup");
         const std::uint16_t members = i.Named(kPsetidAddress, kLidDistributionListMembers);
         const std::uint16_t one_offs = i.Named(kPsetidAddress, kLidDistributionListOneOffMembers);
         // The first member is a one-off itself; the second points at a contact and is named
         // by its one-off; the third names nothing readable and is left out.
         const auto ann = testing::OneOffEntryId("Ann Lee", "SMTP", "ann@example.com", true);
         const auto bo = testing::OneOffEntryId("Bo Chen", "SMTP", "bo@example.com", false);
         // The third members and one-offs entries are unreadable in both lists, so only two member
         // lines print.
         i.message().Props().SetMultiBinary(
             members, {testing::WrappedEntryId(0x80, ann),
                       testing::WrappedEntryId(0xC3, std::vector<std::uint8_t>(46, 7)),
                       {1, 2, 3}});
         i.message().Props().SetMultiBinary(one_offs, {ann, bo, {4, 5}});
       },
       {"Subject:\tNewGroup", "Members:\tAnn Lee <ann@example.com>", "Bo Chen <bo@example.com>"},
       {}},
      {"REPORT.IPM.Note.NDR",
       [](Item& i) {
         i.message().SetSender("Mail Delivery System", "postmaster@example.com");
         i.message().SetSubject("Undeliverable: Budget");
         i.Tag(kPidOriginalSubject, "Budget").Tag(kPidOriginalDisplayTo, "Bo Chen");
         // The recipient is listed under the sentence, since this is an undeliverable report.
         i.message().AddRecipient("Bo Chen", "bo@example.com");
       },
       {"Subject:\tUndeliverable: Budget", "Report:\tUndeliverable", "Original Subject:\tBudget",
        "Original To:\tBo Chen",
        "Your message did not reach some or all of the intended recipients. Bo Chen "
        "<bo@example.com>"},
       {}},
      {"REPORT.IPM.Note.IPNRN",
       [](Item& i) {
         i.Tag(kPidOriginalSubject, "Budget");
         i.message().Props().SetTime(kPidReportTime, testing::FileTimeFromUnix(kSentUnix));
         i.message().SetBody("Your message was read by the recipient.");
       },
       {"Report:\tRead", "Original Subject:\tBudget", "Your message was read by the recipient."},
       {}},
      {"IPM.Note.Custom",  // any other class prints as e-mail
       [](Item& i) {
         i.message().SetSubject("Hello");
         // A location on an unlisted class is ignored.
         i.Text(kPsetidAppointment, kLidLocation, "Nowhere");
       },
       {"Subject:\tHello"},
       {"Location:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item item(c.name);
    c.build(item);
    const std::vector<std::string> lines = Lines(Open(item.message())->Page());
    // `at` moves past each match, which enforces order. A missing line leaves it in place, so
    // later lines are still checked.
    auto at = lines.begin();
    for (const std::string& expected : c.lines) {
      const auto found = std::find(at, lines.end(), expected);
      EXPECT_NE(found, lines.end()) << "missing or out of order: " << expected << "\n"
                                    << ::testing::PrintToString(lines);
      if (found != lines.end()) at = found + 1;
    }
    for (const std::string& label : c.absent) {
      for (const std::string& line : lines)
        EXPECT_NE(line.rfind(label, 0), 0u) << line;
    }
  }
}

// A note prints its text and when it was changed: no heading, sender, recipient or subject.
TEST_F(ItemFieldsTest, StickyNotesPrintTheirTextAndDateOnly) {
  Item note("IPM.StickyNote");
  note.message()
      .SetSender("Tim Allison", "tim@example.com")
      .SetDisplayTo("Tim Allison")
      .SetSubject("This is a note")
      .SetSubmitTime(kSentUnix)
      .SetBody("This is a note about the fox");
  note.message().Props().SetTime(msg::kPidLastModificationTime,
                                 testing::FileTimeFromUnix(kSentUnix));
  // ElementsAre requires exactly these two lines. No From, To or Subject line may print for a
  // note.
  EXPECT_THAT(
      Lines(Open(note.message())->Page()),
      ElementsAre("Modified:\tMonday, December 6, 2021 7:05 PM", "This is a note about the fox"));
}

// The item's text leads with its fields, so a joined printout carries them; a text set
// afterwards is the whole text and the header does not repeat them.
TEST_F(ItemFieldsTest, TheItemTextCarriesTheFields) {
  Item task("IPM.Task");
  task.message().SetSubject("Must jump").SetBody("He must.");
  task.Int(msg::kPsetidTask, msg::kLidTaskStatus, 2);
  const auto item = Open(task.message());
  // The fields come first in FieldLines form, then an empty line, then the body.
  EXPECT_EQ(item->Body(), "Status:\tCompleted\r\n\r\nHe must.");
  item->SetBody(item->Body() + "\r\n\r\nMore.");
  const std::vector<std::string> lines = Lines(item->Page());
  // Once the text is set from outside, the page header no longer repeats the field line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Status:\tCompleted"), 0);
  EXPECT_THAT(item->Page().html, HasSubstr("Status:\tCompleted\n\nHe must.\n\nMore."));

  MessageBuilder mail;
  mail.SetBody("Just mail.");
  // A mail class gets no field lines, so its body is unchanged.
  EXPECT_EQ(Open(mail)->Body(), "Just mail.");
}

// A draft shows no time of sending, whatever time the file carries; a received message
// without one shows when it arrived, labelled so.
TEST_F(ItemFieldsTest, TheTimeLineSaysWhatTheTimeIs) {
  struct Case {
    const char* name;
    // When empty, no flags property is written at all.
    std::optional<std::int32_t> flags;
    bool submit;
    bool delivery;
    std::vector<std::string> time_lines;
  };
  const Case cases[] = {
      {"draft with a saved time", 0x8, false, true, {}},
      {"draft with both times", 0x9, true, true, {}},
      {"sent", 0x1, true, true, {"Sent:\tMonday, December 6, 2021 7:05 PM"}},
      {"received without a submit time",
       0x1,
       false,
       true,
       {"Received:\tMonday, December 6, 2021 8:05 PM"}},
      {"no flags", std::nullopt, true, false, {"Sent:\tMonday, December 6, 2021 7:05 PM"}},
      {"no time at all", 0x1, false, false, {}},
  };
  for (const Case& c : cases) {
    MessageBuilder message;
    message.SetSender("Ann Lee", "ann@example.com").SetSubject("Budget");
    if (c.flags) message.Props().SetInt32(testing::prop::kMessageFlags, *c.flags);
    if (c.submit) message.SetSubmitTime(kSentUnix);
    // Delivery is one hour after sending, so a Received line shows 8:05 PM and can be told apart
    // from Sent.
    if (c.delivery)
      message.Props().SetTime(testing::prop::kMessageDeliveryTime,
                              testing::FileTimeFromUnix(kSentUnix + 3600));
    std::vector<std::string> time_lines;
    for (const std::string& line : Lines(Open(message)->Page()))
      if (line.rfind("Sent:", 0) == 0 || line.rfind("Received:", 0) == 0)
        time_lines.push_back(line);
    // An empty expected list means neither a Sent nor a Received line may print.
    EXPECT_THAT(time_lines, ElementsAreArray(c.time_lines)) << c.name;
  }
}

// Attachments are listed as the mail application lists them: by display name, else by the
// file's name.
TEST_F(ItemFieldsTest, AttachmentsAreListedByDisplayName) {
  MessageBuilder message;
  message.SetSubject("Master mail");
  auto inner = std::make_shared<MessageBuilder>();
  inner->SetSubject("Test mail attachment");
  // The embedded item is listed by its display name rather than the long filename set here.
  message.AddEmbeddedMessage("Test mail attachment", inner)
      .props.SetUnicode(testing::prop::kAttachLongFilename, "Untitled Attachment");
  message.AddAttachment("report.pdf", {1});
  // With the long filename removed, the expected list still shows "data.bin". The nameless file is
  // listed as "Chart", its display name.
  message.AddAttachment("data.bin", {2}).props.Remove(testing::prop::kAttachLongFilename);
  message.AddAttachment("", {3}).props.SetUnicode(testing::prop::kDisplayName, "Chart");
  EXPECT_THAT(
      Lines(Open(message)->Page()),
      ::testing::Contains("Attachments:\tTest mail attachment; report.pdf; data.bin; Chart"));
}

// The corpus's items of each class print their fields.
TEST_F(ItemFieldsTest, CorpusItemsPrintTheirFields) {
  // A missing corpus folder skips the whole test, but a listed file missing from it fails.
  const fs::path corpus = fs::path(QUILLMERE_CORPUS_DIR) / "msg";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"msgreader-js/A schedule.msg",
       {"Location:\tA place", "Start:\tWednesday, October 13, 2021 9:30 AM",
        "End:\tWednesday, October 13, 2021 10:00 AM"}},
      {"poi/msgClassAppointment.msg", {"Location:\tunder lazy dog", "Show Time As:\tBusy"}},
      {"msgreader-js/Friday Lunch.msg",
       {"Recurrence:\tevery Friday from 12:00 to 13:00 (UTC+09:00) 大阪、札幌、東京, from 6 "
        "January 2023 until 31 December 2023"}},
      {"aspose-email-net/Email__Meeting with Recurring Occurrences.msg",
       {"Organizer:\tKashif Iqbal", "Required Attendees:\tasposeemail test3"}},
      {"poi/msgClassContact.msg",
       {"Full Name:\tDr Quick Brown Fox Jr", "Company:\tFence Co", "Job Title:\tJumper",
        "Business:\t(123) 456-7890", "Home:\t(234) 567-8901", "Mobile:\t(456) 789-0123",
        "Business Fax:\t(345) 678-9012"}},
      {"msgreader-js/contactUnicode.msg",
       {"Company:\tMy work company", "Web Page:\thttps://example.com"}},
      {"msgreader-js/contactAnsi.msg", {"Company:\tMy work company", "Department:\tMy division"}},
      {"ruby-msg/contact-unicode.msg", {"Mobile:\t(mobile) 0404 123 456"}},
      {"poi/msgClassTask.msg",
       {"Start Date:\tSunday, February 19, 2017", "Due Date:\tFriday, March 10, 2017",
        "Status:\tIn Progress"}},
      {"aspose-email-net/Outlook__NewGroup.msg",
       {"Members:\tUser2 (user2@gmail.com)", "User1 (user1@gmail.com)"}},
      {"poi/msgClassStickyNote.msg",
       {"Modified:\tTuesday, February 28, 2017 6:44 PM",
        "This is a note about the quick brown fox"}},
  };
  for (const Case& c : cases) {
    const fs::path path = corpus / c.file;
    if (!fs::exists(path)) {
      ADD_FAILURE() << "missing from the corpus: " << path;
      continue;
    }
    const std::vector<std::string> lines = Lines(OpenFile(path)->Page());
    // IsSupersetOf ignores order and allows other lines.
    EXPECT_THAT(lines, IsSupersetOf(c.lines)) << c.file;
  }
  // Recurrence on every Monday and Thursday: the words begin so whatever the zone.
  const auto meeting = Lines(
      OpenFile(corpus / "aspose-email-net/Email__Meeting with Recurring Occurrences.msg")->Page());
  // Only the start of the line is checked; the time and zone that follow are not.
  EXPECT_TRUE(std::any_of(meeting.begin(), meeting.end(), [](const std::string& line) {
    return line.rfind("Recurrence:\tevery Monday and Thursday from ", 0) == 0;
  }));
}

}  // namespace
}  // namespace qm::mail
