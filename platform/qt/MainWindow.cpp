// Building the main window's widgets from the control objects and keeping both in step.
#include "platform/qt/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "platform/qt/ListViewWidget.h"

namespace qm::qt {

namespace {

// The same 15 twips per pixel as the dialog, but Pixels also multiplies by scale_, so sizes grow
// on screens above 96 logical dpi.
constexpr int kTwipsPerPixel = 15;
constexpr double kBaseDpi = 96.0;
// When the top bit is set, only the low byte is read. Index 15 gives the button color and every
// other index the window color.
constexpr std::uint32_t kSystemColorBit = 0x80000000u;
constexpr std::uint32_t kSystemButtonFace = 15;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The pointer hot spot stored in a cursor file's first directory entry.
QPoint CursorHotSpot(const QString& path) {
  // Reads the hot spot as the dialog does: 22 bytes, type byte 2, and little-endian words at
  // offsets 10 and 12. Any failure gives 0,0.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray head = file.read(22);
  if (head.size() < 22 || head[2] != 2) return {};
  auto word = [&](int at) {
    return static_cast<int>(static_cast<unsigned char>(head[at]) |
                            (static_cast<unsigned char>(head[at + 1]) << 8));
  };
  return {word(10), word(12)};
}

// A progress bar that shows its control's text exactly, without Qt's "%p" placeholders.
class TextProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  // Stores the text and repaints. QProgressBar paints what text() returns, so the override
  // replaces the percentage format.
  void SetShownText(const QString& text) {
    shown_text_ = text;
    update();
  }
  QString text() const override { return shown_text_; }

 private:
  QString shown_text_;
};

}  // namespace

// A plain value holds red in the low byte, then green, then blue: 0x00FF8000 gives red 0, green
// 128 and blue 255.
QColor ColorFromValue(std::uint32_t value) {
  if ((value & kSystemColorBit) != 0) {
    QPalette palette = QApplication::palette();
    return (value & 0xFF) == kSystemButtonFace ? palette.color(QPalette::Button)
                                               : palette.color(QPalette::Window);
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

MainWindow::MainWindow(Form1& form, std::function<void()> on_closed, QWidget* parent)
    : QWidget(parent), form_(form), on_closed_(std::move(on_closed)) {
  setObjectName("Form1");
  QScreen* screen = QApplication::primaryScreen();
  // scale_ never drops below 1, so a low-dpi screen keeps the design size. At 144 dpi scale_
  // becomes 1.5.
  if (screen != nullptr) scale_ = std::max(1.0, screen->logicalDotsPerInchX() / kBaseDpi);
  form_.Form.SetHandle(reinterpret_cast<WindowHandle>(this));
  // The form is in both maps so its own mouse moves are routed like any control's; Sync skips it,
  // and SyncWindow serves it instead.
  widgets_[&form_.Form] = this;
  controls_[this] = &form_.Form;
  setMouseTracking(true);
  installEventFilter(this);

  // Design-time pictures of the two move buttons, from beside the program.
  const std::string folder = form_.platform().files.ApplicationFolder();
  // The pictures are set before the loop, so these buttons are created with the
  // picture-and-caption layout.
  form_.PushButton3.SetPicture(folder + "/moveup.png");
  form_.PushButton5.SetPicture(folder + "/movedown.png");

  for (Control* control : form_.Form.Controls()) {
    // A container needs its widget already, so it must come before its contents in Controls();
    // otherwise the control is placed on the window itself.
    QWidget* parent_widget = WidgetFor(*control->Container());
    if (parent_widget == nullptr) parent_widget = this;
    QWidget* widget = CreateWidget(*control, parent_widget);
    // A control with no widget is left out of both maps and gets no callbacks.
    if (widget == nullptr) continue;
    widget->setObjectName(Q(control->Name()));
    widgets_[control] = widget;
    controls_[widget] = control;
    // Mouse tracking is turned on only where a MouseMove handler exists, so moves with no button
    // pressed reach the filter for these controls.
    if (control->MouseMove) widget->setMouseTracking(true);
    widget->installEventFilter(this);
    // The list view follows its control through the model observer, so it gets no changed or focus
    // callbacks. The destructor skips it the same way.
    if (control->Kind() != ControlKind::kListView) {
      control->changed = [this, control] { Sync(*control); };
      control->focus_requested = [widget] { widget->setFocus(); };
    }
    Sync(*control);
  }
  // Earlier controls in the control order lie above later ones where they overlap.
  const auto& order = form_.Form.Controls();
  // Raising in reverse leaves the first control on top: for the order A, B, first B is raised,
  // then A over it.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (QWidget* widget = WidgetFor(**it)) widget->raise();
  }
  form_.Form.changed = [this] { SyncWindow(); };
  form_.Form.refresh_requested = [this] { repaint(); };
  form_.Form.close_requested = [this] { close(); };
  SyncWindow();
}

MainWindow::~MainWindow() {
  for (Control* control : form_.Form.Controls()) {
    if (control->Kind() == ControlKind::kListView) continue;
    control->changed = nullptr;
    control->focus_requested = nullptr;
  }
  form_.Form.changed = nullptr;
  form_.Form.refresh_requested = nullptr;
  form_.Form.close_requested = nullptr;
}

int MainWindow::Pixels(int twips) const {
  // 480 twips is 32 pixels at scale 1 and 48 at scale 1.5. lround rounds halves away from zero.
  return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel) * scale_));
}

QWidget* MainWindow::WidgetFor(const Control& control) const {
  auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second;
}

// Makes an empty widget of the control's kind and wires user input back to the control. Sync fills
// in geometry, text and state afterwards.
QWidget* MainWindow::CreateWidget(Control& control, QWidget* parent) {
  switch (control.Kind()) {
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(parent);
      if (!control.Picture().empty()) {
        // Picture above the caption; the caption wraps rather than being cut short.
        auto* layout = new QVBoxLayout(button);
        layout->setContentsMargins(2, 4, 2, 4);
        layout->setSpacing(2);
        auto* picture = new QLabel(button);
        picture->setObjectName("picture");
        picture->setAlignment(Qt::AlignCenter);
        auto* caption = new QLabel(button);
        caption->setObjectName("caption");
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        for (QLabel* label : {picture, caption}) {
          // The labels ignore the mouse, so a press on the picture or caption still clicks the
          // button.
          label->setAttribute(Qt::WA_TransparentForMouseEvents);
          layout->addWidget(label);
        }
      }
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, [&control] { control.RaiseClick(); });
      return button;
    }
    case ControlKind::kFrame:
      return new QGroupBox(parent);
    case ControlKind::kOptionButton: {
      auto* option = static_cast<OptionButton*>(&control);
      auto* radio = new QRadioButton(parent);
      // The control objects keep the groups exclusive; the widget only shows their state.
      radio->setAutoExclusive(false);
      connect(radio, &QRadioButton::clicked, this, [this, option, radio] {
        // A checked radio that is not auto-exclusive unchecks itself when clicked, so it is
        // checked again here. Either way, Sync then copies the control's value.
        if (option->Value()) {
          radio->setChecked(true);  // clicking the selected option changes nothing
        } else {
          option->UserClick();
        }
        Sync(*option);
      });
      return radio;
    }
    case ControlKind::kComboBox: {
      auto* combo = static_cast<ComboBox*>(&control);
      auto* box = new QComboBox(parent);
      box->setEditable(false);
      // activated fires only for the user's choice. The index is checked against the control's
      // list before it is passed on.
      connect(box, &QComboBox::activated, this, [combo](int index) {
        if (index >= 0 && index < combo->ListCount()) combo->SetListIndex(index);
      });
      return box;
    }
    case ControlKind::kTextBox: {
      auto* text = static_cast<TextBox*>(&control);
      auto* edit = new QLineEdit(parent);
      // textEdited comes only from the user, so Sync's own setText does not write back into the
      // control.
      connect(edit, &QLineEdit::textEdited, this,
              [text](const QString& value) { text->SetText(value.toStdString()); });
      return edit;
    }
    case ControlKind::kProgressBar: {
      auto* bar = new TextProgressBar(parent);
      bar->setRange(0, 100);
      bar->setTextVisible(true);
      bar->setAlignment(Qt::AlignCenter);
      return bar;
    }
    case ControlKind::kListView:
      return new ListViewWidget(static_cast<ListView&>(control), parent);
    default:
      return nullptr;  // the common dialog and the skin engine have no face
  }
}

// Copies the shared properties first, then the kind-specific ones, picked by the widget's Qt
// class. The window itself is skipped.
void MainWindow::Sync(Control& control) {
  QWidget* widget = WidgetFor(control);
  if (widget == nullptr || widget == this) return;
  const TwipRect& r = control.Geometry();
  widget->setGeometry(Pixels(r.left), Pixels(r.top), Pixels(r.width), Pixels(r.height));
  widget->setEnabled(control.Enabled());
  widget->setVisible(control.Visible());
  widget->setToolTip(Q(control.ToolTip()));

  switch (control.Kind()) {
    case ControlKind::kFrame:
    case ControlKind::kOptionButton: {
      QPalette palette = widget->palette();
      palette.setColor(QPalette::Window, ColorFromValue(control.BackColor()));
      widget->setPalette(palette);
      // Without auto fill, the palette's window color would not be painted behind the widget.
      widget->setAutoFillBackground(true);
      break;
    }
    default:
      break;
  }

  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(Q(control.Caption()));
  } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    radio->setText(Q(control.Caption()));
    // Blocked so that setting the state from the control emits no toggled signal.
    QSignalBlocker block(radio);
    radio->setChecked(static_cast<OptionButton&>(control).Value());
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    // The labels are found by the object names given in CreateWidget. A button made without a
    // picture has neither and shows its caption directly.
    auto* picture = button->findChild<QLabel*>("picture");
    auto* caption = button->findChild<QLabel*>("caption");
    if (picture != nullptr && caption != nullptr) {
      caption->setText(Q(control.Caption()));
      // The picture is 480 twips square, which is 32 pixels at scale 1.
      const int side = Pixels(480);
      picture->setPixmap(QIcon(Q(control.Picture())).pixmap(side, side));
      button->setAccessibleName(Q(control.Caption()));
    } else {
      button->setText(Q(control.Caption()));
    }
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    auto& combo = static_cast<ComboBox&>(control);
    QSignalBlocker block(box);
    // The items are rebuilt only when the count or any text differs; otherwise only the current
    // index is set, and -1 clears it.
    bool same = box->count() == combo.ListCount();
    for (int i = 0; same && i < combo.ListCount(); ++i) {
      same = box->itemText(i) == Q(combo.Items()[static_cast<std::size_t>(i)]);
    }
    if (!same) {
      box->clear();
      for (const std::string& item : combo.Items())
        box->addItem(Q(item));
    }
    box->setCurrentIndex(combo.ListIndex());
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    auto& text = static_cast<TextBox&>(control);
    // Set only when different, so echoing the user's own edit does not move the caret.
    if (edit->text() != Q(text.Text())) {
      QSignalBlocker block(edit);
      edit->setText(Q(text.Text()));
    }
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    auto& progress = static_cast<ProgressBar&>(control);
    // A value of 42.5 shows as 43, and the painted text is the control's text, not a percentage.
    bar->setValue(static_cast<int>(std::lround(progress.Value())));
    static_cast<TextProgressBar*>(bar)->SetShownText(Q(progress.Text()));
  }
}

void MainWindow::SyncWindow() {
  const TwipRect& r = form_.Form.Geometry();
  // The fixed size keeps the user from resizing the window.
  setFixedSize(Pixels(r.width), Pixels(r.height));
  setWindowTitle(Q(form_.Form.Caption()));
  // The icon is replaced only when its file exists, so a missing file keeps the current icon. It
  // also becomes the application's icon.
  if (!form_.Form.Icon().empty() && QFile::exists(Q(form_.Form.Icon()))) {
    QIcon icon(Q(form_.Form.Icon()));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
  }
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorFromValue(form_.Form.BackColor()));
  setPalette(palette);
  setAutoFillBackground(true);
  ApplyPointer();
}

QCursor MainWindow::CustomCursor() const {
  // The picture comes from MouseIcon and the hot spot from that file's own header.
  const QString path = Q(form_.Form.MouseIcon());
  if (path.isEmpty()) return QCursor(Qt::ArrowCursor);
  QImageReader reader(path);
  QImage image = reader.read();
  if (image.isNull()) return QCursor(Qt::ArrowCursor);  // an unreadable picture shows the arrow
  QPoint hot = CursorHotSpot(path);
  return QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
}

void MainWindow::ApplyPointer() {
  switch (form_.Form.MousePointer()) {
    case pointer::kHourglass:
      setCursor(Qt::WaitCursor);
      break;
    case pointer::kCustom:
      setCursor(CustomCursor());
      break;
    default:
      setCursor(Qt::ArrowCursor);
      break;
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  // The list's column exists only after loading; give it its width now.
  if (auto* list = qobject_cast<ListViewWidget*>(WidgetFor(form_.ListView1))) {
    // A zero or negative width leaves the header's default size.
    if (!form_.ListView1.Columns().empty() && form_.ListView1.Columns()[0].width_twips > 0) {
      list->header()->resizeSection(0, Pixels(form_.ListView1.Columns()[0].width_twips));
    }
  }
  QWidget::showEvent(event);
}

// childAt takes the position in the watched widget's own coordinates. A frame therefore does not
// raise MouseMove while the pointer is over a button inside it. The event is never consumed here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    auto it = controls_.find(watched);
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* move = static_cast<QMouseEvent*>(event);
    // A move over a child belongs to the child: only the innermost control reacts.
    if (it != controls_.end() && widget != nullptr &&
        widget->childAt(move->position().toPoint()) == nullptr) {
      it->second->RaiseMouseMove();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Form_Unload runs before the close is accepted, and on_closed_, when set, then tells the owner
  // that the window is gone.
  form_.Form_Unload();
  event->accept();
  if (on_closed_) on_closed_();
}

}  // namespace qm::qt
