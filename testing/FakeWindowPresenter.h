// A window presenter for tests: records each modal showing in the fakes' event log and lets
// the test act in the window while it is shown.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "forms/Controls.h"
#include "testing/FakePlatform.h"

namespace qm::fake {

class FakeWindowPresenter : public WindowPresenter {
 public:
  explicit FakeWindowPresenter(EventLog& log) : log_(log) {}

  void ShowModal(Window& window) override {
    log_.push_back("show modal " + window.Name());
    if (on_show_modal) on_show_modal(window);
  }

  // What the user does while the window is shown; nothing (the window closes as it is) when
  // unset.
  std::function<void(Window&)> on_show_modal;

  // The text box of a shown window by its name; fails the test's expectations by throwing
  // when there is none.
  static TextBox& TextBoxOf(Window& window, const std::string& name) {
    for (Control* control : window.Controls()) {
      if (control->Name() == name && control->Kind() == ControlKind::kTextBox) {
        return static_cast<TextBox&>(*control);
      }
    }
    throw std::logic_error("no text box " + name + " in " + window.Name());
  }

 private:
  EventLog& log_;
};

}  // namespace qm::fake
