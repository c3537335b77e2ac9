// A main window on the fake platform for the print list's tests, with a recording list
// observer and helpers to fill and read the list.
#pragma once

#include <string>
#include <vector>

#include "app/Form1.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm::testing_support {

// Records what the list tells its widget.
struct ListRecorder : ListViewObserver {
  void Inserted(int) override {}
  void Removed(int) override {}
  void TextChanged(int) override {}
  void Reset() override {}
  void SelectionChanged(int) override {}
  void EnsureVisible(int index) override { visible.push_back(index + 1); }
  std::vector<int> visible;  // 1-based positions made visible, in order
};

struct PrintListWindow {
  PrintListWindow() : platform(fake.Bundle()), form(platform, state, presenter) {
    state.app_title = "Quillmere";
    form.ListView1.SetObserver(&recorder);
    form.ListView1.focus_requested = [this] { ++focus_requests; };
  }

  void Fill(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries)
      form.ListView1.Add(entry);
  }
  const std::vector<std::string>& Entries() const { return form.ListView1.Items(); }
  // The step numbers of the error reports shown so far ("at line N").
  std::vector<long> ReportedLines() const {
    std::vector<long> lines;
    for (const auto& message : fake.ui.messages) {
      if (message.caption != "Application Error") continue;
      auto at = message.text.find("at line ");
      lines.push_back(std::stol(message.text.substr(at + 8)));
    }
    return lines;
  }
  std::vector<std::string> ReportedLocations() const {
    std::vector<std::string> locations;
    for (const auto& message : fake.ui.messages) {
      if (message.caption != "Application Error") continue;
      auto start = message.text.find("\r\n") + 2;
      locations.push_back(message.text.substr(start, message.text.find("at line ") - start));
    }
    return locations;
  }
  void SetBusy() { form.Form.SetMousePointer(pointer::kHourglass); }

  fake::FakePlatform fake;
  Platform platform;
  AppState state;
  fake::FakeWindowPresenter presenter{fake.log};
  Form1 form;
  ListRecorder recorder;
  int focus_requests = 0;
};

}  // namespace qm::testing_support
