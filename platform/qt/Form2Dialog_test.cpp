// The PDF output folder dialog drives Form2: typing saves, OK and Escape both close with the
// closing steps, the browse button reaches the picker.
#include "platform/qt/Form2Dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"
#include "windows/Form2.h"

namespace qm::qt {
namespace {

// Each test gets a fresh fake platform, a fresh app state and a Form2 built on both.
class Form2DialogTest : public ::testing::Test {
 protected:
  fake::FakePlatform fake;
  AppState state;
  Form2 form{fake.Bundle(), state};
};

TEST_F(Form2DialogTest, ShowsTheLoadedFolderAndTypingSavesIt) {
  form.Form_Load();
  Form2Dialog dialog(form);
  dialog.show();
  EXPECT_EQ(dialog.PathEdit()->text(), "/home/user/Desktop/");
  EXPECT_EQ(dialog.windowTitle(), "Quillmere");
  EXPECT_EQ(dialog.OkButton()->text(), "OK");
  // clear() is not a user edit and emits no textEdited, but each typed key does. So the saved
  // setting ends as the full typed text.
  dialog.PathEdit()->clear();
  QTest::keyClicks(dialog.PathEdit(), "/srv/pdf/");
  EXPECT_EQ(fake.settings.Get("Backup Path"), "/srv/pdf/");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(form.Unloaded());
  EXPECT_EQ(state.pdf_output_folder, "/srv/pdf/");
}

TEST_F(Form2DialogTest, EscapeAlsoTakesTheFolder) {
  form.Form_Load();
  Form2Dialog dialog(form);
  dialog.show();
  // Escape goes through done(), not closeEvent, yet Unload still takes the folder that is shown.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(form.Unloaded());
  EXPECT_EQ(state.pdf_output_folder, "/home/user/Desktop/");
}

TEST_F(Form2DialogTest, TheBrowseButtonFillsTheTextFromThePicker) {
  // Form_Load is not called here. The expectation shows the picked folder gaining a trailing
  // separator.
  Form2Dialog dialog(form);
  dialog.show();
  fake.ui.folder_answers = {"/srv/out"};
  QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.PathEdit()->text(), "/srv/out/");
}

}  // namespace
}  // namespace qm::qt
