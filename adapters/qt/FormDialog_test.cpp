// A form's window shown as a dialog through the common binding, with the PDF output folder
// window: typing saves, OK and Escape both close with the closing steps, the browse button
// reaches the picker.
#include "adapters/qt/FormDialog.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "pdffolder/Form2.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm::qt {
namespace {

class FormDialogTest : public ::testing::Test {
 protected:
  QLineEdit* PathEdit() { return qobject_cast<QLineEdit*>(dialog.WidgetFor(form.txtBackupPath)); }
  QPushButton* Button(const Control& control) {
    return qobject_cast<QPushButton*>(dialog.WidgetFor(control));
  }

  fake::FakePlatform fake;
  fake::FakeWindowPresenter presenter{fake.log};
  Form2 form{fake.Bundle(), presenter};
  FormDialog dialog{form.Form};
};

TEST_F(FormDialogTest, ShowsTheLoadedFolderAndTypingSavesIt) {
  form.Form_Load();
  dialog.show();
  EXPECT_EQ(PathEdit()->text(), "/home/user/Desktop/");
  EXPECT_EQ(dialog.windowTitle(), "Quillmere");
  EXPECT_EQ(Button(form.PushButton1)->text(), "OK");
  PathEdit()->clear();
  QTest::keyClicks(PathEdit(), "/srv/pdf/");
  EXPECT_EQ(fake.settings.Get("Backup Path"), "/srv/pdf/");
  QTest::mouseClick(Button(form.PushButton1), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(form.Unloaded());
  EXPECT_EQ(form.PdfOutputFolder(), "/srv/pdf/");
}

// What AT-SPI's setTextContents does: the folder an assistive tool or automation puts in the
// box is the folder the PDFs go to.
TEST_F(FormDialogTest, AFolderSetByAnAssistiveToolIsTheFolderTaken) {
  form.Form_Load();
  dialog.show();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(PathEdit());
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->editableTextInterface(), nullptr);
  accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(),
                                                   "/srv/spoken/");
  EXPECT_EQ(PathEdit()->text(), "/srv/spoken/");
  EXPECT_EQ(fake.settings.Get("Backup Path"), "/srv/spoken/");
  QTest::mouseClick(Button(form.PushButton1), Qt::LeftButton);
  EXPECT_EQ(form.PdfOutputFolder(), "/srv/spoken/");
}

TEST_F(FormDialogTest, EscapeAlsoTakesTheFolder) {
  form.Form_Load();
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(form.Unloaded());
  EXPECT_EQ(form.PdfOutputFolder(), "/home/user/Desktop/");
}

TEST_F(FormDialogTest, TheBrowseButtonFillsTheTextFromThePicker) {
  dialog.show();
  fake.ui.folder_answers = {"/srv/out"};
  QTest::mouseClick(Button(form.PushButton2), Qt::LeftButton);
  EXPECT_EQ(PathEdit()->text(), "/srv/out/");
}

TEST_F(FormDialogTest, FocusSelectsTheWholeFolderAndTheWindowTakesTheTwipsRule) {
  form.Form_Load();
  dialog.show();
  PathEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(PathEdit()->selectedText(), "/home/user/Desktop/");
  // One rule for every window: 15 twips to a pixel at 96 dpi.
  EXPECT_EQ(dialog.size(), QSize(480, 140));
  EXPECT_EQ(PathEdit()->geometry(), QRect(16, 24, 384, 23));
}

}  // namespace
}  // namespace qm::qt
