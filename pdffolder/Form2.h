// The PDF output folder window's logic: its controls and handlers. The folder it holds when it
// closes is the folder PDFs go to; the text is remembered as a setting.
#pragma once

#include <string>

#include "forms/Controls.h"
#include "platform/Platform.h"

namespace qm {

class Form2 {
 public:
  Form2(const Platform& platform, WindowPresenter& presenter);
  Form2(const Form2&) = delete;
  Form2& operator=(const Form2&) = delete;

  // ---- Controls, in the window's control order.
  Window Form{"Form2"};
  Frame Frame1{ControlKind::kFrame, "Frame1", &Form};
  TextBox txtBackupPath{"txtBackupPath", &Frame1};
  PushButton PushButton2{ControlKind::kPushButton, "PushButton2", &Frame1};
  PushButton PushButton1{ControlKind::kPushButton, "PushButton1", &Form};
  Control Picture1{ControlKind::kPictureBox, "Picture1", &Form};
  Control WebBrowser2{ControlKind::kWebBrowser, "WebBrowser2", &Form};

  // Loads the window, shows it modally and returns when it has closed; the closing steps have
  // run by then, whatever closed it.
  void ShowModal();
  // The folder the window held when it closed.
  const std::string& PdfOutputFolder() const { return pdf_output_folder_; }
  // The closing steps, once per showing; the window binding calls this on every close.
  void Unload();
  bool Unloaded() const { return unloaded_; }

  // ---- Handlers.
  void Form_Load();
  void PushButton2_Click();
  void PushButton1_Click();
  void Form_QueryUnload();
  void txtBackupPath_Change();
  void txtBackupPath_GotFocus();

 private:
  Platform platform_;
  WindowPresenter& presenter_;
  std::string pdf_output_folder_;
  bool unloaded_ = false;
};

}  // namespace qm
