// Composing and showing the "Application Error" report.
#include "forms/ErrorReport.h"

#include "forms/Vendor.h"

namespace qm {

namespace {
StepProbe& Probe() {
  static StepProbe probe;
  return probe;
}
constexpr const char* kErrorCaption = "Application Error";
// The project and build date the reports have always named before the procedure.
constexpr std::string_view kLocationPrefix = "in Veltrop2021/08/31.";
constexpr const char* kScreenshotRequest = "Please email screenshot of this message to ";
}  // namespace

std::string LocationOf(std::string_view module, std::string_view procedure) {
  std::string text(kLocationPrefix);
  text.append(module).append(".").append(procedure).append(" ");
  return text;
}

std::string ErrorReportText(const std::string& description, const std::string& location,
                            long step) {
  return description + "\r\n" + location + "at line " + std::to_string(step) + "\r\r" +
         kScreenshotRequest + vendor::kSupportEmail;
}

void ErrorReport(UserInterface& ui, const std::string& description, const std::string& location,
                 long step) {
  try {
    ui.MessageBox(ErrorReportText(description, location, step), kErrorCaption,
                  mb::kOkOnly | mb::kExclamation);
  } catch (...) {
    // The report itself must never fail; a box that cannot be shown is dropped.
  }
}

void SetStepProbe(StepProbe probe) {
  Probe() = std::move(probe);
}

void RunStepProbe(const std::string& location, long step) {
  if (Probe()) Probe()(location, step);
}

std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const Failure& failure) {
    return failure.Description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace qm
