// Building the PDF output folder dialog from Form2's controls and keeping both in step.
#include "platform/qt/Form2Dialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>

#include "windows/Form2.h"

namespace qm::qt {

namespace {

// A fixed 15 twips per pixel with no screen scaling, and integer division truncates, so 4815 twips
// gives 321 pixels.
constexpr int kTwipsPerPixel = 15;

// Each edge of the twip rectangle is converted on its own, so left 120 and width 1500 become x 8
// and width 100.
QRect Pixels(const TwipRect& rect) {
  return {rect.left / kTwipsPerPixel, rect.top / kTwipsPerPixel, rect.width / kTwipsPerPixel,
          rect.height / kTwipsPerPixel};
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Builds the custom mouse pointer from the picture at `path`. An image Qt cannot read falls back
// to the arrow.
QCursor HandCursor(const std::string& path) {
  QImage image = QImageReader(Q(path)).read();
  if (image.isNull()) return QCursor(Qt::ArrowCursor);
  // The hot spot sits in the cursor file's first directory entry.
  QFile file(Q(path));
  int x = 0, y = 0;
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray head = file.read(22);
    // The hot spot is taken only from a file of at least 22 bytes whose type byte is 2. Any other
    // file, or one that fails to open, keeps the hot spot at 0,0.
    if (head.size() == 22 && head[2] == 2) {
      // Reads a little-endian 16-bit word, so bytes 0x10, 0x00 give 16.
      auto word = [&](int at) {
        return static_cast<unsigned char>(head[at]) |
               (static_cast<unsigned char>(head[at + 1]) << 8);
      };
      x = word(10);
      y = word(12);
    }
  }
  return QCursor(QPixmap::fromImage(image), x, y);
}

}  // namespace

// Builds each widget from its control object's geometry and caption, then hands the window to
// Form2. It passes the handle and the callbacks through which later changes to the form or the
// text box reach the widgets. The first SyncWindow and SyncText calls copy whatever Form2 holds
// now, such as a folder already loaded.
Form2Dialog::Form2Dialog(Form2& form) : QDialog(nullptr), form_(form) {
  setObjectName("Form2");
  setWindowModality(Qt::ApplicationModal);
  setMouseTracking(true);
  installEventFilter(this);
  const TwipRect& window = form_.Form.Geometry();
  resize(window.width / kTwipsPerPixel, window.height / kTwipsPerPixel - 30);

  auto* frame = new QGroupBox(this);
  frame->setObjectName("Frame1");
  frame->setGeometry(Pixels(form_.Frame1.Geometry()));
  path_ = new QLineEdit(frame);
  path_->setObjectName("txtBackupPath");
  path_->setGeometry(Pixels(form_.txtBackupPath.Geometry()));
  browse_ = new QPushButton(frame);
  browse_->setObjectName("PushButton2");
  browse_->setGeometry(Pixels(form_.PushButton2.Geometry()));
  ok_ = new QPushButton(this);
  ok_->setObjectName("PushButton1");
  ok_->setGeometry(Pixels(form_.PushButton1.Geometry()));
  // This keeps Qt from making either button the dialog's default when it takes focus.
  browse_->setAutoDefault(false);
  ok_->setAutoDefault(false);
  frame->setTitle(Q(form_.Frame1.Caption()));
  browse_->setText(Q(form_.PushButton2.Caption()));
  ok_->setText(Q(form_.PushButton1.Caption()));

  // Maps each widget, the dialog included, back to its control; eventFilter uses it to route mouse
  // moves and focus.
  controls_ = {{this, &form_.Form},
               {frame, &form_.Frame1},
               {browse_, &form_.PushButton2},
               {ok_, &form_.PushButton1},
               {path_, &form_.txtBackupPath}};
  for (auto& [widget, control] : controls_) {
    static_cast<QWidget*>(widget)->setMouseTracking(true);
    widget->installEventFilter(this);
  }

  // textEdited fires only for user typing, not for setText, so SyncText writing the text back does
  // not reach SetText again.
  connect(path_, &QLineEdit::textEdited, this,
          [this](const QString& text) { form_.txtBackupPath.SetText(text.toStdString()); });
  connect(browse_, &QPushButton::clicked, this, [this] { form_.PushButton2.RaiseClick(); });
  connect(ok_, &QPushButton::clicked, this, [this] { form_.PushButton1.RaiseClick(); });

  // From here on Form2 can change its caption, pointer or text, or ask to close, and these
  // callbacks carry the change to the dialog.
  form_.Form.SetHandle(reinterpret_cast<WindowHandle>(this));
  form_.Form.changed = [this] { SyncWindow(); };
  form_.Form.close_requested = [this] { close(); };
  form_.txtBackupPath.changed = [this] { SyncText(); };
  SyncWindow();
  SyncText();
}

// Clears the callbacks set in the constructor, so Form2 no longer calls into this dialog once it
// is destroyed.
Form2Dialog::~Form2Dialog() {
  form_.Form.changed = nullptr;
  form_.Form.close_requested = nullptr;
  form_.txtBackupPath.changed = nullptr;
}

// The text is written only when it differs, because setText would move the caret to the end on
// every edit echoed back from Form2.
void Form2Dialog::SyncText() {
  const QString text = Q(form_.txtBackupPath.Text());
  if (path_->text() != text) path_->setText(text);
  // Only a selection made by the handlers is shown; typing keeps the caret where it is.
  const std::pair<int, int> selection{form_.txtBackupPath.SelStart(),
                                      form_.txtBackupPath.SelLength()};
  // selection_ starts at (0,0). If a handler selects all of "/srv/pdf/", the pair (0,9) differs,
  // so the selection is shown once. Later syncs with the same pair leave the caret alone.
  if (selection != selection_) {
    selection_ = selection;
    path_->setSelection(selection.first, selection.second);
  }
}

void Form2Dialog::SyncWindow() {
  setWindowTitle(Q(form_.Form.Caption()));
  // Any pointer other than the hourglass or custom one shows the arrow.
  switch (form_.Form.MousePointer()) {
    case pointer::kHourglass:
      setCursor(Qt::WaitCursor);
      break;
    case pointer::kCustom:
      setCursor(HandCursor(form_.Form.MouseIcon()));
      break;
    default:
      setCursor(Qt::ArrowCursor);
      break;
  }
}

void Form2Dialog::done(int result) {
  // Escape and accept/reject end here without a close event: the closing steps still run.
  form_.Unload();
  // Unload runs before QDialog::done hides the dialog and ends exec.
  QDialog::done(result);
}

void Form2Dialog::closeEvent(QCloseEvent* event) {
  form_.Unload();  // the close is never refused
  event->accept();
  QDialog::closeEvent(event);
}

// A mouse move over any bound widget except the text box raises that control's MouseMove. It
// returns false, so the widget still gets the event. A focus-in on the path edit calls GotFocus
// only when a handler is set. Everything else goes to QDialog's filter.
bool Form2Dialog::eventFilter(QObject* watched, QEvent* event) {
  auto it = controls_.find(watched);
  if (it != controls_.end()) {
    if (event->type() == QEvent::MouseMove && it->second != &form_.txtBackupPath) {
      it->second->RaiseMouseMove();
      return false;
    }
    if (event->type() == QEvent::FocusIn && watched == path_) {
      if (form_.txtBackupPath.GotFocus) form_.txtBackupPath.GotFocus();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowForm2Dialog(Form2& form) {
  // The dialog is a local, so it and its callbacks end as soon as exec returns after the close.
  Form2Dialog dialog(form);
  dialog.exec();
}

}  // namespace qm::qt
