// The main window on the offscreen platform: every control in its place, user input reaching
// the control objects, the pointer and the shipped pictures.
#include "adapters/qt/MainWindow.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/qt/QtUserInterface.h"
#include "app/Form1.h"
#include "forms/AppState.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm::qt {
namespace {

class MainWindowTest : public testing::Test {
 protected:
  // Members are built in declaration order, so the presenter can use fake_.log and the window can
  // capture closed_. The window binds before Form_Load runs, so everything the load does to the
  // controls must reach widgets that already exist.
  MainWindowTest()
      : form_(fake_.Bundle(), state_, presenter_), window_(form_, [this] { closed_ = true; }) {
    form_.Form_Load();
  }

  fake::FakePlatform fake_;
  AppState state_;
  fake::FakeWindowPresenter presenter_{fake_.log};
  Form1 form_;
  bool closed_ = false;
  MainWindow window_;
};

// For each control of the form, checks its widget, parent, pixel geometry and object name, then
// spot-checks captions and the state right after loading.
TEST_F(MainWindowTest, EveryVisibleControlHasItsWidgetInItsContainerAndPlace) {
  for (Control* control : form_.Form.Controls()) {
    QWidget* widget = window_.WidgetFor(*control);
    // Common dialogs and the skin framework get no widget, so WidgetFor returns null for them.
    if (control->Kind() == ControlKind::kCommonDialog ||
        control->Kind() == ControlKind::kSkinFramework) {
      EXPECT_EQ(widget, nullptr) << control->Name();
      continue;
    }
    ASSERT_NE(widget, nullptr) << control->Name();
    // The widget's parent must be the widget of the control's container, so frames nest on screen
    // as they do in the form.
    EXPECT_EQ(widget->parentWidget(), window_.WidgetFor(*control->Container())) << control->Name();
    const TwipRect& r = control->Geometry();
    // Geometry is kept in twips; each edge goes through Pixels on its own.
    EXPECT_EQ(widget->geometry(), QRect(window_.Pixels(r.left), window_.Pixels(r.top),
                                        window_.Pixels(r.width), window_.Pixels(r.height)))
        << control->Name();
    EXPECT_EQ(widget->objectName().toStdString(), control->Name());
  }
  // 7800 twips / 1440 per inch * 96 dpi = 520 pixels, so this fixes the scale that every other
  // geometry check depends on.
  EXPECT_EQ(window_.Pixels(7800), 520);  // 96 dpi offscreen
  EXPECT_EQ(window_.size(), QSize(536, 595));
  EXPECT_EQ(window_.windowTitle(), "Quillmere");
  EXPECT_EQ(qobject_cast<QPushButton*>(window_.WidgetFor(form_.PushButton2))->text(),
            "Start Printing");
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_.WidgetFor(form_.Frame3))->title(),
            "Pause X Seconds Between Prints");
  EXPECT_EQ(qobject_cast<QProgressBar*>(window_.WidgetFor(form_.ProgressBar1))->text(),
            "Progress Bar");
  EXPECT_FALSE(window_.WidgetFor(form_.ListView1)->toolTip().isEmpty());
  // Frame2 starts disabled after loading. Choosing Option3 enables it, and choosing Option4
  // disables it again.
  EXPECT_FALSE(window_.WidgetFor(form_.Frame2)->isEnabled());
}

TEST_F(MainWindowTest, UserInputDrivesTheControlObjects) {
  // The window is shown so that the simulated mouse and key events are delivered.
  window_.show();
  auto* option3 = qobject_cast<QRadioButton*>(window_.WidgetFor(form_.Option3));
  // The click lands 8 pixels in, on the left side where the radio indicator is, and halfway down.
  QTest::mouseClick(option3, Qt::LeftButton, {}, QPoint(8, option3->height() / 2));
  EXPECT_TRUE(form_.Option3.Value());
  EXPECT_FALSE(form_.Option4.Value());
  EXPECT_FALSE(qobject_cast<QRadioButton*>(window_.WidgetFor(form_.Option4))->isChecked());
  EXPECT_TRUE(window_.WidgetFor(form_.Frame2)->isEnabled());
  // Option values are saved as the strings "True" and "False".
  EXPECT_EQ(fake_.settings.Get("Option3"), "True");

  auto* pause = qobject_cast<QLineEdit*>(window_.WidgetFor(form_.Text2));
  // Selecting all first makes the typed keys replace the old text rather than add to it.
  pause->selectAll();
  QTest::keyClicks(pause, "15");
  EXPECT_EQ(form_.Text2.Text(), "15");
  EXPECT_EQ(fake_.settings.Get("Text2"), "15");

  auto* printers = qobject_cast<QComboBox*>(window_.WidgetFor(form_.Combo1));
  ASSERT_EQ(printers->count(), 2);
  // Emitting activated stands in for the user picking the second printer. The setting saves the
  // list index, not the printer's name.
  emit printers->activated(1);
  EXPECT_EQ(form_.Combo1.Text(), "Tarnwick PDF Writer");
  EXPECT_EQ(fake_.settings.Get("Combo1"), "1");

  QTest::mouseClick(window_.WidgetFor(form_.PushButton11), Qt::LeftButton);
  ASSERT_FALSE(fake_.ui.messages.empty());
  // rfind(prefix, 0) == 0 is a starts-with check, so the rest of the message may change freely.
  EXPECT_EQ(fake_.ui.messages.back().text.rfind("Please use this feature", 0), 0u);

  // Code changes show on the widgets too.
  form_.ProgressBar1.SetText("Processing: 100% a.msg");
  form_.ProgressBar1.SetValue(40);
  auto* bar = qobject_cast<QProgressBar*>(window_.WidgetFor(form_.ProgressBar1));
  EXPECT_EQ(bar->text(), "Processing: 100% a.msg");
  EXPECT_EQ(bar->value(), 40);

  // Closing runs closeEvent, which unloads the form and then calls on_closed_.
  window_.close();
  EXPECT_TRUE(closed_);
}

// Performs an assistive tool's action on a widget, as a screen reader does over AT-SPI.
void DoAccessibleAction(QWidget* widget, const QString& action) {
  // An ASSERT in a void helper ends only the helper. The calling test records the fatal failure
  // and goes on.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  // On failure, prints the actions the widget does offer.
  ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(action))
      << accessible->actionInterface()->actionNames().join(",").toStdString();
  accessible->actionInterface()->doAction(action);
}

TEST(MainWindowOptions, AClickAKeyAndAnAssistiveToggleAllChooseTheRoute) {
  using Way = std::function<void(QRadioButton*)>;
  // Each way of choosing is a callable on the radio button, so the same checks run once per way.
  const std::pair<const char*, Way> ways[] = {
      {"click", [](QRadioButton* r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, 8)); }},
      {"space key",
       [](QRadioButton* r) {
         // The space key reaches the radio button only if it has focus.
         r->setFocus();
         QTest::keyClick(r, Qt::Key_Space);
       }},
      {"assistive toggle",
       [](QRadioButton* r) { DoAccessibleAction(r, QAccessibleActionInterface::toggleAction()); }},
  };
  // Each way gets a fresh platform, state, form and window, so settings and writes from an earlier
  // way cannot leak into this one.
  for (const auto& [name, choose] : ways) {
    fake::FakePlatform fake;
    AppState state;
    fake::FakeWindowPresenter presenter{fake.log};
    Form1 form(fake.Bundle(), state, presenter);
    // A null on_closed is allowed, because closeEvent calls it only when it is set.
    MainWindow window(form, nullptr);
    form.Form_Load();
    window.show();
    auto* option3 = qobject_cast<QRadioButton*>(window.WidgetFor(form.Option3));
    auto* option4 = qobject_cast<QRadioButton*>(window.WidgetFor(form.Option4));

    choose(option3);
    EXPECT_TRUE(form.Option3.Value()) << name;
    EXPECT_FALSE(form.Option4.Value()) << name;
    EXPECT_TRUE(option3->isChecked()) << name;
    EXPECT_FALSE(option4->isChecked()) << name;
    EXPECT_EQ(fake.settings.Get("Option3"), "True") << name;
    EXPECT_EQ(fake.settings.Get("Option4"), "False") << name;
    EXPECT_TRUE(window.WidgetFor(form.Frame2)->isEnabled()) << name;

    // Choosing the chosen option again changes nothing, and it stays shown as chosen.
    fake.settings.writes.clear();
    // The writes were cleared just before, so the emptiness check below sees only what this
    // repeated choice wrote.
    choose(option3);
    EXPECT_TRUE(form.Option3.Value()) << name;
    EXPECT_TRUE(option3->isChecked()) << name;
    EXPECT_FALSE(option4->isChecked()) << name;
    EXPECT_TRUE(fake.settings.writes.empty()) << name;

    choose(option4);
    EXPECT_TRUE(form.Option4.Value()) << name;
    EXPECT_FALSE(option3->isChecked()) << name;
    EXPECT_FALSE(window.WidgetFor(form.Frame2)->isEnabled()) << name;
  }
}

// What AT-SPI's setTextContents does (replace all of the text), and setting the value.
void SetTextAsAnAssistiveTool(QWidget* widget, const QString& text, bool as_value) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  ASSERT_NE(accessible, nullptr);
  if (as_value) {
    // The value path sets the whole text in one call.
    accessible->setText(QAccessible::Value, text);
    return;
  }
  ASSERT_NE(accessible->textInterface(), nullptr);
  ASSERT_NE(accessible->editableTextInterface(), nullptr);
  // Replacing from 0 to characterCount replaces the whole text, as AT-SPI's setTextContents does.
  accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(),
                                                   text);
}

TEST_F(MainWindowTest, TextSetByAnAssistiveToolIsTheBoxsValueAndRaisesChangeOnce) {
  window_.show();
  int changes = 0;
  // Wraps the form's own Change handler and still calls it, so the setting keeps being written
  // while the calls are counted. previous is captured by value when the wrapper is made.
  form_.Text2.Change = [this, &changes, previous = form_.Text2.Change] {
    ++changes;
    if (previous) previous();
  };
  auto* pause = qobject_cast<QLineEdit*>(window_.WidgetFor(form_.Text2));
  const std::pair<const char*, bool> ways[] = {{"replace the text", false},
                                               {"set the value", true}};
  // Pre-incremented on each pass (13, then 14), so each way sets a value different from the
  // current one and a change must be raised.
  int pause_seconds = 12;
  for (const auto& [name, as_value] : ways) {
    changes = 0;
    const std::string seconds = std::to_string(++pause_seconds);
    SetTextAsAnAssistiveTool(pause, QString::fromStdString(seconds), as_value);
    EXPECT_EQ(pause->text().toStdString(), seconds) << name;
    EXPECT_EQ(form_.Text2.Text(), seconds) << name;
    EXPECT_EQ(fake_.settings.Get("Text2"), seconds) << name;
    // Exactly one Change means the widget's own update is not echoed back as a second change.
    EXPECT_EQ(changes, 1) << name;
  }
  // Typing and text the program sets are each one change too, never echoed back.
  changes = 0;
  pause->selectAll();
  // With all selected, the key 7 replaces "14" with "7".
  QTest::keyClick(pause, Qt::Key_7);
  EXPECT_EQ(form_.Text2.Text(), "7");
  EXPECT_EQ(changes, 1);
  changes = 0;
  // Text set by the program must appear on the widget and raise Change once, not twice.
  form_.Text2.SetText("30");
  EXPECT_EQ(pause->text(), "30");
  EXPECT_EQ(changes, 1);
}

TEST_F(MainWindowTest, TheRouteOptionsAreAnnouncedAsOptionsOfAGroup) {
  window_.show();
  for (Control* control : form_.Form.Controls()) {
    if (control->Kind() != ControlKind::kOptionButton) continue;
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(window_.WidgetFor(*control));
    ASSERT_NE(accessible, nullptr) << control->Name();
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << control->Name();
    // The announced checked state must match the control object's Value for every option button.
    EXPECT_EQ(accessible->state().checked, static_cast<OptionButton*>(control)->Value())
        << control->Name();
  }
  // Still the control objects' choice alone: the program may clear every option of a group.
  form_.Option3.SetValue(true);
  form_.Option3.SetValue(false);
  form_.Option4.SetValue(false);
  EXPECT_FALSE(qobject_cast<QRadioButton*>(window_.WidgetFor(form_.Option3))->isChecked());
  EXPECT_FALSE(qobject_cast<QRadioButton*>(window_.WidgetFor(form_.Option4))->isChecked());
}

TEST_F(MainWindowTest, AnAssistivePressClicksAButton) {
  window_.show();
  // The press action may be handled after the event loop runs, so the loop below polls in 20 ms
  // steps for up to 5000 ms.
  DoAccessibleAction(window_.WidgetFor(form_.PushButton11),
                     QAccessibleActionInterface::pressAction());
  QElapsedTimer waited;
  waited.start();
  while (fake_.ui.messages.empty() && waited.elapsed() < 5000)
    QTest::qWait(20);
  // Exactly one message: a single press must give a single click.
  ASSERT_EQ(fake_.ui.messages.size(), 1u);
  EXPECT_EQ(fake_.ui.messages[0].text.rfind("Please use this feature", 0), 0u);
}

TEST_F(MainWindowTest, AssistiveToolsNameEveryFrameAndBoxByItsOwnCaption) {
  // Text2 is expected to carry the same name as Frame3's caption.
  const std::pair<const Control*, const char*> names[] = {
      {&form_.Frame5, "Print Option"},
      {&form_.Frame2, "Join Option"},
      {&form_.Frame3, "Pause X Seconds Between Prints"},
      {&form_.Frame1, "Select Printer"},
      {&form_.Text2, "Pause X Seconds Between Prints"},
      {&form_.Option1, "Print each MSG separately"},
      {&form_.PushButton3, "Move Up"},
  };
  for (const auto& [control, name] : names) {
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(window_.WidgetFor(*control));
    ASSERT_NE(accessible, nullptr) << control->Name();
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), name) << control->Name();
  }
}

TEST_F(MainWindowTest, TheHandCursorIsShownAsItWasReadAtStartUp) {
  // The shipped cursor is copied into a temporary folder so that it can be deleted without
  // touching the shipped file.
  QTemporaryDir folder;
  const QString cursor = folder.filePath("HAND-M.CUR");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/HAND-M.CUR", cursor));
  const QString garbage = folder.filePath("garbage.cur");
  QFile bad(garbage);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a cursor");
  bad.close();

  QtUserInterface ui;
  try {
    // An unreadable cursor must raise a Failure numbered 481, not be accepted.
    ui.LoadPicture(garbage.toStdString());
    ADD_FAILURE() << "an unreadable cursor was taken";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), 481);
  }
  ui.LoadPicture(cursor.toStdString());
  // Gone from the disk after start-up: the pointer shows what was read then.
  ASSERT_TRUE(QFile::remove(cursor));
  form_.Form.SetMouseIcon(cursor.toStdString());
  window_.show();
  // Hovering PushButton1 switches the form's pointer to the custom one.
  QTest::mouseMove(window_.WidgetFor(form_.PushButton1), QPoint(14, 14));
  EXPECT_EQ(form_.Form.MousePointer(), pointer::kCustom);
  EXPECT_EQ(window_.cursor().shape(), Qt::BitmapCursor);
  EXPECT_FALSE(window_.cursor().pixmap().isNull());
}

TEST(AddFilesDialog, ShowsItsOneFilterOnce) {
  fake::FakePlatform fake;
  QtUserInterface ui;
  Platform bundle = fake.Bundle();
  // Every service comes from the fake bundle except the user interface, so the real Qt file dialog
  // opens.
  Platform platform{ui,
                    bundle.clock,
                    bundle.settings,
                    bundle.registry,
                    bundle.printers,
                    bundle.processes,
                    bundle.shell,
                    bundle.automation,
                    bundle.files,
                    bundle.skin};
  AppState state;
  fake::FakeWindowPresenter presenter{fake.log};
  Form1 form(platform, state, presenter);
  QStringList shown;
  // The timer fires inside the dialog's modal event loop, while RaiseClick is still blocked in it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->nameFilters();
    // Rejecting cancels the dialog, which is why the list stays empty afterwards.
    dialog->reject();
  });
  form.PushButton1.RaiseClick();
  // The description already shows its pattern, so the filter must not repeat it.
  EXPECT_EQ(shown, QStringList{"MSG Files (*.msg)"});
  EXPECT_EQ(form.ListView1.Count(), 0);
}

TEST_F(MainWindowTest, ThePointerFollowsTheWindowsPointerValue) {
  window_.show();
  // Over PushButton1 the pointer is custom; at (2,2) on the window itself it falls back to the
  // default arrow.
  QTest::mouseMove(window_.WidgetFor(form_.PushButton1), QPoint(10, 10));
  EXPECT_EQ(form_.Form.MousePointer(), pointer::kCustom);
  QTest::mouseMove(&window_, QPoint(2, 2));
  EXPECT_EQ(form_.Form.MousePointer(), pointer::kDefault);
  EXPECT_EQ(window_.cursor().shape(), Qt::ArrowCursor);
  // Setting the hourglass value must change the Qt cursor at once, without any mouse movement.
  form_.Form.SetMousePointer(pointer::kHourglass);
  EXPECT_EQ(window_.cursor().shape(), Qt::WaitCursor);
}

// Needs the private server of scripts/test-cups.sh (make test starts it).
TEST(PrinterBox, ListsThePrivateCupsQueueBeforeTheBuiltInPrinter) {
  const char* queue = std::getenv("QUILLMERE_TEST_QUEUE");
  // An unset or empty variable means no private server is running, so the test is skipped rather
  // than failed.
  if (queue == nullptr || *queue == '\0') GTEST_SKIP() << "no private CUPS server running";
  fake::FakePlatform fake;
  QTemporaryDir config;
  // The registry lives in a temporary folder so the test never touches the user's own
  // configuration.
  linux_platform::FileRegistry registry(config.filePath("registry.ini").toStdString(),
                                        config.path().toStdString());
  linux_platform::CupsPrinters printers(registry);
  Platform platform = fake.Bundle();
  // The same services as the fake bundle, with only the printers swapped for the real CUPS ones.
  Platform real_printers{platform.ui,    platform.clock,     platform.settings, platform.registry,
                         printers,       platform.processes, platform.shell,    platform.automation,
                         platform.files, platform.skin};
  AppState state;
  fake::FakeWindowPresenter form_presenter{fake.log};
  Form1 form(real_printers, state, form_presenter);
  MainWindow window(form, nullptr);
  form.Form_Load();
  auto* box = qobject_cast<QComboBox*>(window.WidgetFor(form.Combo1));
  ASSERT_NE(box->findText(queue), -1);
  // The CUPS queue must come before the built-in PDF writer in the box.
  EXPECT_LT(box->findText(queue), box->findText("Tarnwick PDF Writer"));
  // The widget's entries must match the control's entries one for one.
  EXPECT_EQ(box->count(), form.Combo1.ListCount());
  EXPECT_FALSE(box->currentText().isEmpty());  // the default printer is selected
  // Loading must not have reported an error through the message boxes.
  for (const auto& m : fake.ui.messages)
    EXPECT_NE(m.caption, "Application Error") << m.text;
}

TEST(ShippedPictures, QtReadsTheHandCursorAndTheDragIcon) {
  const std::string folder = QCoreApplication::applicationDirPath().toStdString();
  // Each shipped picture must decode with Qt's image readers and be at least 32 pixels wide.
  for (const char* name :
       {"HAND-M.CUR", "drag.ico", "quillmere.png", "moveup.png", "movedown.png"}) {
    QImageReader reader(QString::fromStdString(folder + "/" + name));
    QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << name << ": " << reader.errorString().toStdString();
    EXPECT_GE(image.width(), 32) << name;
  }
}

TEST(QtUserInterface, BuildsTheOpenDialogsResultAndFilters) {
  // No file gives an empty string, and one file gives its full path.
  EXPECT_EQ(OpenDialogResult({}, 100), "");
  EXPECT_EQ(OpenDialogResult({"/data/a.msg"}, 100), "/data/a.msg");
  // Several files give their shared folder, then each name, all separated by NULs. "/data" + NUL +
  // "a.msg" + NUL + "b c.msg" is 19 bytes, so the length must be given explicitly to keep the
  // embedded NULs.
  EXPECT_EQ(OpenDialogResult({"/data/a.msg", "/data/b c.msg"}, 100),
            std::string("/data\0a.msg\0b c.msg", 19));
  // At the root, the folder stays "/": 1 + 1 + 5 + 1 + 5 = 13 bytes.
  EXPECT_EQ(OpenDialogResult({"/a.msg", "/b.msg"}, 100), std::string("/\0a.msg\0b.msg", 13));
  try {
    // The two-file result takes 17 bytes, more than the 10 allowed, so a kBufferTooSmall Failure
    // is raised.
    OpenDialogResult({"/data/a.msg", "/data/b.msg"}, 10);
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), err::kBufferTooSmall);
  }
  // Filters come in description|patterns pairs. Each pair becomes "description (patterns)", with
  // ';' between patterns turned into a space.
  EXPECT_EQ(QtNameFilters("MSG Files|*.msg"), std::vector<std::string>{"MSG Files (*.msg)"});
  EXPECT_EQ(QtNameFilters("A|*.a;*.b|All|*.*"),
            (std::vector<std::string>{"A (*.a *.b)", "All (*.*)"}));
  // A description that shows its patterns keeps them once; other parentheses do not count.
  EXPECT_EQ(QtNameFilters("MSG Files (*.msg)|*.msg"),
            std::vector<std::string>{"MSG Files (*.msg)"});
  // The description's parentheses hold a different pattern, so the real patterns are still
  // appended.
  EXPECT_EQ(QtNameFilters("Text (*.txt)|*.msg"), std::vector<std::string>{"Text (*.txt) (*.msg)"});
  // CR LF and a lone CR each become one LF: "a\r\nb\r\rc" gives a, LF, b, LF, LF, c.
  EXPECT_EQ(PlainLineBreaks("a\r\nb\r\rc"), "a\nb\n\nc");
}

}  // namespace
}  // namespace qm::qt
