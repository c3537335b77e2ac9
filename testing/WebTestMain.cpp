// Runs tests that render inside one application object with one renderer, on the offscreen
// platform by default, with a temporary folder of their own that must be empty at the end.
#include "testing/WebTestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapters/web/WebEngineSetup.h"

namespace qm::testing {

namespace {
web::HtmlPdfRenderer* shared_renderer = nullptr;
}  // namespace

web::HtmlPdfRenderer& SharedRenderer() {
  return *shared_renderer;
}

}  // namespace qm::testing

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Listing the cases (ctest's discovery) starts nothing.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--gtest_list_tests") {
      testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string temp = (fs::temp_directory_path() / "quillmere-web-tests-XXXXXX").string();
  if (mkdtemp(temp.data()) == nullptr) return 2;
  // Without a runtime folder Qt makes one in the temporary folder; a desktop session has one.
  std::string runtime;
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    runtime = (fs::temp_directory_path() / "quillmere-web-runtime-XXXXXX").string();
    if (mkdtemp(runtime.data()) == nullptr) return 2;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  setenv("TMPDIR", temp.c_str(), 1);

  qm::web::PrepareWebEngine();
  int status = 0;
  {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    qm::web::HtmlPdfRenderer renderer;
    qm::testing::shared_renderer = &renderer;
    status = RUN_ALL_TESTS();
    qm::testing::shared_renderer = nullptr;
  }

  // Neither the engine nor the tests leave anything behind once the engine has gone.
  if (std::getenv("QUILLMERE_E2E_KEEP") == nullptr) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temp, error)) {
      std::fprintf(stderr, "left in the temporary folder: %s\n", entry.path().c_str());
      status = 1;
    }
    fs::remove_all(temp, error);
  }
  if (!runtime.empty()) fs::remove_all(runtime);
  return status;
}
