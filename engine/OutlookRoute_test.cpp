// The route through the mail application, driven through Start Printing with a scripted mail
// application: the order of calls and waits, the joined item, and the failure reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Detection.h"
#include "forms/ErrorReport.h"
#include "testing/FakePlatform.h"
#include "testing/FakePrintHost.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The location part of every error report the host writes. Shorten looks for it followed by "at
// line " to pull out the failed step's number.
constexpr const char* kLocation = "in Veltrop2021/08/31.Form1.PushButton2_Click ";
// Choosing this as the host's printer makes the run take its PDF branches, which the traces show
// as "pdf <name>" entries.
constexpr const char* kPdfPrinter = "Tarnwick PDF Writer";

// Field order matters: the brace lists passed to AddFile give body, To, CC and subject in this
// order.
struct MailValues {
  std::string body, to, cc, subject;
};

// What the route printed: the item's values at its PrintOut.
struct Printout {
  std::string name;
  MailValues values;
  int body_format = 0;
};

// A mail application whose items log their changes, printouts and releases.
struct ScriptedMail {
  // This is the same log the fake platform writes, so mail calls land in order among the waits,
  // printer switches and messages.
  fake::EventLog& log;
  std::map<std::string, MailValues> files;  // by path; missing paths cannot be opened
  // Filled by PrintOut with one record per printout, in print order.
  std::vector<Printout> printouts;
};

// Returns the text after the last '/'. Without a slash, rfind gives npos, npos + 1 wraps to 0, and
// the whole path is returned.
std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return path.substr(slash + 1);
}

// Holds its own copy of the file's values, so joining into an item never changes the values stored
// for that path.
class ScriptedItem : public MailItem {
 public:
  ScriptedItem(ScriptedMail& mail, std::string name, MailValues values)
      : mail_(mail), name_(std::move(name)), values_(std::move(values)) {}
  // Logs when the last shared owner lets go, which lets the traces check where the route resets
  // its items.
  ~ScriptedItem() override { mail_.log.push_back("mail: release " + name_); }

  std::string Body() override { return values_.body; }
  void SetBody(const std::string& body) override { Set("Body", values_.body, body); }
  void SetBodyFormat(int format) override {
    format_ = format;
    mail_.log.push_back("mail: " + name_ + ".BodyFormat = " + std::to_string(format));
  }
  std::string To() override { return values_.to; }
  void SetTo(const std::string& to) override { Set("To", values_.to, to); }
  std::string CC() override { return values_.cc; }
  void SetCC(const std::string& cc) override { Set("CC", values_.cc, cc); }
  std::string Subject() override { return values_.subject; }
  void SetSubject(const std::string& subject) override { Set("Subject", values_.subject, subject); }
  // Records the values and format as they are at this moment, so later changes to the item do not
  // alter the record.
  void PrintOut() override {
    mail_.log.push_back("mail: " + name_ + ".PrintOut");
    mail_.printouts.push_back({name_, values_, format_});
  }

 private:
  void Set(const char* property, std::string& field, const std::string& value) {
    field = value;
    mail_.log.push_back("mail: " + name_ + "." + property + " = " + value);
  }

  ScriptedMail& mail_;
  std::string name_;
  MailValues values_;
  // Items that are never given a format print with 1. The joined route sets kJoinedBodyFormat,
  // which the traces show as 2.
  int format_ = 1;
};

class ScriptedApplication : public MailApplication {
 public:
  explicit ScriptedApplication(ScriptedMail& mail) : mail_(mail) {}
  // Each run shows this twice: once for the detection's object, which is released right away, and
  // once for the route's.
  ~ScriptedApplication() override { mail_.log.push_back("mail: release application"); }

  // Logs the open before the lookup, so a file that cannot be opened still shows as "mail: open"
  // in the trace.
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string& path) override {
    mail_.log.push_back("mail: open " + NameOf(path));
    const auto found = mail_.files.find(path);
    if (found == mail_.files.end()) {
      // The report tests look for this text in the error report's box.
      throw Failure(-2147287038, "Cannot open file: " + path);
    }
    return std::make_shared<ScriptedItem>(mail_, NameOf(path), found->second);
  }

 private:
  ScriptedMail& mail_;
};

class OutlookRouteTest : public ::testing::Test {
 protected:
  // Every creation makes a new ScriptedApplication over the shared mail_, so the detection check
  // and the route each get one. The run defaults to the Outlook route, separate mode and the
  // "Office Laser" printer.
  OutlookRouteTest() {
    fake_.automation.factory = [this] { return std::make_shared<ScriptedApplication>(mail_); };
    host_.printer = "Office Laser";
    host_.ChooseOutlookRoute();
    host_.ChooseSeparate();
  }

  void AddFile(const std::string& name, MailValues values) {
    const std::string path = "/mail/" + name;
    mail_.files[path] = std::move(values);
    host_.entries.push_back(path);
  }
  // The path is listed but absent from mail_.files, so opening it throws.
  void AddUnreadable(const std::string& name) { host_.entries.push_back("/mail/" + name); }

  void Run() {
    // Clearing first keeps the entries logged during setup out of the trace.
    fake_.log.clear();
    host_.Press();
  }

  // The log entries this route's order is about: waits, printer switches and restores, the PDF
  // writer's output path, mail calls and messages.
  std::vector<std::string> Trace() const {
    std::vector<std::string> trace;
    for (const auto& entry : fake_.log) {
      // Registry entries count only when they set OutputFile, which is where the PDF writer's
      // target path appears.
      if (entry.starts_with("sleep ") || entry.starts_with("set default printer ") ||
          entry.starts_with("restore default printer ") || entry.starts_with("mail: ") ||
          entry.starts_with("create ") || entry.starts_with("message: ") ||
          (entry.starts_with("registry ") && entry.find("OutputFile=") != std::string::npos)) {
        trace.push_back(Shorten(entry));
      }
    }
    return trace;
  }

  // Reports show as "report <step>", the PDF writer's output path as "pdf <file name>".
  static std::string Shorten(const std::string& entry) {
    // Keeps only the file name after the last '/' of the output path, such as "pdf JoinedMSG.pdf".
    if (entry.starts_with("registry ")) return "pdf " + entry.substr(entry.rfind('/') + 1);
    const std::string marker = std::string(kLocation) + "at line ";
    const auto at = entry.find(marker);
    if (at == std::string::npos) return entry;
    const auto start = at + marker.size();
    return "report " + entry.substr(start, entry.find('\r', start) - start);
  }

  std::vector<long> ReportedSteps() const {
    std::vector<long> steps;
    for (const auto& entry : Trace())
      if (entry.starts_with("report ")) steps.push_back(std::stol(entry.substr(7)));
    return steps;
  }

  // Members are built in declaration order: the bundle needs fake_, the host needs the bundle and
  // the log, and the mail needs the log. Reordering them would use a member before it exists.
  fake::FakePlatform fake_;
  Platform platform_ = fake_.Bundle();
  fake::FakePrintHost host_{platform_, fake_.log};
  ScriptedMail mail_{fake_.log, {}, {}};
};

// One second, the switch to the chosen printer, then another second. This appears before each
// entry in separate mode and once before the joined printout.
const std::vector<std::string> kPrinterPreparation = {
    "sleep 1000", "set default printer Office Laser", "sleep 1000"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The trace opens with the press switching to the chosen printer and the detection creating and
// releasing an application before the route creates its own. Each item is released before the next
// entry's preparation. Afterwards the progress bar is back at 0 with its idle text, and the host
// is no longer busy.
TEST_F(OutlookRouteTest, SeparateModePrintsEachItemInTurn) {
  AddFile("a.msg", {"Body A", "To A", "", "Subject A"});
  AddFile("b.msg", {"Body B", "To B", "", "Subject B"});
  Run();
  EXPECT_THAT(
      Trace(),
      ElementsAreArray(Concat({
          {"set default printer Office Laser", "create Outlook.Application",
           "mail: release application", "create Outlook.Application"},
          kPrinterPreparation,
          {"mail: open a.msg", "mail: a.msg.PrintOut", "mail: release a.msg"},
          kPrinterPreparation,
          {"mail: open b.msg", "mail: b.msg.PrintOut", "mail: release b.msg",
           "mail: release application", "message: Done.", "restore default printer Office Laser"},
      })));
  ASSERT_EQ(mail_.printouts.size(), 2u);
  EXPECT_EQ(mail_.printouts[1].values.body, "Body B");
  EXPECT_EQ(host_.progress.Value(), 0);
  EXPECT_EQ(host_.progress.Text(), "Progress Bar");
  EXPECT_FALSE(host_.busy);
}

TEST_F(OutlookRouteTest, SeparateModeOnThePdfWriterArmsItAndWaitsAfterThePause) {
  AddFile("Report one.msg", {"x", "", "", ""});
  host_.printer = kPdfPrinter;
  // A pause text of "1" gives a one-second pause after each printout.
  host_.pause_text = "1";
  Run();
  const std::vector<std::string> trace = Trace();
  const std::vector<std::string> expected_tail = {"pdf Report one.pdf",
                                                  "sleep 1000",  // the handshake's own wait
                                                  "mail: open Report one.msg",
                                                  "mail: Report one.msg.PrintOut",
                                                  "sleep 1000",  // the pause of one second
                                                  "sleep 2000",
                                                  "mail: release Report one.msg",
                                                  "mail: release application",
                                                  "message: Done.",
                                                  "restore default printer Office Laser"};
  // Only the tail is compared, since the head is the same start as in the plain run.
  ASSERT_GE(trace.size(), expected_tail.size());
  EXPECT_THAT(
      std::vector<std::string>(trace.end() - static_cast<long>(expected_tail.size()), trace.end()),
      ElementsAreArray(expected_tail));
}

TEST_F(OutlookRouteTest, JoinedModeMergesEveryFileIntoTheFirstAndPrintsOnce) {
  host_.ChooseJoined();
  AddFile("a.msg", {"Body A", "ann@x", "", "Hello"});
  AddFile("b.msg", {"Body B", "", "", ""});
  AddFile("c.msg", {"Body C", "cy@x", "", "Re: Hello"});
  Run();
  // The HTML format is set on a.msg right after it opens and before any join. Each later file is
  // opened, joined into a.msg field by field and released. The printer is prepared only once, just
  // before the single printout.
  EXPECT_THAT(Trace(),
              ElementsAreArray(Concat({
                  {"set default printer Office Laser", "create Outlook.Application",
                   "mail: release application", "create Outlook.Application", "mail: open a.msg",
                   "mail: a.msg.BodyFormat = 2", "mail: open b.msg",
                   "mail: a.msg.Body = Body A\r\n\r\nBody B", "mail: a.msg.To = ann@x ; ",
                   "mail: a.msg.CC =  ; ", "mail: a.msg.Subject = Hello ; ", "mail: release b.msg",
                   "mail: open c.msg", "mail: a.msg.Body = Body A\r\n\r\nBody B\r\n\r\nBody C",
                   "mail: a.msg.To = ann@x ;  ; cy@x", "mail: a.msg.CC =  ;  ; ",
                   "mail: a.msg.Subject = Hello ;  ; Re: Hello", "mail: release c.msg"},
                  kPrinterPreparation,
                  {"mail: a.msg.PrintOut", "mail: release a.msg", "mail: release application",
                   "message: Done.", "restore default printer Office Laser"},
              })));
  ASSERT_EQ(mail_.printouts.size(), 1u);
  EXPECT_EQ(mail_.printouts[0].body_format, 2);
  // Empty CC values still get the separator: "" + " ; " + "" gives " ; ", and the next join gives
  // " ; " + " ; " + "" = " ;  ; ".
  EXPECT_EQ(mail_.printouts[0].values.cc, " ;  ; ");
}

TEST_F(OutlookRouteTest, JoinedModeOnThePdfWriterWaitsAroundTheSinglePrintout) {
  host_.ChooseJoined();
  host_.printer = kPdfPrinter;
  host_.pause_text = "1";
  AddFile("a.msg", {"A", "", "", ""});
  AddFile("b.msg", {"B", "", "", ""});
  Run();
  const std::vector<std::string> trace = Trace();
  // The 1000 ms PDF waits come before and after PrintOut, and the one-second pause follows them.
  const std::vector<std::string> expected_tail = {
      "sleep 1000",           "set default printer Tarnwick PDF Writer",
      "sleep 1000",           "pdf JoinedMSG.pdf",
      "sleep 1000",  // the handshake's own wait
      "sleep 1000",  // before the printout
      "mail: a.msg.PrintOut",
      "sleep 1000",  // after the printout
      "sleep 1000",  // the pause
      "mail: release a.msg",  "mail: release application",
      "message: Done.",       "restore default printer Office Laser"};
  ASSERT_GE(trace.size(), expected_tail.size());
  EXPECT_THAT(
      std::vector<std::string>(trace.end() - static_cast<long>(expected_tail.size()), trace.end()),
      ElementsAreArray(expected_tail));
  // One printer switch when the run starts and one before the joined printout; none per entry.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "set default printer Tarnwick PDF Writer"), 2);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "pdf JoinedMSG.pdf"), 1);
}

// A single entry never reaches the joining branch, yet its item still carries the HTML format and
// its own values.
TEST_F(OutlookRouteTest, JoinedModeWithOneEntryPrintsThatItemInHtmlFormat) {
  host_.ChooseJoined();
  AddFile("only.msg", {"Only body", "to", "cc", "subject"});
  Run();
  ASSERT_EQ(mail_.printouts.size(), 1u);
  EXPECT_EQ(mail_.printouts[0].name, "only.msg");
  EXPECT_EQ(mail_.printouts[0].body_format, 2);
  EXPECT_EQ(mail_.printouts[0].values.body, "Only body");
  EXPECT_EQ(mail_.printouts[0].values.to, "to");
  EXPECT_TRUE(ReportedSteps().empty());
}

TEST_F(OutlookRouteTest, WithoutTheMailApplicationOnlyTheMessageShowsAndThePrinterIsRestored) {
  // Without a factory, creation fails, so only the detection's box shows. The run ends without the
  // "Done." message and with the printer restored.
  fake_.automation.factory = nullptr;
  AddFile("a.msg", {"A", "", "", ""});
  Run();
  EXPECT_THAT(Trace(), ElementsAre("set default printer Office Laser", "create Outlook.Application",
                                   std::string("message: ") + kOutlookNotInstalledMessage,
                                   "restore default printer Office Laser"));
  EXPECT_TRUE(mail_.printouts.empty());
  EXPECT_FALSE(host_.busy);
}

TEST_F(OutlookRouteTest, SeparateModeReportsAnUnreadableFileAndPrintsTheRest) {
  AddFile("a.msg", {"A", "", "", ""});
  AddUnreadable("broken.msg");
  AddFile("c.msg", {"C", "", "", ""});
  Run();
  // Opening broken.msg fails at 160, and printing the item that was never made fails at 162. Both
  // are reported, and c.msg still prints.
  EXPECT_THAT(ReportedSteps(), ElementsAre(160, 162));
  ASSERT_EQ(mail_.printouts.size(), 2u);
  EXPECT_EQ(mail_.printouts[0].name, "a.msg");
  EXPECT_EQ(mail_.printouts[1].name, "c.msg");
  // The first box is the report for broken.msg; the last one is the run's "Done.".
  const auto& report = fake_.ui.messages.at(0).text;
  EXPECT_THAT(report, HasSubstr("Cannot open file: /mail/broken.msg"));
  EXPECT_EQ(fake_.ui.messages.back().text, "Done.");
}

// An entry that is gone from the list by its turn (removed while the run went on) is reported;
// the message before it is not printed again in its place, under a name of its own.
TEST_F(OutlookRouteTest, AnEntryThatVanishedDoesNotPrintThePreviousMessageAgain) {
  host_.printer = kPdfPrinter;
  AddFile("a.msg", {"A", "", "", ""});
  AddFile("b.msg", {"B", "", "", ""});
  // Waits pump events through this hook. Once a.msg has printed, b.msg is removed from the list
  // while the count read at the start is still 2.
  fake_.ui.on_do_events = [this] {
    if (!mail_.printouts.empty() && host_.entries.size() == 2) host_.entries.pop_back();
  };
  Run();
  // The second turn fails to take its entry at 134, and the steps at 136, 160 and 162 fail after
  // it; nothing is printed for that turn.
  EXPECT_THAT(ReportedSteps(), ElementsAre(134, 136, 160, 162));
  ASSERT_EQ(mail_.printouts.size(), 1u);
  EXPECT_EQ(mail_.printouts[0].name, "a.msg");
  for (const auto& entry : Trace())
    EXPECT_NE(entry, "pdf a (2).pdf");
}

// Every wait of the route (the printer switch, the PDF waits, the pause) lets the host's window
// work while it lasts; Start Printing still does nothing then.
TEST_F(OutlookRouteTest, EveryWaitLetsTheWindowAnswerAndTheRunStaysAlone) {
  // Each mode gets its own fake, mail and host here instead of the fixture's, so the two passes
  // share nothing.
  for (bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "joined" : "separate");
    fake::FakePlatform fake;
    ScriptedMail mail{fake.log, {}, {}};
    fake.automation.factory = [&] { return std::make_shared<ScriptedApplication>(mail); };
    fake::FakePrintHost host(fake.Bundle(), fake.log);
    host.printer = kPdfPrinter;
    host.ChooseOutlookRoute();
    if (joined) host.ChooseJoined();
    host.pause_text = "3";
    for (const char* name : {"a.msg", "b.msg"}) {
      mail.files[std::string("/mail/") + name] = {name, "", "", ""};
      host.entries.push_back(std::string("/mail/") + name);
    }
    std::set<std::size_t> answered;
    // Presses Start Printing again during every wait and notes the log position of that wait; the
    // check below requires every sleep to have been answered this way.
    fake.ui.on_do_events = [&] {
      // Only waits trigger a press, so other event pumping leaves the run alone.
      if (!fake.log.back().starts_with("sleep ")) return;
      answered.insert(fake.log.size() - 1);
      host.Press();
    };
    host.Press();
    std::vector<std::string> waits;
    for (std::size_t i = 0; i < fake.log.size(); ++i) {
      if (!fake.log[i].starts_with("sleep ")) continue;
      waits.push_back(fake.log[i]);
      EXPECT_TRUE(answered.count(i)) << fake.log[i] << " at " << i;
    }
    // The pause text "3" must show up as a three-second wait.
    EXPECT_NE(std::find(waits.begin(), waits.end(), "sleep 3000"), waits.end());
    EXPECT_EQ(mail.printouts.size(), joined ? 1u : 2u);
    // The default printer is saved only once, so none of the extra presses started a run of its
    // own.
    EXPECT_EQ(fake.LogOf("save default printer").size(), 1u);
    EXPECT_FALSE(host.busy);
  }
}

TEST_F(OutlookRouteTest, JoinedModeReportsAnUnreadableLaterFileWhichContributesNothing) {
  host_.ChooseJoined();
  AddFile("a.msg", {"A", "ta", "", "sa"});
  AddUnreadable("broken.msg");
  AddFile("c.msg", {"C", "tc", "", "sc"});
  Run();
  // Opening broken.msg fails at 198, and each join step then fails on the missing item; step 214
  // is not reported, and the joined values hold only a and c.
  EXPECT_THAT(ReportedSteps(), ElementsAre(198, 204, 208, 210, 212));
  ASSERT_EQ(mail_.printouts.size(), 1u);
  EXPECT_EQ(mail_.printouts[0].values.body, "A\r\n\r\nC");
  EXPECT_EQ(mail_.printouts[0].values.to, "ta ; tc");
  EXPECT_EQ(mail_.printouts[0].values.subject, "sa ; sc");
}

// The joined printout starts with the first file that opens, so one damaged file at the top
// of the list does not lose the printout of all the others.
TEST_F(OutlookRouteTest, JoinedModeWithAnUnreadableFirstFileJoinsTheRest) {
  host_.ChooseJoined();
  AddUnreadable("broken.msg");
  AddFile("b.msg", {"B", "tb", "", "sb"});
  AddFile("c.msg", {"C", "tc", "", "sc"});
  Run();
  // The failed open at 194 and the format step at 196 are reported. The joined item is still
  // empty, so b.msg becomes it on the next turn and gets the HTML format.
  EXPECT_THAT(ReportedSteps(), ElementsAre(194, 196));
  ASSERT_EQ(mail_.printouts.size(), 1u);
  EXPECT_EQ(mail_.printouts[0].name, "b.msg");
  EXPECT_EQ(mail_.printouts[0].body_format, 2);
  EXPECT_EQ(mail_.printouts[0].values.body, "B\r\n\r\nC");
  EXPECT_EQ(mail_.printouts[0].values.to, "tb ; tc");
}

TEST_F(OutlookRouteTest, JoinedModeWhereNoFileOpensReportsThePrintoutAndStillFinishes) {
  host_.ChooseJoined();
  AddUnreadable("x.msg");
  Run();
  // The joined item never exists, so the printout at 236 fails too, yet the run still ends with
  // "Done.".
  EXPECT_THAT(ReportedSteps(), ElementsAre(194, 196, 236));
  EXPECT_TRUE(mail_.printouts.empty());
  EXPECT_EQ(fake_.ui.messages.back().text, "Done.");
}

TEST_F(OutlookRouteTest, WithNoModeNothingPrintsButTheRunFinishes) {
  // With neither mode chosen, the route creates and releases its application without opening a
  // file.
  host_.separate = false;
  AddFile("a.msg", {"A", "", "", ""});
  Run();
  EXPECT_THAT(Trace(), ElementsAre("set default printer Office Laser", "create Outlook.Application",
                                   "mail: release application", "create Outlook.Application",
                                   "mail: release application", "message: Done.",
                                   "restore default printer Office Laser"));
}

}  // namespace
}  // namespace qm
