// The print run with the converter route on the test doubles and a host of its own: the route
// and mode table, the waits of each entry in order, the busy guard, failures, the pause and the
// progress.
#include "engine/PrintRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/CommandLine.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakePrintHost.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kPrintProgram = "/opt/quillmere/quillmere-rtfprint";

class PrintRunTest : public ::testing::Test {
 protected:
  PrintRunTest() {
    fake.processes.resources[{kConverterResourceType, kConverterResourceId}] = {0x7f, 'E', 'L',
                                                                                'F'};
    fake.registry.classes_root[kWordPadServerKey] = kPrintProgram;
    fake.files.AddFolder("/tmp");
    fake.files.AddFolder("/mail");
    // The converter writes its RTF file unless the message is unreadable.
    fake.processes.on_start = [this](const std::string& line) {
      std::vector<std::string> argv = SplitCommandLine(line);
      if (argv[0].ends_with("/MSG2RTF")) {
        if (!fake.files.Exists(argv[0])) throw Failure(err::kFileNotFound, "File not found");
        if (argv.size() == 3 && !argv[1].ends_with("bad.msg"))
          fake.files.AddFile(argv[2], "{\\rtf1}");
      } else {
        printed.push_back(argv);
      }
      return 0;
    };
    host.printer = "Office Laser";
    fake.printers.default_printer = "Home Inkjet";
    fake.printers.printers.push_back("Home Inkjet");
  }

  void AddEntries(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
      fake.files.AddFile(path, "msg");
      host.entries.push_back(path);
    }
  }

  // The log without window-event noise: the short naps of the one-second wait are summed.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    int nap_total = 0;
    for (const std::string& entry : fake.log) {
      if (entry.rfind("sleep ", 0) == 0 && std::stoi(entry.substr(6)) < 100) {
        nap_total += std::stoi(entry.substr(6));
        continue;
      }
      if (nap_total) out.push_back("wait " + std::to_string(nap_total));
      nap_total = 0;
      if (entry.rfind("setting ", 0) == 0 || entry == "get default printer") continue;
      out.push_back(entry);
    }
    if (nap_total) out.push_back("wait " + std::to_string(nap_total));
    return out;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& m : fake.ui.messages)
      texts.push_back(m.text);
    return texts;
  }

  fake::FakePlatform fake;
  fake::FakePrintHost host{fake.Bundle(), fake.log};
  std::vector<std::vector<std::string>> printed;
};

TEST_F(PrintRunTest, EmptyListSaysSoAndTouchesNoPrinter) {
  host.Press();
  EXPECT_THAT(Messages(), ElementsAre("No files added."));
  EXPECT_EQ(fake.ui.messages[0].caption, "Quillmere");
  EXPECT_EQ(fake.ui.messages[0].style, mb::kOkOnly);
  EXPECT_TRUE(fake.printers.set_calls.empty());
  EXPECT_FALSE(host.busy);
  host.Press();  // the next press starts again
  EXPECT_EQ(fake.ui.messages.size(), 2u);
}

TEST_F(PrintRunTest, EachEntryWaitsAndPrintsInOrder) {
  AddEntries({"/mail/a.msg"});
  host.pause_text = "2.5";
  fake.log.clear();
  host.Press();
  const std::string folder = "/tmp/quillmere-run-1";
  EXPECT_EQ(Events(),
            (std::vector<std::string>{
                "save default printer",  // before anything changes
                "set default printer Office Laser",
                "private folder " + folder,
                "write " + folder + "/MSG2RTF",
                "executable " + folder + "/MSG2RTF",
                "sleep 1000",
                "set default printer Office Laser",
                "sleep 1000",
                "change notify",
                "delete " + folder + "/a.rtf",
                "wait 1000",
                "start \"" + folder + "/MSG2RTF\" \"/mail/a.msg\" \"" + folder + "/a.rtf\"",
                "sleep 100",
                "start " + std::string(kPrintProgram) + " /p \"" + folder + "/a.rtf\"",
                "sleep 100",
                "delete " + folder + "/a.rtf",
                "sleep 2000",  // the pause: 2.5 rounds to 2
                "delete " + folder + "/MSG2RTF",
                "remove tree " + folder,
                "message: Done.",
                "restore default printer Home Inkjet",
            }));
  EXPECT_EQ(fake.processes.started[0].window_style, window_style::kHidden);
  EXPECT_EQ(fake.processes.started[1].window_style, window_style::kHidden);
  EXPECT_FALSE(fake.files.Exists(folder));
  EXPECT_EQ(fake.printers.default_printer, "Home Inkjet");
  EXPECT_EQ(host.progress.Value(), 0);
  EXPECT_EQ(host.progress.Text(), "Progress Bar");
  EXPECT_EQ(host.pointer, pointer::kDefault);
  EXPECT_FALSE(host.busy);
}

TEST_F(PrintRunTest, ThePdfWriterAsksForTheFolderArmsEachPrintoutAndWaitsAfterIt) {
  AddEntries({"/mail/a.msg", "/other/a.msg"});
  fake.files.AddFolder("/home/user/Desktop");
  host.printer = kPdfWriterPrinterName;
  // The user accepts the folder shown.
  fake.log.clear();
  host.Press();
  std::vector<std::string> events = Events();
  // The folder window comes before anything is printed.
  auto modal = std::find(events.begin(), events.end(), "ask PDF output folder");
  auto first_start = std::find_if(events.begin(), events.end(),
                                  [](const std::string& e) { return e.rfind("start ", 0) == 0; });
  EXPECT_LT(modal, first_start);
  EXPECT_NE(modal, events.end());
  // Per entry: the handshake after the printer switch, and 2000 ms after the printout.
  const std::string armed = "registry Software\\Tarnwick PDF Writer\\OutputFile=";
  EXPECT_THAT(fake.LogOf(armed), ElementsAre(armed + "/home/user/Desktop/a.pdf",
                                             armed + "/home/user/Desktop/a (2).pdf"));
  EXPECT_EQ(std::count(events.begin(), events.end(), "sleep 2000"), 2);
  auto second_entry =
      std::find(events.begin(), events.end(), armed + "/home/user/Desktop/a (2).pdf");
  EXPECT_THAT(std::vector<std::string>(second_entry - 5, second_entry + 5),
              ElementsAre("sleep 2000", "sleep 1000", "set default printer Tarnwick PDF Writer",
                          "sleep 1000", "change notify", armed + "/home/user/Desktop/a (2).pdf",
                          "registry Software\\Tarnwick PDF Writer\\BypassSaveAs=1",
                          "delete /home/user/Desktop/a (2).pdf", "change notify", "sleep 1000"));
}

// A run started on another printer and switched to the PDF writer in the printer box writes
// its PDFs to the folder the host knows, never to the file system's root.
TEST_F(PrintRunTest, ARunSwitchedToThePdfWriterMidRunUsesTheKnownFolder) {
  AddEntries({"/mail/a.msg", "/mail/b.msg"});
  fake.files.AddFolder("/home/user/Known");
  fake.ui.on_do_events = [&] {
    if (host.progress.Text() == "Processing: b.msg") host.printer = kPdfWriterPrinterName;
  };
  host.Press();
  const std::string armed = "registry Software\\Tarnwick PDF Writer\\OutputFile=";
  EXPECT_THAT(fake.LogOf(armed), ElementsAre(armed + "/home/user/Known/b.pdf"));
  EXPECT_TRUE(fake.LogOf("ask PDF output folder").empty());
}

// Every wait of the run (the printer switch, the PDF writer's waits, the second before each
// conversion, the pause) lets the host's window work while it lasts: it repaints and answers.
// Start Printing still does nothing then.
TEST_F(PrintRunTest, EveryWaitLetsTheWindowAnswerAndTheRunStaysAlone) {
  AddEntries({"/mail/a.msg", "/mail/b.msg"});
  fake.files.AddFolder("/home/user/Desktop");
  host.printer = kPdfWriterPrinterName;  // its waits too
  host.pause_text = "5";
  std::set<std::size_t> answered;
  fake.ui.on_do_events = [&] {
    if (!fake.log.back().starts_with("sleep ")) return;
    answered.insert(fake.log.size() - 1);
    host.Press();
  };
  fake.log.clear();
  host.Press();
  std::map<std::string, int> waits;
  for (std::size_t i = 0; i < fake.log.size(); ++i) {
    if (!fake.log[i].starts_with("sleep ")) continue;
    ++waits[fake.log[i]];
    EXPECT_TRUE(answered.count(i)) << fake.log[i] << " at " << i;
  }
  // The same waits as ever, in number and length.
  EXPECT_EQ(waits["sleep 5000"], 2);  // the pause
  EXPECT_EQ(waits["sleep 2000"], 2);  // after each PDF printout
  EXPECT_EQ(waits["sleep 1000"], 6);  // the printer switches and the handshakes
  EXPECT_EQ(printed.size(), 2u);
  EXPECT_EQ(fake.LogOf("save default printer").size(), 1u);
  EXPECT_THAT(Messages(), ElementsAre("Done."));
  EXPECT_FALSE(host.busy);
}

TEST_F(PrintRunTest, RouteAndModeTable) {
  struct Case {
    bool option3, option4, option1, option2;
    bool converter_prints;
    bool done;
  };
  const Case cases[] = {
      {false, true, true, false, true, true},
      {false, true, false, true, true, true},  // join has no effect on this route
      {false, true, false, false, true, true},
      {false, false, true, false, false, false},  // neither route: nothing, no message
      {true, false, true, false, false, false},   // no mail application: nothing, no "Done."
  };
  for (const Case& c : cases) {
    fake::FakePlatform local;
    local.processes.resources[{kConverterResourceType, kConverterResourceId}] = {1};
    local.files.AddFolder("/tmp");
    local.files.AddFile("/mail/a.msg");
    local.processes.on_start = [&](const std::string& line) {
      auto argv = SplitCommandLine(line);
      if (argv.size() == 3) local.files.AddFile(argv[2]);
      return 0;
    };
    fake::FakePrintHost local_host(local.Bundle(), local.log);
    local_host.printer = "Office Laser";
    local_host.entries.push_back("/mail/a.msg");
    local_host.outlook_route = c.option3;
    local_host.converter_route = c.option4;
    local_host.separate = c.option1;
    local_host.joined = c.option2;
    local.log.clear();
    local_host.Press();
    EXPECT_EQ(local.processes.started.size(), c.converter_prints ? 2u : 0u);
    EXPECT_EQ(!local.LogOf("message: Done.").empty(), c.done);
    // Switched and switched back in every case.
    EXPECT_THAT(local.printers.set_calls.front(), "Office Laser");
    EXPECT_EQ(local.printers.set_calls.back(), "Office Laser");
    EXPECT_EQ(local.LogOf("set default printer").back(), "set default printer Office Laser");
    EXPECT_FALSE(local_host.busy);
  }
}

TEST_F(PrintRunTest, ASecondPressDuringTheRunDoesNothing) {
  AddEntries({"/mail/a.msg", "/mail/b.msg"});
  int nested_presses = 0;
  fake.ui.on_do_events = [&] {
    if (nested_presses < 3 && host.busy) {
      ++nested_presses;
      host.Press();
    }
  };
  host.Press();
  EXPECT_EQ(nested_presses, 3);
  EXPECT_EQ(printed.size(), 2u);
  EXPECT_THAT(Messages(), ElementsAre("Done."));
  EXPECT_EQ(fake.LogOf("get default printer").size(), 1u);
  EXPECT_FALSE(host.busy);
}

TEST_F(PrintRunTest, ClosingTheWindowStopsTheRunAtItsNextWaitAndPutsEverythingBack) {
  AddEntries({"/mail/a.msg", "/mail/b.msg"});
  std::size_t closed_at = 0;
  fake.ui.on_do_events = [&] {
    if (closed_at == 0 && host.progress.Text() == "Processing: b.msg") {
      host.interrupted = true;  // the window closes
      closed_at = fake.log.size();
    }
  };
  host.Press();
  // The first entry printed, the second never started; after the close nothing was waited,
  // started or said: the printer went back and the run's folder went away.
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_EQ(
      std::vector<std::string>(fake.log.begin() + static_cast<long>(closed_at), fake.log.end()),
      (std::vector<std::string>{"remove tree /tmp/quillmere-run-1",
                                "restore default printer Home Inkjet"}));
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(host.busy);
}

// A program that fails for one entry: that entry is named once, in the form of its failure,
// and the entries after it are still printed; the run ends with "Done.".
TEST_F(PrintRunTest, AnEntryThatFailsToConvertOrToPrintIsNamedOnceAndTheOthersStillPrint) {
  struct Case {
    const char* failing;  // the program that fails for /mail/bad.msg
    long exit_code;       // of the print program
    bool cannot_start;    // the print program cannot be started at all
    std::string message;
    std::size_t printed;
  };
  const Case cases[] = {
      {"converter", 0, false, "Failed to convert /mail/bad.msg.", 2},
      // The print program could not print (the printer cannot be reached, the PDF cannot be
      // written): it says so by its exit code.
      {"print program", 1, false, "Failed to print /mail/bad.msg.", 3},
      {"print program", 0, true, "Failed to print /mail/bad.msg.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " " + std::to_string(c.exit_code));
    fake::FakePlatform local;
    local.processes.resources[{kConverterResourceType, kConverterResourceId}] = {1};
    local.registry.classes_root[kWordPadServerKey] = kPrintProgram;
    local.files.AddFolder("/tmp");
    std::size_t prints = 0;
    local.processes.on_start = [&](const std::string& line) {
      std::vector<std::string> argv = SplitCommandLine(line);
      const bool bad = line.find("bad.") != std::string::npos;
      if (argv[0].ends_with("/MSG2RTF")) {
        local.processes.exit_code = 0;
        if (!(bad && std::string(c.failing) == "converter")) local.files.AddFile(argv[2]);
        return 0;
      }
      if (bad && c.cannot_start) throw Failure(err::kFileNotFound, "File not found");
      ++prints;
      local.processes.exit_code = bad ? c.exit_code : 0;
      return 1;
    };
    fake::FakePrintHost local_host(local.Bundle(), local.log);
    local_host.printer = "Office Laser";
    for (const char* path : {"/mail/a.msg", "/mail/bad.msg", "/mail/c.msg"})
      local_host.entries.push_back(path);
    local_host.Press();
    std::vector<std::string> texts;
    for (const auto& m : local.ui.messages)
      texts.push_back(m.text);
    EXPECT_THAT(texts, ElementsAre(c.message, "Done."));
    EXPECT_EQ(local.ui.messages[0].caption, "Quillmere");
    EXPECT_EQ(prints, c.printed);
    EXPECT_FALSE(local.files.Exists("/tmp/quillmere-run-1"));  // no RTF file is left either
  }
}

TEST_F(PrintRunTest, AFailingStepMidListIsReportedAndTheRestPrints) {
  AddEntries({"/mail/a.msg", "/mail/b.msg", "/mail/c.msg"});
  // The printer switch of the second entry only is refused.
  fake.ui.on_do_events = [&] {
    bool second = host.progress.Text() == "Processing: b.msg";
    fake.printers.refused =
        second ? std::vector<std::string>{"Office Laser"} : std::vector<std::string>{};
  };
  host.Press();
  EXPECT_EQ(printed.size(), 3u);
  std::vector<std::string> texts = Messages();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[0], HasSubstr("in Veltrop2021/08/31.Form1.PushButton2_Click at line 284"));
  EXPECT_EQ(fake.ui.messages[0].caption, "Application Error");
  EXPECT_EQ(texts[1], "Done.");
}

TEST_F(PrintRunTest, WithoutItsConverterEveryEntryFailsToConvertAndNothingIsLeft) {
  fake.processes.resources.clear();
  AddEntries({"/mail/a.msg", "/mail/b.msg"});
  host.Press();
  std::vector<std::string> texts = Messages();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_THAT(texts[0], HasSubstr("at line 262"));
  EXPECT_THAT(texts[1], HasSubstr("at line 264"));
  EXPECT_EQ(texts[2], "Failed to convert /mail/a.msg.");
  EXPECT_EQ(texts[3], "Failed to convert /mail/b.msg.");
  EXPECT_TRUE(printed.empty());
  EXPECT_FALSE(fake.files.Exists("/tmp/quillmere-run-1"));
}

TEST_F(PrintRunTest, NamesThatLookLikeShellCommandsArePassedAsPlainArguments) {
  AddEntries({"/mail/$(touch x); \"q\" a.msg"});
  host.Press();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0][2], "/tmp/quillmere-run-1/$(touch x); \"q\" a.rtf");
  EXPECT_EQ(SplitCommandLine(fake.processes.started[0].command_line)[1],
            "/mail/$(touch x); \"q\" a.msg");
}

TEST_F(PrintRunTest, PauseTable) {
  struct Case {
    std::string text;
    std::vector<int> pause;  // the pause's sleep, if any
    bool overflow;
  };
  const Case cases[] = {
      {"2.5", {2000}, false},  {"3.5", {4000}, false},
      {"0.5", {}, false},      {"", {}, false},
      {"abc", {}, false},      {"32", {32000}, false},
      {"33", {33000}, false},  {"32767", {32767000}, false},
      {"32767.5", {}, true},   {"40000", {}, true},
      {"-5", {}, false},       {" 7 ", {7000}, false},
      {"1e1", {10000}, false}, {"-40000", {}, true},
  };
  for (const Case& c : cases) {
    fake::FakePlatform local;
    local.processes.resources[{kConverterResourceType, kConverterResourceId}] = {1};
    local.files.AddFolder("/tmp");
    fake::FakePrintHost local_host(local.Bundle(), local.log);
    local_host.printer = "Office Laser";
    local_host.entries.push_back("/mail/bad.msg");  // nothing converts: no poll waits but one
    local_host.pause_text = c.text;
    local_host.Press();
    std::vector<int> long_sleeps;
    for (int ms : local.clock.sleeps) {
      if (ms != 1000 && ms >= 100 && ms != 100) long_sleeps.push_back(ms);
    }
    EXPECT_EQ(long_sleeps, c.pause) << c.text;
    bool reported = false;
    for (const auto& m : local.ui.messages) {
      if (m.text.rfind("Overflow\r\n", 0) == 0 && m.text.find("at line 318") != std::string::npos) {
        reported = true;
      }
    }
    EXPECT_EQ(reported, c.overflow) << c.text;
  }
}

TEST_F(PrintRunTest, ProgressIsTheEntrysShareOfTheList) {
  AddEntries({"/mail/a.msg", "/mail/b.msg", "/mail/c.msg", "/mail/d.msg"});
  std::vector<double> values;
  std::vector<std::string> texts;
  fake.processes.on_start = [&, inner = fake.processes.on_start](const std::string& line) {
    if (!SplitCommandLine(line)[0].ends_with("/MSG2RTF")) {
      values.push_back(host.progress.Value());
      texts.push_back(host.progress.Text());
      EXPECT_EQ(host.pointer, pointer::kHourglass);
    }
    return inner(line);
  };
  host.Press();
  EXPECT_THAT(values, ElementsAre(25, 50, 75, 100));
  EXPECT_THAT(texts, ElementsAre("Processing: a.msg", "Processing: b.msg", "Processing: c.msg",
                                 "Processing: d.msg"));
  EXPECT_EQ(host.progress.Value(), 0);
  EXPECT_EQ(host.progress.Text(), "Progress Bar");
}

TEST_F(PrintRunTest, TheLoopEndIsFixedAtTheStart) {
  AddEntries({"/mail/a.msg"});
  bool added = false;
  fake.ui.on_do_events = [&] {
    if (!added && host.progress.Text() == "Processing: a.msg") {
      added = true;
      host.entries.push_back("/mail/late.msg");
    }
  };
  host.Press();
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(PrintRunTest, PositionsPastSixteenBitsStillPrint) {
  PrintRun run(host, fake.Bundle());
  run.position = 40000;
  EXPECT_EQ(run.position, 40000);
  for (int i = 0; i < 32768; ++i)
    host.entries.push_back("/mail/x.msg");
  run.current_path = "/mail/x.msg";
  run.position = 32768;
  run.EntryProgress(272);
  EXPECT_EQ(host.progress.Value(), 100);
  EXPECT_TRUE(fake.ui.messages.empty());
}

TEST_F(PrintRunTest, PdfBaseNameIsTheFileNameWithoutFolderAndExtension) {
  PrintRun run(host, fake.Bundle());
  EXPECT_EQ(run.PdfBaseName("/mail/Report.final.msg"), "Report.final");
  EXPECT_EQ(run.PdfBaseName("/mail/.msg"), "");  // the handshake's fallback name then
  EXPECT_EQ(run.PdfBaseName("/mail/noext"), "noext");
  host.printer = kPdfWriterPrinterName;
  EXPECT_TRUE(run.PdfCheck());
  host.printer = "tarnwick pdf writer";
  EXPECT_FALSE(run.PdfCheck());
}

}  // namespace
}  // namespace qm
