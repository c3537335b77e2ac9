// How fast the print list fills and edits: importing a generated tree of 50,000 files in 2,000
// folders (beside `find` on the same tree) and adding, moving and removing in 30,000 entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Form1.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

#ifdef QUILLMERE_BENCH_WITH_QT
#include <QApplication>

#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/qt/ListViewWidget.h"
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;

// The generated tree has 40 top folders. Each holds 25 files of its own plus 49 subfolders of 25
// files. The import check below multiplies these constants back out: 40 × (49 + 1) × 25 = 50,000.
constexpr int kTopFolders = 40;
constexpr int kSubfoldersEach = 49;  // 40 + 40 * 49 = 2,000 folders below the root
constexpr int kFilesPerFolder = 25;  // 2,000 * 25 = 50,000 files
// Number of entries EditLongList fills before timing starts. The move-up and drag edits pick their
// rows from it: the middle row is 15,000 and the last is 29,999.
constexpr int kLongList = 30000;

// The generated tree, made once per run under the temporary folder.
const std::string& Tree() {
  // Built once per process, on the first call. The marker is written only after every file exists,
  // so a build cut short leaves no marker, and the next run deletes the partial tree and starts
  // again. While the marker stays, later runs reuse the tree as it stands.
  static const std::string root = [] {
    fs::path path = fs::temp_directory_path() / "quillmere-bench-tree";
    fs::path marker = fs::temp_directory_path() / "quillmere-bench-tree.complete";
    if (!fs::exists(marker)) {
      fs::remove_all(path);
      for (int t = 0; t < kTopFolders; ++t) {
        fs::path top = path / ("folder " + std::to_string(t));
        // s starts at -1 so the first pass fills the top folder itself. The next 49 passes fill
        // sub0 to sub48, giving 50 folders of 25 files under each top folder.
        for (int s = -1; s < kSubfoldersEach; ++s) {
          fs::path folder = s < 0 ? top : top / ("sub" + std::to_string(s));
          fs::create_directories(folder);
          for (int f = 0; f < kFilesPerFolder; ++f) {
            std::ofstream(folder / ("message " + std::to_string(f) + ".msg")) << "x";
          }
        }
      }
      std::ofstream(marker) << "made";
    }
    return path.string();
  }();
  return root;
}

// A main window on the fake platform with the real file system, answering the import's
// prompt with "*" and the folder chooser with the tree.
struct ImportWindow {
  // Members are built in declaration order: fake, then platform, state and presenter, then form.
  // So everything the form takes already exists. The platform uses the fake's parts except for the
  // file system, which is the one passed in.
  explicit ImportWindow(FileSystem& files)
      : platform{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                 fake.processes, fake.shell, fake.automation, files,         fake.skin},
        form(platform, state, presenter) {}
  // One answer is queued for each question before the click, because every import asks both
  // questions again and uses up what is queued.
  void Import(const std::string& folder) {
    fake.ui.input_answers.push_back("*");
    fake.ui.folder_answers.push_back(folder);
    form.print_list.PushButton4_Click();
  }
  fake::FakePlatform fake;
  Platform platform;
  AppState state;
  fake::FakeWindowPresenter presenter{fake.log};
  Form1 form;
};

#ifdef QUILLMERE_BENCH_WITH_QT
void BM_FindListsTheTree(benchmark::State& state) {
  // The tree path is single-quoted for the shell, and the listing is thrown away, so only the walk
  // itself is timed.
  const std::string command = "find '" + Tree() + "' -type f > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
}
BENCHMARK(BM_FindListsTheTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole import: walk, listing, file tests and adding, with the list's view attached or not.
void BM_ImportTheTree(benchmark::State& state) {
  // Arg 0 runs without the widget and Arg 1 runs with it, so the two results show what the view
  // costs.
  const bool with_view = state.range(0) != 0;
  linux_platform::LinuxFileSystem files("/opt/quillmere");
  ImportWindow window(files);
  std::unique_ptr<qt::ListViewWidget> view;
  if (with_view) {
    view = std::make_unique<qt::ListViewWidget>(window.form.ListView1, nullptr);
    view->resize(460, 170);
    view->show();
    // While the view is shown, each do-events call from the import also pumps Qt's queue, so the
    // widget updates during the import as it would on screen.
    window.fake.ui.on_do_events = [] { QCoreApplication::processEvents(); };
  }
  for (auto _ : state) {
    // The list is emptied before each import so every iteration adds into an empty list, and the
    // count check after the loop sees exactly one import.
    window.form.ListView1.Clear();
    window.Import(Tree());
    if (with_view) QCoreApplication::processEvents();
  }
  // Expects 40 × 50 × 25 = 50,000 entries after the final import.
  if (window.form.ListView1.Count() != kTopFolders * (kSubfoldersEach + 1) * kFilesPerFolder) {
    state.SkipWithError("not every file was imported");
  }
  state.counters["entries"] = window.form.ListView1.Count();
}
BENCHMARK(BM_ImportTheTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

// One edit in a list of 30,000 entries, with the view attached or not (range 1).
template <typename Edit>
void EditLongList(benchmark::State& state, Edit edit) {
  // The window and its 30,000 entries are built before the timed loop, so filling the list is not
  // part of any edit's time.
  fake::FakePlatform fake;
  Platform platform = fake.Bundle();
  AppState app;
  fake::FakeWindowPresenter form_presenter{fake.log};
  Form1 form(platform, app, form_presenter);
  // i / 25 groups 25 entries under each folder name: entries 0 to 24 go in "folder 0", 25 to 49 in
  // "folder 1", and so on.
  for (int i = 0; i < kLongList; ++i) {
    form.ListView1.Add("/home/user/Mail/folder " + std::to_string(i / 25) + "/message " +
                       std::to_string(i) + ".msg");
  }
#ifdef QUILLMERE_BENCH_WITH_QT
  std::unique_ptr<qt::ListViewWidget> view;
  if (state.range(0) != 0) {
    view = std::make_unique<qt::ListViewWidget>(form.ListView1, nullptr);
    view->resize(460, 170);
    view->show();
    // The first layout of all 30,000 rows happens here, outside the timing, so the first iteration
    // does not pay for it.
    QCoreApplication::processEvents();
  }
#endif
  // Each edit below returns the list to its length, so every iteration works on 30,000 entries.
  for (auto _ : state) {
    edit(form);
#ifdef QUILLMERE_BENCH_WITH_QT
    if (view) QCoreApplication::processEvents();
#endif
  }
}

void BM_AddOneTo30000(benchmark::State& state) {
  EditLongList(state, [](Form1& form) {
    form.ListView1.Add("/home/user/Mail/new.msg");
    // Count() is read after the add, so it gives the new length, 30,001.
    form.ListView1.Remove(form.ListView1.Count());
  });
}
void BM_MoveUpIn30000(benchmark::State& state) {
  EditLongList(state, [](Form1& form) {
    // Moves up from the middle row, 15,000.
    form.ListView1.Select(kLongList / 2);
    form.print_list.PushButton3_Click();
  });
}
void BM_MoveDownIn30000(benchmark::State& state) {
  EditLongList(state, [](Form1& form) {
    form.ListView1.Select(2);
    form.print_list.PushButton5_Click();
  });
}
void BM_DeleteAndAddBackIn30000(benchmark::State& state) {
  EditLongList(state, [](Form1& form) {
    form.ListView1.Select(3);
    // After the key-down removes row 3, the insert puts an entry back at 3, so the length stays
    // 30,000.
    form.print_list.ListView1_KeyDown(46, 0);
    form.ListView1.Insert(3, "/home/user/Mail/back.msg");
  });
}
void BM_DragStepIn30000(benchmark::State& state) {
  EditLongList(state, [](Form1& form) {
    // The hit test maps a y coordinate straight to a row index, so the move to y = 30,000 targets
    // the row after 29,999.
    form.ListView1.hit_test = [](int, int y) { return std::optional<int>(y); };
    form.ListView1.Select(kLongList - 1);
    form.print_list.ListView1_MouseDown(1, 0, 0, 0);
    form.print_list.ListView1_ItemClick(kLongList - 1);
    form.print_list.ListView1_MouseMove(1, 0, 0, kLongList);
    form.print_list.ListView1_MouseUp(1, 0, 0, 0);
  });
}
void BM_ClearAndRefill30000(benchmark::State& state) {
  EditLongList(state, [](Form1& form) {
    form.ListView1.Clear();
    // Refills 30,000 shorter paths after the clear. This is the slowest edit, hence milliseconds
    // at its registration.
    for (int i = 0; i < kLongList; ++i)
      form.ListView1.Add("/m/" + std::to_string(i) + ".msg");
  });
}
#ifdef QUILLMERE_BENCH_WITH_QT
// Without Qt there is no widget to attach, so only Arg 0 is registered, and range(0) is always 0.
#define QM_VIEW_ARGS ->Arg(0)->Arg(1)
#else
#define QM_VIEW_ARGS ->Arg(0)
#endif
BENCHMARK(BM_AddOneTo30000) QM_VIEW_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveUpIn30000) QM_VIEW_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveDownIn30000) QM_VIEW_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteAndAddBackIn30000) QM_VIEW_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepIn30000) QM_VIEW_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearAndRefill30000) QM_VIEW_ARGS->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
#ifdef QUILLMERE_BENCH_WITH_QT
  // A value the user already set is kept. Otherwise the offscreen platform lets the widgets run
  // without a display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The QApplication must exist before any widget is made, so it is created before any benchmark
  // runs.
  QApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
