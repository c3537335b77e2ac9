// Start-up, the print options, the help texts, the skin and the pointer rule of the main
// window, driven through the control objects with the platform's test doubles.
#include <functional>

#include <gtest/gtest.h>

#include "app/Form1.h"
#include "app/StartupRules.h"
#include "forms/ErrorReport.h"
#include "forms/SettingsStore.h"
#include "forms/Skin.h"
#include "forms/Vendor.h"
#include "pdffolder/Form2.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm {
namespace {

// The location text that every report raised inside Form_Load carries; tests compare whole report
// texts built from it, so it must match the form's own location text exactly.
const std::string kLoad = "in Veltrop2021/08/31.Form1.Form_Load ";

// Builds an expected report with the same formatting the form uses, so expectations follow any
// change to ErrorReportText instead of copying its layout.
std::string ReportText(const std::string& description, const std::string& location, long step) {
  return ErrorReportText(description, location, step);
}

class Form1Test : public testing::Test {
 protected:
  // The step probe is set through a free function and outlives the test. Clearing it here keeps a
  // failure armed by FailStep from firing in a later test.
  ~Form1Test() override { SetStepProbe(nullptr); }

  // The form is owned by form_, so the returned reference stays valid for the rest of the test.
  // Calling Load twice replaces the first form with a new one.
  Form1& Load() {
    form_ = std::make_unique<Form1>(fake_.Bundle(), state_, presenter_);
    form_->Form_Load();
    return *form_;
  }
  // The texts of the reports shown, in order.
  std::vector<std::string> Reports() const {
    // Error reports are told apart from plain message boxes only by their "Application Error"
    // caption. Plain boxes carry the application title instead.
    std::vector<std::string> out;
    for (const auto& m : fake_.ui.messages) {
      if (m.caption == "Application Error") out.push_back(m.text);
    }
    return out;
  }
  // The complement of Reports: every message box whose caption is not "Application Error", in the
  // order shown.
  std::vector<std::string> PlainMessages() const {
    std::vector<std::string> out;
    for (const auto& m : fake_.ui.messages) {
      if (m.caption != "Application Error") out.push_back(m.text);
    }
    return out;
  }
  // Arms the probe so that the form throws a printer Failure each time it reaches this location
  // and step number. The probe stays armed, so every later match throws too.
  void FailStep(const std::string& location, long step) {
    SetStepProbe([location, step](const std::string& at, long number) {
      if (at == location && number == step) throw Failure(err::kPrinterError, "Printer error");
    });
  }

  // Holds every test double. fake_.Bundle() hands the form the platform built over them.
  fake::FakePlatform fake_;
  AppState state_;
  // Shares fake_'s log, so window actions and platform calls land in one ordered log. It must be
  // declared after fake_, because it is initialised from it.
  fake::FakeWindowPresenter presenter_{fake_.log};
  // Declared last so that it is destroyed first, before the fakes and the state it refers to.
  std::unique_ptr<Form1> form_;
};

// With nothing stored, each control keeps its design value and then writes it back through its
// change event.
TEST_F(Form1Test, FirstStartWithAnEmptyStoreShowsTheDesignChoices) {
  Form1& form = Load();
  EXPECT_TRUE(form.Option1.Value());
  EXPECT_FALSE(form.Option2.Value());
  EXPECT_FALSE(form.Option3.Value());
  EXPECT_TRUE(form.Option4.Value());
  EXPECT_FALSE(form.Frame2.Enabled());
  // "0" is the design pause. It is restored as text, not as a number.
  EXPECT_EQ(form.Text2.Text(), "0");
  EXPECT_EQ(form.Combo1.Items(), (std::vector<std::string>{"Office Laser", "Tarnwick PDF Writer"}));
  EXPECT_EQ(form.Combo1.Text(), "Office Laser");
  EXPECT_EQ(form.Form.Caption(), "Quillmere");
  EXPECT_EQ(state_.app_title, "Quillmere");
  ASSERT_EQ(form.ListView1.Columns().size(), 1u);
  EXPECT_EQ(form.ListView1.Columns()[0].heading, "MSG File(s)");
  EXPECT_EQ(form.ListView1.Columns()[0].width_twips, 6500);
  // The default printer list names the PDF writer exactly, so no warning about it is shown.
  EXPECT_TRUE(fake_.ui.messages.empty());
  EXPECT_TRUE(fake_.shell.opened.empty());
  // The default route is Option4, which does not reach the mail-client check that logs "create
  // Outlook".
  EXPECT_TRUE(fake_.LogOf("create Outlook").empty());
  // Restoring raised the controls' events, which wrote their values back.
  EXPECT_EQ(fake_.settings.Get("Option1"), "True");
  EXPECT_EQ(fake_.settings.Get("Option4"), "True");
  // The printer box is stored as its list index, not as the printer's name.
  EXPECT_EQ(fake_.settings.Get("Combo1"), "0");
  EXPECT_EQ(fake_.settings.Get("Text2"), "0");
}

// Each case loads a fresh form over its own store and compares the restored controls.
TEST_F(Form1Test, RestoresStoredChoices) {
  struct Case {
    std::map<std::string, std::string> stored;
    bool option1, option3, frame2_enabled;
    std::string printer;
    std::string pause;
    int outlook_messages;
  };
  // Stored booleans are read without regard to case, and as numbers where 0 is false and any other
  // number true. A true Option3 enables Frame2 and runs the mail-client check, which the fake
  // answers with one "not installed" message. "0.5" rounds half to even, to index 0. Text2 is
  // restored as the text it holds, even "abc" or empty.
  const Case cases[] = {
      {{{"Option1", "False"}, {"Option2", "True"}, {"Option3", "true"}, {"Option4", "FALSE"}},
       false,
       true,
       true,
       "Office Laser",
       "0",
       1},
      {{{"Option1", "0"}, {"Option2", "-1"}, {"Option3", "1"}, {"Option4", "0"}},
       false,
       true,
       true,
       "Office Laser",
       "0",
       1},
      {{{"Combo1", "1"}, {"Text2", "abc"}}, true, false, false, "Tarnwick PDF Writer", "abc", 0},
      {{{"Combo1", "0.5"}}, true, false, false, "Office Laser", "0", 0},  // rounds half to even
      // Selecting Option1 writes the pair back before Option2 is read: a lone stored Option2
      // does not win over the default of Option1.
      {{{"Option2", "True"}}, true, false, false, "Office Laser", "0", 0},
      {{{"Text2", ""}}, true, false, false, "Office Laser", "", 0},
  };
  // Fresh fakes per case keep one case's stored values and messages out of the next case.
  for (const Case& c : cases) {
    fake::FakePlatform fake;
    AppState state;
    for (const auto& [key, value] : c.stored)
      fake.settings.Set(key, value);
    fake::FakeWindowPresenter form_presenter{fake.log};
    Form1 form(fake.Bundle(), state, form_presenter);
    form.Form_Load();
    EXPECT_EQ(form.Option1.Value(), c.option1);
    // The options come in pairs, and exactly one of each pair is set.
    EXPECT_EQ(form.Option2.Value(), !c.option1);
    EXPECT_EQ(form.Option3.Value(), c.option3);
    EXPECT_EQ(form.Option4.Value(), !c.option3);
    EXPECT_EQ(form.Frame2.Enabled(), c.frame2_enabled);
    EXPECT_EQ(form.Combo1.Text(), c.printer);
    EXPECT_EQ(form.Text2.Text(), c.pause);
    int outlook = 0;
    for (const auto& m : fake.ui.messages) {
      // rfind with position 0 is a prefix test.
      if (m.text.rfind("Outlook is not installed", 0) == 0) ++outlook;
    }
    EXPECT_EQ(outlook, c.outlook_messages);
    // None of these stored values is bad, so no error report may appear.
    for (const auto& m : fake.ui.messages)
      EXPECT_NE(m.caption, "Application Error") << m.text;
  }
}

// Each bad stored value fails only its own step. The failure is reported once, and start-up goes
// on to the next step.
TEST_F(Form1Test, BadStoredValuesAreReportedAtTheirStepAndStartUpGoesOn) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::string description;
    long step;
  };
  // The steps are 132, 134, 136 and 138 for Option1 to Option4, and 158 for the printer box. "3"
  // is out of range for a list of two printers (indices 0 and 1). "70000" exceeds a 16-bit number,
  // and "first" is no number at all.
  const Case cases[] = {
      {{{"Option1", "maybe"}}, "Type mismatch", 132},
      {{{"Option1", "False"}, {"Option2", "maybe"}}, "Type mismatch", 134},
      {{{"Option3", "yes"}}, "Type mismatch", 136},
      {{{"Option4", ""}}, "Type mismatch", 138},
      {{{"Combo1", "3"}}, "Invalid property value", 158},  // two printers only
      {{{"Combo1", "first"}}, "Type mismatch", 158},
      {{{"Combo1", "70000"}}, "Overflow", 158},
  };
  for (const Case& c : cases) {
    fake::FakePlatform fake;
    AppState state;
    for (const auto& [key, value] : c.stored)
      fake.settings.Set(key, value);
    fake::FakeWindowPresenter form_presenter{fake.log};
    Form1 form(fake.Bundle(), state, form_presenter);
    form.Form_Load();
    // Exactly one message means no step after the failing one raised a report of its own.
    ASSERT_EQ(fake.ui.messages.size(), 1u) << c.step;
    EXPECT_EQ(fake.ui.messages[0].text, ReportText(c.description, kLoad, c.step));
    EXPECT_EQ(fake.ui.messages[0].style, mb::kExclamation);
    EXPECT_EQ(form.Text2.Text(), "0");  // the last step still ran
    if (c.step == 158) {
      // When step 158 fails, no printer is selected: the index stays at -1 and the box shows no
      // text.
      EXPECT_EQ(form.Combo1.ListIndex(), -1);
      EXPECT_EQ(form.Combo1.Text(), "");
    } else {
      // The option kept the value it had before its step: the design value here.
      const std::map<long, std::pair<OptionButton*, bool>> kept = {{132, {&form.Option1, true}},
                                                                   {134, {&form.Option2, false}},
                                                                   {136, {&form.Option3, false}},
                                                                   {138, {&form.Option4, true}}};
      // Maps each failing step to the option it sets and the design value that option must still
      // hold.
      EXPECT_EQ(kept.at(c.step).first->Value(), kept.at(c.step).second) << c.step;
    }
  }
}

// When the default printer cannot be read, the printer list step fails with the fake's "Printer
// error". The pause restored after it still arrives.
TEST_F(Form1Test, AFailingPrinterListIsReportedAsStep158AndThePauseIsStillRestored) {
  fake_.printers.fail_default = true;
  fake_.settings.Set("Text2", "5");
  Form1& form = Load();
  EXPECT_EQ(Reports(), (std::vector<std::string>{ReportText("Printer error", kLoad, 158)}));
  EXPECT_EQ(form.Text2.Text(), "5");
}

TEST_F(Form1Test, AFailingRouteTestRunsItsBranch) {
  // Without the failure the route through Outlook would enable the join options.
  fake_.settings.Set("Option3", "True");
  fake_.settings.Set("Option4", "False");
  // The test of the route at step 140 throws, so its outcome comes only from the form's handling
  // of the failure.
  FailStep(kLoad, 140);
  Form1& form = Load();
  // Only step 140 fails; the check at step 148 runs and logs once without raising a report.
  EXPECT_EQ(Reports(), (std::vector<std::string>{ReportText("Printer error", kLoad, 140)}));
  EXPECT_FALSE(form.Frame2.Enabled());
  // Start-up went on with the Outlook check of step 148.
  EXPECT_EQ(fake_.LogOf("create Outlook").size(), 1u);
}

// The probe matches by location and number, so each step sharing number 130 throws on its own.
// Each one yields a separate report.
TEST_F(Form1Test, EveryFailingStepThatSharesANumberIsReported) {
  FailStep(kLoad, 130);
  Load();
  // The three steps numbered 130 each fail and each is reported.
  EXPECT_EQ(Reports(), std::vector<std::string>(3, ReportText("Printer error", kLoad, 130)));
  // The title stays empty, which shows its derivation is one of the steps numbered 130.
  EXPECT_EQ(state_.app_title, "");
}

// The PDF writer is matched by exact name, so a printer whose name differs only in case still
// triggers the warning.
TEST_F(Form1Test, WarnsWhenNoPrinterIsNamedExactlyLikeThePdfWriter) {
  fake_.printers.printers = {"Office Laser", "tarnwick pdf writer"};
  Load();
  ASSERT_EQ(fake_.ui.messages.size(), 1u);
  // The warning is a plain box captioned with the derived title, and its text is
  // PdfWriterMissingMessage's text.
  EXPECT_EQ(fake_.ui.messages[0].caption, "Quillmere");
  EXPECT_EQ(fake_.ui.messages[0].style, mb::kOkOnly);
  EXPECT_EQ(fake_.ui.messages[0].text,
            "Tarnwick PDF Writer is not installed. Please follow these instructions:\r\n\r\n"
            "1) Go to Control Panel -> Printers and Faxes to add a local printer.\r\n"
            "2) Choose ''CPW2: (Tarnwick PDF Writer)'' on Select a Printer Port dialog box, "
            "click Next.\r\n"
            "3) Choose a Postscript printer (e.g. HP Color LaserJet PS), click Next.\r\n"
            "4) Enter Tarnwick PDF Writer as Printer name, click Next -> Finish.");
}

// The cursor is looked up as HAND-M.CUR in the application folder, and only an existing file is
// used.
TEST_F(Form1Test, UsesTheHandCursorOnlyWhenItsFileExists) {
  Form1& without = Load();
  EXPECT_EQ(without.Form.MouseIcon(), "");
  // A second platform is needed because the fixture's form has already loaded without the file.
  fake::FakePlatform fake;
  fake.files.AddFolder("/opt/quillmere");
  fake.files.AddFile("/opt/quillmere/HAND-M.CUR");
  AppState state;
  fake::FakeWindowPresenter with_presenter{fake.log};
  Form1 with(fake.Bundle(), state, with_presenter);
  with.Form_Load();
  EXPECT_EQ(with.Form.MouseIcon(), "/opt/quillmere/HAND-M.CUR");
  // The window icon is built from the same folder and kApplicationIconFileName.
  EXPECT_EQ(with.Form.Icon(), "/opt/quillmere/quillmere.png");
}

TEST_F(Form1Test, TheHandCursorIsReadOnceAtStartUpAndAnUnreadableOneFailsStep104) {
  const std::string cursor = "/opt/quillmere/HAND-M.CUR";
  fake_.files.AddFolder("/opt/quillmere");
  fake_.files.AddFile(cursor);
  Form1& form = Load();
  // Start-up loads the cursor picture exactly once.
  EXPECT_EQ(fake_.ui.loaded_pictures, std::vector<std::string>{cursor});
  // Repeated mouse moves over a button and over the form only reuse the picture that start-up
  // read.
  for (int i = 0; i < 41; ++i) {
    form.PushButton1.RaiseMouseMove();
    form.Form.RaiseMouseMove();
  }
  EXPECT_EQ(fake_.ui.loaded_pictures.size(), 1u);  // the moves show what was read
  EXPECT_TRUE(Reports().empty());

  fake::FakePlatform broken;
  broken.files.AddFolder("/opt/quillmere");
  broken.files.AddFile(cursor, "not a cursor");
  // Marking the file unreadable makes the picture load fail with "Invalid picture" at step 104.
  broken.ui.unreadable_pictures.push_back(cursor);
  AppState state;
  fake::FakeWindowPresenter presenter{broken.log};
  Form1 unreadable(broken.Bundle(), state, presenter);
  unreadable.Form_Load();
  ASSERT_EQ(broken.ui.messages.size(), 1u);
  EXPECT_EQ(broken.ui.messages[0].text, ReportText("Invalid picture", kLoad, 104));
  // An empty MouseIcon leaves the standard arrow in place.
  EXPECT_EQ(unreadable.Form.MouseIcon(), "");         // the standard arrow stands in for the hand
  EXPECT_EQ(unreadable.Form.Caption(), "Quillmere");  // and start-up went on
}

TEST_F(Form1Test, OptionClicksWriteBothValuesOfTheirPairAndFollowTheFrameRule) {
  Form1& form = Load();
  // Clearing the log drops the write-back made during start-up, so only the clicks' writes are
  // compared.
  fake_.settings.writes.clear();
  form.Option3.UserClick();
  EXPECT_TRUE(form.Frame2.Enabled());
  form.Option2.UserClick();
  form.Option4.UserClick();
  // Option4 disables Frame2. The Option2 click before it changed the mode, not the frame.
  EXPECT_FALSE(form.Frame2.Enabled());
  EXPECT_TRUE(form.Option2.Value());  // the mode stays as it was
  using Writes = std::vector<std::pair<std::string, std::string>>;
  // Each click writes the clicked option first and its partner second, with both values.
  EXPECT_EQ(fake_.settings.writes, (Writes{{"Option3", "True"},
                                           {"Option4", "False"},
                                           {"Option1", "False"},
                                           {"Option2", "True"},
                                           {"Option3", "False"},
                                           {"Option4", "True"}}));
}

TEST_F(Form1Test, ThePrinterBoxAndThePauseBoxWriteThroughEveryChange) {
  Form1& form = Load();
  fake_.settings.writes.clear();
  // The printer box writes its new index, and the pause box writes on every change of text, an
  // empty text included.
  form.Combo1.SetListIndex(1);
  form.Text2.SetText("");
  form.Text2.SetText("1");
  form.Text2.SetText("15");
  using Writes = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(fake_.settings.writes,
            (Writes{{"Combo1", "1"}, {"Text2", ""}, {"Text2", "1"}, {"Text2", "15"}}));
}

// "quillmere a.msg folder" (a file manager's "Open With") fills the list as dropping the same
// files would: after whatever the start-up put there, a folder as its files.
TEST_F(Form1Test, FilesGivenAtStartAreAddedAsADropOfThemWould) {
  fake_.files.AddFolder("/mail");
  fake_.files.AddFile("/mail/b.msg");
  fake_.files.AddFile("/mail/c.msg");
  fake_.files.AddFile("/a.msg");
  Form1& form = Load();
  // The list is captured after start-up, because the opened files are appended after whatever
  // start-up put there.
  const std::vector<std::string> before = form.ListView1.Items();
  form.OpenFiles({"/a.msg", "/mail"});
  std::vector<std::string> expected = before;
  // A single file is added as given, and a folder is added as its files in order.
  for (const char* path : {"/a.msg", "/mail/b.msg", "/mail/c.msg"})
    expected.push_back(path);
  EXPECT_EQ(form.ListView1.Items(), expected);
  // An empty argument list adds nothing.
  form.OpenFiles({});
  EXPECT_EQ(form.ListView1.Items(), expected);
}

TEST_F(Form1Test, HelpButtonsShowTheirTextsCaptionedWithTheTitle) {
  Form1& form = Load();
  form.PushButton8.RaiseClick();
  form.PushButton9.RaiseClick();
  form.PushButton11.RaiseClick();
  ASSERT_EQ(fake_.ui.messages.size(), 3u);
  // QUILLMERE_VERSION is a string macro joined to the literal at compile time, so the first help
  // text carries the build's version.
  EXPECT_EQ(fake_.ui.messages[0].text,
            std::string("Quillmere " QUILLMERE_VERSION "\r\n\r\n") +
                "Questions? Please contact Team Tarnwick at " + vendor::kContactPage +
                "\r\n\r\nYou need MS Office Outlook installed to use this software.");
  EXPECT_EQ(fake_.ui.messages[1].text,
            "The 'Print without Outlook installed (recommended)' option is recommended.\r\n\r\n"
            "Please use 'Print with Outlook installed' option only if 'Print without Outlook "
            "installed (recommended)' does not work.");
  EXPECT_EQ(fake_.ui.messages[2].text,
            "Please use this feature to slow down the printing process if you are receiving "
            "errors in your physical printouts.");
  // All help texts are plain OK-only boxes captioned with the title.
  for (const auto& m : fake_.ui.messages) {
    EXPECT_EQ(m.caption, "Quillmere");
    EXPECT_EQ(m.style, mb::kOkOnly);
  }
}

TEST_F(Form1Test, AFailingHelpStepShowsTheReportInstead) {
  Form1& form = Load();
  for (auto [button, location] : {std::pair{&form.PushButton8, "PushButton8_Click"},
                                  std::pair{&form.PushButton9, "PushButton9_Click"},
                                  std::pair{&form.PushButton11, "PushButton11_Click"}}) {
    // Each help handler reports under its own location, built as the form's prefix plus the
    // handler's name.
    std::string at = std::string("in Veltrop2021/08/31.Form1.") + location + " ";
    // Clearing the messages lets each round count only its own report.
    fake_.ui.messages.clear();
    // Arming the probe again replaces the previous handler's probe, so only the button clicked in
    // this round fails.
    FailStep(at, 100);
    button->RaiseClick();
    ASSERT_EQ(fake_.ui.messages.size(), 1u);
    EXPECT_EQ(fake_.ui.messages[0].text, ReportText("Printer error", at, 100));
  }
}

TEST_F(Form1Test, TheSkinColoursOnlyTheBackgroundFramesAndOptionsAndOnlyWhenItsFileExists) {
  // Without the skin file nothing changes and the engine is not called.
  Form1& plain = Load();
  // Without the skin file, every control keeps its white background.
  for (Control* control : plain.Form.Controls())
    EXPECT_EQ(control->BackColor(), kColorWhite);
  EXPECT_EQ(plain.Form.BackColor(), kColorWhite);
  EXPECT_TRUE(fake_.skin.calls.empty());

  fake::FakePlatform fake;
  // The skin is found as o.cjs in the folder x under the application folder.
  fake.files.AddFolder("/opt/quillmere/x");
  fake.files.AddFile("/opt/quillmere/x/o.cjs");
  fake.skin.options = 4;
  AppState state;
  fake::FakeWindowPresenter form_presenter{fake.log};
  Form1 form(fake.Bundle(), state, form_presenter);
  // The handle is set before Form_Load because the skin is applied to the window handle, and
  // "apply 77" in the calls shows that.
  form.Form.SetHandle(77);
  form.Form_Load();
  // Only the form, frames and option buttons take the button-face colour. Every other control
  // stays white.
  EXPECT_EQ(form.Form.BackColor(), kColorButtonFace);
  for (Control* control : form.Form.Controls()) {
    bool coloured =
        control->Kind() == ControlKind::kFrame || control->Kind() == ControlKind::kOptionButton;
    EXPECT_EQ(control->BackColor(), coloured ? kColorButtonFace : kColorWhite) << control->Name();
  }
  // The calls show the order: load the file, read the fake's options value of 4 and write back 5,
  // turn on two switches, then apply to the window.
  EXPECT_EQ(fake.skin.calls, (std::vector<std::string>{"load /opt/quillmere/x/o.cjs|", "options 5",
                                                       "switch 5 on", "switch 10 on", "apply 77"}));
}

TEST_F(Form1Test, ARefusedSkinIsReportedAsStep100AndTheRestOfItsStepsDoNotRun) {
  fake_.files.AddFolder("/opt/quillmere/x");
  fake_.files.AddFile("/opt/quillmere/x/o.cjs");
  // The skin load is refused, so the first skin step fails at step 100.
  fake_.skin.fail_load = true;
  Load();
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{ReportText("Unable to load the skin", kLoad, 100)}));
  // After the failed load, none of the skin's later calls is made.
  EXPECT_EQ(fake_.skin.calls.size(), 1u);
}

TEST_F(Form1Test, PointerFollowsTheMouseUnlessTheWindowIsBusy) {
  Form1& form = Load();
  struct Move {
    Control* over;
    int expected;
  };
  // Buttons and the printer box set the custom pointer, while frames and the form restore the
  // default. Option3 has no move handler, so the pointer set by the move before it stays.
  const Move moves[] = {
      {&form.PushButton2, pointer::kCustom},  {&form.Frame1, pointer::kDefault},
      {&form.PushButton11, pointer::kCustom}, {&form.Option3, pointer::kCustom},  // no handler
      {&form.Form, pointer::kDefault},        {&form.PushButton9, pointer::kCustom},
      {&form.Combo1, pointer::kCustom},       {&form.Frame5, pointer::kDefault},
  };
  for (const Move& move : moves) {
    move.over->RaiseMouseMove();
    EXPECT_EQ(form.Form.MousePointer(), move.expected) << move.over->Name();
  }
  // The hourglass marks a busy window, and later moves must leave it as it is.
  form.Form.SetMousePointer(pointer::kHourglass);
  form.PushButton1.RaiseMouseMove();
  form.Frame3.RaiseMouseMove();
  EXPECT_EQ(form.Form.MousePointer(), pointer::kHourglass);
}

TEST(StartupRules, ApplicationTitleDropsTheLastWord) {
  // A caption of one word, or an empty caption, is kept whole. A long caption loses words from the
  // end until it fits in 40 characters.
  const std::pair<std::string, std::string> cases[] = {
      {"Quillmere", "Quillmere"},
      {"Quillmere Batch Printer", "Quillmere Batch"},
      {"", ""},
      {"A very long caption that goes on and on beyond forty characters",
       "A very long caption that goes on and on"},
  };
  for (const auto& [caption, title] : cases)
    EXPECT_EQ(ApplicationTitle(caption), title) << caption;
}

TEST(StartupRules, TheHomePageOpensOnlyWhenSevenIsDrawn) {
  // The number drawn is floor(fraction × 100) + 1. 0.06 and 0.0699 both give 7, while 0.07 gives 8
  // and 0.0 gives 1.
  const std::pair<double, bool> cases[] = {{0.06, true}, {0.0699, true}, {0.07, false},
                                           {0.0, false}, {0.5, false},   {0.9999, false}};
  for (const auto& [fraction, opens] : cases) {
    fake::FakePlatform fake;
    fake.clock.seconds = 3723.25;
    fake.clock.random_values = {fraction};
    EXPECT_EQ(VisitHomePageSometimes(fake.clock, fake.shell, "https://tarnwick.example/"), opens);
    // The generator is seeded once, with the clock's seconds since midnight, before the draw.
    EXPECT_EQ(fake.clock.seeds, std::vector<double>{3723.25});
    EXPECT_EQ(fake.shell.opened.size(), opens ? 1u : 0u);
    if (opens) {
      EXPECT_EQ(fake.shell.opened[0], "https://tarnwick.example/");
    }
  }
  // A fresh platform is used so that the open recorded in the last case does not count here.
  fake::FakePlatform fake;
  fake.clock.random_values = {0.065};
  // An empty address never opens anything, even with a draw that would give 7.
  EXPECT_FALSE(VisitHomePageSometimes(fake.clock, fake.shell, ""));
  EXPECT_TRUE(fake.shell.opened.empty());
}

TEST(SettingsStore, ConvertsTextToBooleans) {
  // Parsing ignores case and surrounding blanks. Any number, exponent form included, counts as
  // true unless it is zero.
  const std::pair<std::string, bool> cases[] = {
      {"True", true}, {"FALSE", false}, {"tRuE", true}, {"0", false},  {"-1", true},
      {"2.5", true},  {" 0 ", false},   {"0.0", false}, {"1e3", true},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(TextToBoolean(text), value) << text;
  // Text that is neither a boolean word nor a complete number fails with Type mismatch. That
  // includes the empty text, "e5" and a trailing "!".
  for (const char* bad : {"maybe", "", "yes", "1x", ".", "True!", "e5"}) {
    try {
      TextToBoolean(bad);
      ADD_FAILURE() << bad;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), err::kTypeMismatch) << bad;
    }
  }
  EXPECT_EQ(BooleanText(true), "True");
  EXPECT_EQ(BooleanText(false), "False");
}

TEST(SettingsStore, ConvertsTextToSixteenBitNumbers) {
  const std::pair<std::string, int> cases[] = {
      {"0", 0}, {"2", 2}, {" 7 ", 7}, {"-32768", -32768}, {"32767", 32767}, {"2.5", 2}, {"3.5", 4},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(TextToInteger16(text), value) << text;
  const std::pair<std::string, long> failures[] = {
      {"32768", err::kOverflow},   {"-40000", err::kOverflow}, {"1e9", err::kOverflow},
      {"abc", err::kTypeMismatch}, {"", err::kTypeMismatch},   {"1,5", err::kTypeMismatch},
  };
  for (const auto& [text, number] : failures) {
    try {
      TextToInteger16(text);
      ADD_FAILURE() << text;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), number) << text;
    }
  }
}

TEST(SettingsStore, ReadsDefaultsForAbsentKeysAndWritesUnderTheApplicationSection) {
  fake::FakePlatform fake;
  EXPECT_EQ(GetSetting(fake.settings, settings::kExtension, settings::kExtensionDefault), "msg");
  // An absent key with no default given reads as the empty text.
  EXPECT_EQ(GetSetting(fake.settings, settings::kCombo1), "");
  SaveSetting(fake.settings, "text2", "abc");
  // The key is stored under the application's section path in front of the name as written.
  EXPECT_EQ(fake.settings.values.count("Tarnwick/Quillmere/text2"), 1u);
  // The read through settings::kText2 finds the value written under "text2".
  EXPECT_EQ(GetSetting(fake.settings, settings::kText2, "0"), "abc");
}

// Every writer of a setting, as the user reaches it once the window is up.
struct SettingsWriter {
  const char* name;
  // Receives the platform as well, so a writer can prepare files or queue dialog answers before
  // acting.
  std::function<void(Form1&, fake::FakePlatform&)> act;
  std::function<void(Form1&)> check;  // the window keeps what the user did
};

// Covers each place a setting is written once the window is up: options, boxes, the PDF folder
// window, the folder import and the sample list.
std::vector<SettingsWriter> SettingsWriters() {
  return {
      {"mode option", [](Form1& f, fake::FakePlatform&) { f.Option2.UserClick(); },
       [](Form1& f) { EXPECT_TRUE(f.Option2.Value() && !f.Option1.Value()); }},
      {"route option", [](Form1& f, fake::FakePlatform&) { f.Option3.UserClick(); },
       [](Form1& f) {
         EXPECT_TRUE(f.Option3.Value() && !f.Option4.Value());
         // Frame2 is enabled at the handler's end, so this shows the refused write did not stop
         // the handler.
         EXPECT_TRUE(f.Frame2.Enabled());  // the handler ran to its end
       }},
      {"printer box", [](Form1& f, fake::FakePlatform&) { f.Combo1.SetListIndex(1); },
       [](Form1& f) { EXPECT_EQ(f.Combo1.Text(), "Tarnwick PDF Writer"); }},
      {"pause box, three keystrokes",
       [](Form1& f, fake::FakePlatform&) {
         for (const char* text : {"1", "15", "150"})
           f.Text2.SetText(text);
       },
       [](Form1& f) { EXPECT_EQ(f.Text2.Text(), "150"); }},
      {"PDF folder box",
       [](Form1& f, fake::FakePlatform& fake) {
         // Form2 is built over the form's own platform, so its writes reach the same refusing
         // store.
         fake::FakeWindowPresenter presenter{fake.log};
         Form2 form2(f.platform(), presenter);
         form2.txtBackupPath.SetText("/srv/pdf/");
         form2.txtBackupPath.SetText("/srv/pdf/x/");
         EXPECT_EQ(form2.txtBackupPath.Text(), "/srv/pdf/x/");
       },
       [](Form1&) {}},
      {"folder import: extension and folder",
       [](Form1& f, fake::FakePlatform& fake) {
         fake.files.AddFolder("/data");
         fake.files.AddFile("/data/a.eml");
         // The queued answers stand in for the user's extension and folder choices, in the order
         // the import asks for them.
         fake.ui.input_answers.push_back("eml");
         fake.ui.folder_answers.push_back("/data");
         f.PushButton4.RaiseClick();
       },
       [](Form1& f) { EXPECT_EQ(f.ListView1.Items().back(), "/data/a.eml"); }},
      {"sample list", [](Form1& f, fake::FakePlatform&) { f.print_list.BuildSampleList(); },
       [](Form1&) {}},
  };
}

TEST_F(Form1Test, ARefusedSettingsWriteIsToldOnceAndTheWindowKeepsWhatTheUserDid) {
  const std::string reason = "Cannot write /home/user/.config/Tarnwick/Quillmere.ini: No space";
  for (const SettingsWriter& writer : SettingsWriters()) {
    fake::FakePlatform fake;
    AppState state;
    fake::FakeWindowPresenter presenter{fake.log};
    Form1 form(fake.Bundle(), state, presenter);
    form.Form_Load();
    // An entry added before the refusal must survive it, which shows a refused write does not
    // reset the list.
    form.ListView1.Add("/m/kept.msg");
    // Start-up's messages are cleared so that only the refusal's message is counted.
    fake.ui.messages.clear();
    fake.settings.refuse_writes = reason;

    EXPECT_NO_THROW(writer.act(form, fake)) << writer.name;
    // At least one refused write, since some writers write several keys in one action.
    EXPECT_GE(fake.settings.refused_writes, 1) << writer.name;
    // However many writes one action makes, the refusal is shown once.
    ASSERT_EQ(fake.ui.messages.size(), 1u) << writer.name;
    EXPECT_EQ(fake.ui.messages[0].text,
              SettingsNotSavedMessage("/home/user/.config/Tarnwick/Quillmere.ini", reason))
        << writer.name;
    EXPECT_EQ(fake.ui.messages[0].caption, "Quillmere") << writer.name;
    EXPECT_EQ(fake.ui.messages[0].style, mb::kOkOnly) << writer.name;
    writer.check(form);
    EXPECT_EQ(form.ListView1.Text(1), "/m/kept.msg") << writer.name;
  }
}

TEST_F(Form1Test, WhatTheStoreRefusedIsStoredWithTheNextWriteAndANewRefusalIsToldAgain) {
  Form1& form = Load();
  fake_.ui.messages.clear();
  fake_.settings.refuse_writes = "Permission denied";
  form.Option2.UserClick();
  form.Text2.SetText("5");
  // Only the extension is answered, so the import ends after writing the extension.
  fake_.ui.input_answers.push_back("eml");  // the import's extension; no folder is picked
  form.PushButton4.RaiseClick();
  EXPECT_EQ(fake_.ui.messages.size(), 1u);  // one run of refusals is told once
  // For the rest of the run the window reads what the user chose, not what is stored.
  EXPECT_EQ(GetSetting(form.platform().settings, settings::kExtension), "eml");

  fake_.settings.refuse_writes.reset();
  fake_.settings.writes.clear();
  form.Text2.SetText("6");
  // The first accepted write also stores every value that was refused before it.
  EXPECT_EQ(fake_.settings.Get("Text2"), "6");
  EXPECT_EQ(fake_.settings.Get("Option1"), "False");
  EXPECT_EQ(fake_.settings.Get("Option2"), "True");
  EXPECT_EQ(fake_.settings.Get("Extension"), "eml");
  // Four writes: the new pause, both values of the mode pair and the extension. The refused pause
  // "5" is not written, since "6" replaced it.
  EXPECT_EQ(fake_.settings.writes.size(), 4u);  // "5" was superseded by "6"
  EXPECT_EQ(fake_.ui.messages.size(), 1u);

  // After an accepted write, a new refusal starts a new run of refusals and is told again.
  fake_.settings.refuse_writes = "No space left on device";
  form.Combo1.SetListIndex(1);
  form.Text2.SetText("7");
  ASSERT_EQ(fake_.ui.messages.size(), 2u);
  EXPECT_NE(fake_.ui.messages[1].text.find("No space left on device"), std::string::npos);
}

// The damaged store is set aside before start-up, and the form tells about it with one plain
// message.
TEST_F(Form1Test, ADamagedSettingsFileSetAsideIsToldOnceAtStartUp) {
  const SetAsideStore damaged{"/home/user/.config/Tarnwick/Quillmere.ini",
                              "/home/user/.config/Tarnwick/Quillmere.ini.bak"};
  fake_.settings.set_aside.push_back(damaged);
  Form1& form = Load();
  EXPECT_EQ(PlainMessages(), std::vector<std::string>{SettingsSetAsideMessage(damaged)});
  EXPECT_EQ(PlainMessages()[0],
            "The settings file /home/user/.config/Tarnwick/Quillmere.ini was damaged, so every "
            "setting went back to its default.\r\n\r\nWhat it held is kept in "
            "/home/user/.config/Tarnwick/Quillmere.ini.bak.");
  EXPECT_EQ(fake_.ui.messages[0].caption, "Quillmere");
  EXPECT_TRUE(Reports().empty());
  form.Option3.UserClick();
  // The click that follows writes normally and adds no second notice.
  EXPECT_EQ(fake_.ui.messages.size(), 1u);
}

}  // namespace
}  // namespace qm
