// The one way guarded procedures report an unexpected failure, and the guard that runs a
// procedure's numbered steps so that a failing step is reported and the procedure goes on.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Platform.h"

namespace qm {

// The location text a report names for a procedure of a window or module:
// LocationOf("Form1", "Form_Load") is "in Veltrop2021/08/31.Form1.Form_Load ".
std::string LocationOf(std::string_view module, std::string_view procedure);

// The box text of a report: description, location, step number and the request to mail a
// screenshot to the vendor's support address.
std::string ErrorReportText(const std::string& description, const std::string& location, long step);

// Shows the "Application Error" box and returns when the user closes it. Raises nothing.
void ErrorReport(UserInterface& ui, const std::string& description, const std::string& location,
                 long step);

// The description of whatever a step threw.
std::string DescribeCurrentException();

// Called as each guarded step starts, with the procedure's location and the step number; it
// may raise to make that step fail. Only tests set it, to reach steps that cannot fail on
// their own; the program never does.
using StepProbe = std::function<void(const std::string& location, long step)>;
void SetStepProbe(StepProbe probe);
void RunStepProbe(const std::string& location, long step);

// Raised out of a wait when the work was interrupted (the window closed during a print run).
// No guard catches it: it ends the procedure, and the procedure's owners clean up on the way.
struct Interruption {};

// Runs the numbered steps of one guarded procedure. Each step records its number; a failure
// inside it is reported with the procedure's location and that number, then the procedure
// goes on with the next step. A failing if-test counts as passed, so its branch runs.
class Guard {
 public:
  Guard(UserInterface& ui, std::string location) : ui_(ui), location_(std::move(location)) {}

  // Runs one step; returns false when it failed (and was reported).
  template <typename F>
  bool Step(long number, F&& action) {
    step_ = number;
    try {
      RunStepProbe(location_, number);
      action();
      return true;
    } catch (const Interruption&) {
      throw;
    } catch (...) {
      Report();
      return false;
    }
  }

  // Runs the test of an if or else-if; a failing test is reported and taken as true.
  template <typename F>
  bool Test(long number, F&& predicate) {
    step_ = number;
    try {
      RunStepProbe(location_, number);
      return static_cast<bool>(predicate());
    } catch (const Interruption&) {
      throw;
    } catch (...) {
      Report();
      return true;
    }
  }

  // Runs a step that yields a value; on failure reports and gives `fallback`.
  template <typename T, typename F>
  T Value(long number, T fallback, F&& producer) {
    step_ = number;
    try {
      RunStepProbe(location_, number);
      return producer();
    } catch (const Interruption&) {
      throw;
    } catch (...) {
      Report();
      return fallback;
    }
  }

  long CurrentStep() const { return step_; }
  const std::string& Location() const { return location_; }

 private:
  void Report() { ErrorReport(ui_, DescribeCurrentException(), location_, step_); }

  UserInterface& ui_;
  std::string location_;
  long step_ = 0;
};

}  // namespace qm
