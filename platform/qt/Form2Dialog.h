// The PDF output folder window on screen: a modal dialog bound to a Form2 object.
#pragma once

#include <QDialog>
#include <map>
#include <utility>

namespace qm {
class Control;
class Form2;
}  // namespace qm

class QLineEdit;
class QPushButton;

namespace qm::qt {

// The dialog's widgets follow the control objects; user input goes to their handlers. Every
// close (OK, the title bar, Escape) runs the window's closing steps.
class Form2Dialog : public QDialog {
  Q_OBJECT

 public:
  explicit Form2Dialog(Form2& form);
  ~Form2Dialog() override;

  QLineEdit* PathEdit() const { return path_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OkButton() const { return ok_; }
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SyncText();
  void SyncWindow();

  Form2& form_;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::map<QObject*, Control*> controls_;
  std::pair<int, int> selection_{0, 0};
};

// Shows the window modally, without owner, and returns when it has closed.
void ShowForm2Dialog(Form2& form);

}  // namespace qm::qt
