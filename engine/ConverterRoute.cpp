// The route without the mail application: every message is converted to RTF by the converter
// program, printed by the print program and its RTF file deleted. The converter and the RTF
// files live in a private folder made for the run, so nobody else can plant or redirect them.
#include "engine/ConverterRoute.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/CommandLine.h"
#include "common/PathRoutines.h"
#include "engine/Detection.h"
#include "engine/PrintRun.h"
#include "engine/ProcessWait.h"

namespace qm {

namespace {

constexpr const char* kRtfExtension = ".rtf";
constexpr const char* kFailedToConvertPrefix = "Failed to convert ";
constexpr const char* kFailedToConvertSuffix = ".";
constexpr const char* kFailedToPrintPrefix = "Failed to print ";
constexpr const char* kFailedToPrintSuffix = ".";
constexpr double kWaitBeforeConversionSeconds = 1;
constexpr int kPdfPrintoutWaitMs = 2000;

// The run's private folder: removed with everything in it when the route ends, however it ends.
class RunFolder {
 public:
  explicit RunFolder(FileSystem& files) : files_(files) {}
  ~RunFolder() {
    if (!path_.empty()) files_.RemoveTree(path_);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  void Create() { path_ = files_.CreatePrivateFolder(kRunFolderPrefix); }
  // A path inside the folder; without the folder there is no safe place, which is a failure.
  std::string PathOf(const std::string& name) const {
    if (path_.empty()) throw Failure(err::kPathNotFound, "Path not found");
    return path_ + files_.Separator() + name;
  }
  void Remove() {
    if (!path_.empty()) files_.RemoveTree(path_);
    path_.clear();
  }

 private:
  FileSystem& files_;
  std::string path_;
};

}  // namespace

std::string ConverterCommandLine(const std::string& converter, const std::string& message_path,
                                 const std::string& rtf_path) {
  return QuoteProgram(converter) + " " + QuoteArgument(message_path) + " " +
         QuoteArgument(rtf_path);
}

std::string PrintCommandLine(const std::string& print_program, const std::string& rtf_path) {
  return print_program + " /p " + QuoteArgument(rtf_path);
}

void RunConverterRoute(PrintRun& run) {
  Guard& guard = run.guard;
  PrintHost& host = run.host;
  Platform& platform = run.platform;
  const char separator = platform.files.Separator();
  RunFolder folder(platform.files);

  guard.Step(260, [&] { host.SetPointer(pointer::kHourglass); });
  std::vector<std::uint8_t> converter_bytes;
  guard.Step(262, [&] {
    converter_bytes = platform.processes.LoadResource(kConverterResourceType, kConverterResourceId);
  });
  std::string converter;
  guard.Step(264, [&] {
    folder.Create();
    converter = folder.PathOf(kConverterFileName);
    // The folder is new, so the converter is always the one this program carries.
    if (converter_bytes.empty()) throw Failure(err::kSubscriptOutOfRange, "Subscript out of range");
    SaveBytesToFile(platform.ui, platform.files, converter_bytes, converter);
    platform.files.SetExecutable(converter);
  });

  const long count = guard.Value(268, 0L, [&] { return static_cast<long>(host.EntryCount()); });
  for (run.position = 1; run.position <= count; ++run.position) {
    guard.Step(270, [&] {
      run.current_path.clear();  // an entry that vanished must not print the one before
      run.current_path = host.Entry(static_cast<int>(run.position));
    });
    run.EntryProgress(272);
    run.PrinterPreparation(282);
    if (guard.Test(292, [&] { return run.PdfCheck(); })) {
      guard.Step(294, [&] { run.CreatePdf(run.PdfBaseName(run.current_path), run.position); });
    }
    std::string rtf_path;
    guard.Step(296, [&] {
      rtf_path =
          folder.PathOf(RemoveExtension(GetFileName(run.current_path, separator)) + kRtfExtension);
    });
    guard.Step(298, [&] { DeleteFileQuiet(platform.ui, platform.files, rtf_path); });
    std::string converter_command;
    guard.Step(300, [&] {
      converter_command = ConverterCommandLine(converter, run.current_path, rtf_path);
    });
    guard.Step(304,
               [&] { WaitSeconds(platform.ui, platform.clock, kWaitBeforeConversionSeconds); });
    guard.Step(306, [&] { ShellAndWait(platform, converter_command, window_style::kHidden); });
    if (guard.Test(308, [&] { return FileExists(platform.files, rtf_path); })) {
      std::string print_command;
      guard.Step(310, [&] {
        print_command = PrintCommandLine(GetWordPadPath(platform.registry), rtf_path);
      });
      guard.Step(312, [&] {
        ProgressBar& bar = host.Progress();
        const long exit_code =
            ShellAndWaitProgress(platform, print_command, window_style::kHidden, &bar, bar.Text(),
                                 static_cast<long>(std::nearbyint(bar.Value())), host.EntryCount());
        // The print program ends with a code other than 0 when it could not print (the printer
        // cannot be reached or refused the job, the PDF could not be written), and a program
        // that could not be started printed nothing either.
        if (exit_code != 0) {
          host.Message(kFailedToPrintPrefix + run.current_path + kFailedToPrintSuffix);
        }
      });
      guard.Step(314, [&] { DeleteFileQuiet(platform.ui, platform.files, rtf_path); });
    } else {
      guard.Step(316, [&] {
        host.Message(kFailedToConvertPrefix + run.current_path + kFailedToConvertSuffix);
      });
    }
    run.PrintPause(318);
    if (guard.Test(322, [&] { return run.PdfCheck(); })) run.Wait(324, kPdfPrintoutWaitMs);
  }

  guard.Step(328, [&] {
    if (!converter.empty()) DeleteFileQuiet(platform.ui, platform.files, converter);
    folder.Remove();
  });
  run.Finish(330);
}

}  // namespace qm
