// Where the file dialogs open: home at first, then where each one was last used, in this run
// and after a restart; a folder that went, or a store that is damaged or not a plain file,
// gives home. The dialogs are answered without being shown.
#include "adapters/qt/DialogFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "adapters/qt/QtUserInterface.h"

namespace qm::qt {
namespace {

WindowHandle HandleOf(QWidget& window) {
  return reinterpret_cast<WindowHandle>(&window);
}

class DialogFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    main_window.setObjectName("Form1");
    pdf_folder_window.setObjectName("Form2");
    for (const char* name : {"mail", "import", "pdf"})
      ASSERT_TRUE(QDir(scratch.path()).mkpath(name));
  }

  std::string Folder(const char* name) const { return scratch.filePath(name).toStdString(); }

  // A user interface as the program starts it, its dialogs answered by `answer`.
  QtUserInterface Start() {
    return QtUserInterface(store, [this](QFileDialog& dialog) {
      opened.push_back(dialog.directory().absolutePath().toStdString());
      return answer;
    });
  }

  // Every dialog of the program: how it is opened, and what the user picks in it.
  struct Kind {
    const char* name;
    std::function<std::string(QtUserInterface&)> open;
    QStringList picked;
    std::string folder;  // where it opens next time
  };
  std::vector<Kind> Kinds() {
    OpenFileDialogSettings add_files;
    add_files.title = "Add File(s) - Hold Ctrl to select multiple files";
    add_files.flags = open_dialog::kAllowMultiselect;
    add_files.filter = "MSG Files (*.msg)|*.msg";
    const QString mail = QString::fromStdString(Folder("mail"));
    return {
        {"the add-files dialog",
         [this, add_files](QtUserInterface& ui) {
           return ui.ShowOpen(add_files, HandleOf(main_window));
         },
         {mail + "/a.msg", mail + "/b.msg"},
         Folder("mail")},
        {"the folder import's picker",
         [this](QtUserInterface& ui) {
           return ui.BrowseForFolder(HandleOf(main_window), "Please select folder:", "");
         },
         {QString::fromStdString(Folder("import"))},
         Folder("import")},
        {"the PDF output folder's picker (same title, its own window)",
         [this](QtUserInterface& ui) {
           return ui.BrowseForFolder(HandleOf(pdf_folder_window), "Please select folder:", "");
         },
         {QString::fromStdString(Folder("pdf") + "/")},
         Folder("pdf")},
    };
  }

  // Where the dialog of `kind` opens now, cancelled there.
  std::string OpensIn(QtUserInterface& ui, const Kind& kind) {
    answer.clear();
    opened.clear();
    EXPECT_EQ(kind.open(ui), "");
    return opened.empty() ? std::string("(not opened)") : opened.back();
  }

  QTemporaryDir scratch;
  std::string store = scratch.filePath("state/Tarnwick/Quillmere-dialogs.ini").toStdString();
  const std::string home = QDir::homePath().toStdString();
  QWidget main_window;
  QWidget pdf_folder_window;
  QStringList answer;
  std::vector<std::string> opened;
};

TEST_F(DialogFoldersTest, EachDialogOpensHomeFirstThenWhereItWasLastUsedAlsoAfterARestart) {
  {
    QtUserInterface ui = Start();
    for (const Kind& kind : Kinds()) {
      SCOPED_TRACE(kind.name);
      // Not the working folder, and not where another dialog was used.
      EXPECT_EQ(OpensIn(ui, kind), home);
      answer = kind.picked;
      EXPECT_NE(kind.open(ui), "");
      EXPECT_EQ(OpensIn(ui, kind), kind.folder);
      // Cancelled: the folder stays.
      EXPECT_EQ(OpensIn(ui, kind), kind.folder);
    }
  }
  QtUserInterface restarted = Start();
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(OpensIn(restarted, kind), kind.folder);
  }
}

TEST_F(DialogFoldersTest, AFolderThatWentOpensHome) {
  {
    QtUserInterface ui = Start();
    for (const Kind& kind : Kinds()) {
      answer = kind.picked;
      kind.open(ui);
    }
    ASSERT_TRUE(QDir(QString::fromStdString(Folder("import"))).removeRecursively());
    const std::vector<Kind> kinds = Kinds();
    EXPECT_EQ(OpensIn(ui, kinds[1]), home);  // in the same run
    EXPECT_EQ(OpensIn(ui, kinds[2]), Folder("pdf"));
  }
  QtUserInterface restarted = Start();
  const std::vector<Kind> kinds = Kinds();
  EXPECT_EQ(OpensIn(restarted, kinds[0]), Folder("mail"));
  EXPECT_EQ(OpensIn(restarted, kinds[1]), home);
  EXPECT_EQ(OpensIn(restarted, kinds[2]), Folder("pdf"));
}

TEST_F(DialogFoldersTest, AStoreThatIsDamagedOrNoPlainFileOpensHomeAndIsWrittenAfresh) {
  const std::string good_line =
      "[Folders]\nfolder:Form1:Please select folder:=" + Folder("import") + "\n";
  const QString path = QString::fromStdString(store);
  const QString elsewhere = scratch.filePath("elsewhere.ini");
  const struct {
    const char* name;
    std::function<void()> make;
  } stores[] = {
      {"bytes that are no INI file",
       [&] {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("[Folders\n\\xZZ=\x01\x02 garbage");
       }},
      {"larger than a store may be",
       [&] {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QByteArray::fromStdString(good_line));
         file.write(QByteArray(static_cast<qsizetype>(DialogFolders::kMaxStoreBytes), ';'));
       }},
      {"a link to a good store elsewhere",
       [&] {
         QFile file(elsewhere);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QByteArray::fromStdString(good_line));
         file.close();
         ASSERT_TRUE(QFile::link(elsewhere, path));
       }},
      {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }},
  };
  const Kind import = Kinds()[1];
  for (const auto& kind_of_store : stores) {
    SCOPED_TRACE(kind_of_store.name);
    QFile::remove(path);
    QDir(path).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    kind_of_store.make();
    QtUserInterface ui = Start();
    EXPECT_EQ(OpensIn(ui, import), home);
    answer = import.picked;
    import.open(ui);
    EXPECT_EQ(OpensIn(ui, import), import.folder);
  }
  // The plain files were replaced by a sound store; what a link pointed to was not touched.
  QFile::remove(path);
  QDir(path).removeRecursively();
  {
    QtUserInterface ui = Start();
    answer = import.picked;
    import.open(ui);
  }
  QtUserInterface restarted = Start();
  EXPECT_EQ(OpensIn(restarted, import), import.folder);
  QFile kept(elsewhere);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll().toStdString(), good_line);
}

}  // namespace
}  // namespace qm::qt
