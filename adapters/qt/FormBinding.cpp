// Building a window's widgets from its control objects and keeping both in step.
#include "adapters/qt/FormBinding.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "adapters/qt/ListViewWidget.h"
#include "platform/Failure.h"

namespace qm::qt {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kLowestDpi = 96.0;
// The side of a push button's picture.
constexpr int kButtonPictureTwips = 480;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The hot spot stored in a cursor file's first directory entry (type 2 is a cursor file); an
// icon has none, and points with its centre (-1, -1).
QPoint CursorHotSpot(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {-1, -1};
  const QByteArray head = file.read(22);
  if (head.size() < 22 || head[2] != 2) return {-1, -1};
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
  void SetShownText(const QString& text) {
    shown_text_ = text;
    update();
  }
  QString text() const override { return shown_text_; }

 private:
  QString shown_text_;
};

// The name assistive tools give a control: its caption, or the caption of the frame around a
// control that has none.
std::string AccessibleNameOf(const Control& control) {
  if (!control.Caption().empty()) return control.Caption();
  const Control* container = control.Container();
  if (container != nullptr && container->Kind() == ControlKind::kFrame) {
    return container->Caption();
  }
  return {};
}

}  // namespace

int PixelsForTwips(int twips, const QWidget* widget) {
  double dpi = kLowestDpi;
  const QScreen* screen = widget != nullptr ? widget->screen() : QApplication::primaryScreen();
  if (screen != nullptr) dpi = std::max(kLowestDpi, screen->logicalDotsPerInchX());
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

namespace {

// The pointers read from files, by path; nothing is read twice.
std::map<std::string, std::optional<QCursor>>& LoadedCursors() {
  static std::map<std::string, std::optional<QCursor>> loaded;
  return loaded;
}

std::optional<QCursor> ReadCursorFile(const std::string& path) {
  const QString file = Q(path);
  const QImage image = QImageReader(file).read();
  if (image.isNull()) return std::nullopt;
  const QPoint hot = CursorHotSpot(file);
  return QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
}

}  // namespace

void LoadCursorFile(const std::string& path) {
  auto& loaded = LoadedCursors();
  auto it = loaded.find(path);
  if (it != loaded.end() && it->second) return;
  std::optional<QCursor> cursor = ReadCursorFile(path);
  if (!cursor) throw InvalidPictureFailure();
  loaded[path] = std::move(cursor);
}

QCursor CursorFromFile(const std::string& path, const QCursor& fallback) {
  auto& loaded = LoadedCursors();
  auto it = loaded.find(path);
  // A file that could not be read is not read again on the next move either: the fallback.
  if (it == loaded.end()) it = loaded.emplace(path, ReadCursorFile(path)).first;
  return it->second ? *it->second : fallback;
}

void RunHandler(QWidget* where, const std::function<void()>& handler) {
  QWidget* window = where != nullptr ? where->window() : nullptr;
  const QString title = window != nullptr ? window->windowTitle() : QString();
  try {
    handler();
  } catch (const std::exception& failure) {
    QMessageBox::warning(window, title, QString::fromUtf8(failure.what()));
  } catch (...) {
    QMessageBox::warning(window, title, QStringLiteral("Unknown error"));
  }
}

QColor ColorFromValue(std::uint32_t value) {
  if ((value & kSystemColorBit) != 0) {
    QPalette palette = QApplication::palette();
    return (value & 0xFF) == kButtonFaceIndex ? palette.color(QPalette::Button)
                                              : palette.color(QPalette::Window);
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

FormBinding::FormBinding(Window& window, QWidget* host)
    : QObject(host), window_(window), host_(host) {
  host_->setObjectName(Q(window_.Name()));
  window_.SetHandle(reinterpret_cast<WindowHandle>(host_));
  widgets_[&window_] = host_;
  controls_[host_] = &window_;
  host_->setMouseTracking(true);
  host_->installEventFilter(this);

  for (Control* control : window_.Controls()) {
    QWidget* parent_widget = WidgetFor(*control->Container());
    if (parent_widget == nullptr) parent_widget = host_;
    QWidget* widget = CreateWidget(*control, parent_widget);
    if (widget == nullptr) continue;
    widget->setObjectName(Q(control->Name()));
    widgets_[control] = widget;
    controls_[widget] = control;
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    // The list's widget follows its control itself, through the list's observer.
    if (control->Kind() != ControlKind::kListView) {
      control->changed = [this, control] { Sync(*control); };
      control->focus_requested = [widget] { widget->setFocus(); };
    }
    Sync(*control);
  }
  // Earlier controls in the control order lie above later ones where they overlap.
  const auto& order = window_.Controls();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (QWidget* widget = WidgetFor(**it)) widget->raise();
  }
  window_.changed = [this] { SyncWindow(); };
  window_.refresh_requested = [this] { host_->repaint(); };
  window_.close_requested = [this] { host_->close(); };
  SyncWindow();
}

FormBinding::~FormBinding() {
  for (Control* control : window_.Controls()) {
    if (control->Kind() == ControlKind::kListView) continue;
    control->changed = nullptr;
    control->focus_requested = nullptr;
  }
  window_.changed = nullptr;
  window_.refresh_requested = nullptr;
  window_.close_requested = nullptr;
}

int FormBinding::Pixels(int twips) const {
  return PixelsForTwips(twips, host_);
}

QWidget* FormBinding::WidgetFor(const Control& control) const {
  auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second;
}

void FormBinding::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  if (window_.Unload) RunHandler(host_, window_.Unload);
}

QWidget* FormBinding::CreateWidget(Control& control, QWidget* parent) {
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
          label->setAttribute(Qt::WA_TransparentForMouseEvents);
          layout->addWidget(label);
        }
      }
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this,
              [button, &control] { RunHandler(button, [&] { control.RaiseClick(); }); });
      return button;
    }
    case ControlKind::kFrame:
      return new QGroupBox(parent);
    case ControlKind::kOptionButton: {
      auto* option = static_cast<OptionButton*>(&control);
      auto* radio = new QRadioButton(parent);
      // The control objects keep the groups exclusive; the widget only shows their state. The
      // options of one container share a group that leaves them alone (not exclusive), so Qt
      // never unchecks one by itself; the button stays auto-exclusive, which is what makes
      // assistive tools announce it as an option of a group rather than as a check box.
      auto* group = parent->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
      if (group == nullptr) {
        group = new QButtonGroup(parent);
        group->setExclusive(false);
      }
      group->addButton(radio);
      // Every way of choosing an option changes the widget's checked state first: a click, a
      // key, or an assistive tool's toggle action (which raises no click). The control follows
      // that state, and the widget is put back to the control's state afterwards, so selecting
      // the selected option (or unchecking it) changes nothing.
      connect(radio, &QRadioButton::toggled, this, [this, option, radio](bool checked) {
        if (checked && !option->Value()) RunHandler(radio, [&] { option->UserClick(); });
        Sync(*option);
      });
      return radio;
    }
    case ControlKind::kComboBox: {
      auto* combo = static_cast<ComboBox*>(&control);
      auto* box = new QComboBox(parent);
      box->setEditable(false);
      connect(box, &QComboBox::activated, this, [box, combo](int index) {
        if (index >= 0 && index < combo->ListCount()) {
          RunHandler(box, [&] { combo->SetListIndex(index); });
        }
      });
      return box;
    }
    case ControlKind::kTextBox: {
      auto* text = static_cast<TextBox*>(&control);
      auto* edit = new QLineEdit(parent);
      // Every change of the text counts, however it was made: typing, pasting, undo, or an
      // assistive tool or automation setting the text (which is no edit by the user). Text the
      // control itself put there is set with the signals blocked, so it does not come back.
      connect(edit, &QLineEdit::textChanged, this, [edit, text](const QString& value) {
        const std::string changed = value.toStdString();
        if (changed != text->Text()) RunHandler(edit, [&] { text->SetText(changed); });
      });
      return edit;
    }
    case ControlKind::kProgressBar: {
      auto* bar = new TextProgressBar(parent);
      bar->setRange(ProgressBar::kMinimum, ProgressBar::kMaximum);
      bar->setTextVisible(true);
      bar->setAlignment(Qt::AlignCenter);
      return bar;
    }
    case ControlKind::kListView:
      return new ListViewWidget(static_cast<ListView&>(control), parent);
    default:
      return nullptr;  // the common dialog, the skin engine, pictures and browsers have no face
  }
}

void FormBinding::Sync(Control& control) {
  QWidget* widget = WidgetFor(control);
  if (widget == nullptr || widget == host_) return;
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
      widget->setAutoFillBackground(true);
      break;
    }
    default:
      break;
  }

  // Assistive tools announce each control by its own caption; a box without one (the pause
  // box, the printer box) by the caption of the frame it sits in. Left to itself, Qt would
  // name a frame inside a frame after the outer one.
  widget->setAccessibleName(Q(AccessibleNameOf(control)));

  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(Q(control.Caption()));
  } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    radio->setText(Q(control.Caption()));
    QSignalBlocker block(radio);
    radio->setChecked(static_cast<OptionButton&>(control).Value());
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    auto* picture = button->findChild<QLabel*>("picture");
    auto* caption = button->findChild<QLabel*>("caption");
    if (picture != nullptr && caption != nullptr) {
      caption->setText(Q(control.Caption()));
      const int side = Pixels(kButtonPictureTwips);
      picture->setPixmap(QIcon(Q(control.Picture())).pixmap(side, side));
    } else {
      button->setText(Q(control.Caption()));
    }
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    auto& combo = static_cast<ComboBox&>(control);
    QSignalBlocker block(box);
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
    if (edit->text() != Q(text.Text())) {
      QSignalBlocker block(edit);
      edit->setText(Q(text.Text()));
    }
    // Only a selection made by the handlers is shown; typing keeps the caret where it is.
    const std::pair<int, int> selection{text.SelStart(), text.SelLength()};
    auto [it, inserted] = selections_.try_emplace(&control, 0, 0);
    if (it->second != selection) {
      it->second = selection;
      edit->setSelection(selection.first, selection.second);
    }
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    auto& progress = static_cast<ProgressBar&>(control);
    bar->setValue(static_cast<int>(std::lround(progress.Value())));
    static_cast<TextProgressBar*>(bar)->SetShownText(Q(progress.Text()));
  }
}

void FormBinding::SyncWindow() {
  const TwipRect& r = window_.Geometry();
  host_->setFixedSize(Pixels(r.width), Pixels(r.height));
  host_->setWindowTitle(Q(window_.Caption()));
  if (!window_.Icon().empty() && QFile::exists(Q(window_.Icon()))) {
    QIcon icon(Q(window_.Icon()));
    host_->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
  }
  QPalette palette = host_->palette();
  palette.setColor(QPalette::Window, ColorFromValue(window_.BackColor()));
  host_->setPalette(palette);
  host_->setAutoFillBackground(true);
  ApplyPointer();
}

void FormBinding::ApplyPointer() {
  switch (window_.MousePointer()) {
    case pointer::kHourglass:
      host_->setCursor(Qt::WaitCursor);
      break;
    case pointer::kCustom:
      host_->setCursor(window_.MouseIcon().empty()
                           ? QCursor(Qt::ArrowCursor)
                           : CursorFromFile(window_.MouseIcon(), QCursor(Qt::ArrowCursor)));
      break;
    default:
      host_->setCursor(Qt::ArrowCursor);
      break;
  }
}

bool FormBinding::eventFilter(QObject* watched, QEvent* event) {
  auto it = controls_.find(watched);
  if (it == controls_.end()) return QObject::eventFilter(watched, event);
  Control* control = it->second;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseMove && widget != nullptr) {
    auto* move = static_cast<QMouseEvent*>(event);
    // A move over a child belongs to the child: only the innermost control reacts.
    if (widget->childAt(move->position().toPoint()) == nullptr) {
      RunHandler(widget, [&] { control->RaiseMouseMove(); });
    }
  } else if (event->type() == QEvent::FocusIn && control->Kind() == ControlKind::kTextBox) {
    auto* text = static_cast<TextBox*>(control);
    if (text->GotFocus) RunHandler(widget, [&] { text->GotFocus(); });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qm::qt
