// The print list's Qt binding: a list model over the control's entries that follows its
// changes row by row, and the user's keys, clicks, drags and drops sent to its events.
#include "adapters/qt/ListViewWidget.h"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QUrl>

#include "adapters/qt/FormBinding.h"
#include "platform/Failure.h"

namespace qm::qt {

namespace {

// Key codes of the platform the handlers were written for.
int KeyCodeOf(const QKeyEvent* event) {
  const int key = event->key();
  switch (key) {
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    default:
      break;
  }
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  return 0;
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1;
  if (modifiers & Qt::ControlModifier) shift |= 2;
  if (modifiers & Qt::AltModifier) shift |= 4;
  return shift;
}

int ButtonOf(Qt::MouseButtons buttons) {
  int button = 0;
  if (buttons & Qt::LeftButton) button |= 1;
  if (buttons & Qt::RightButton) button |= 2;
  if (buttons & Qt::MiddleButton) button |= 4;
  return button;
}

// Drop effects: 0 none, 1 copy, 2 move, 4 link.
int EffectOf(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return 1;
    case Qt::MoveAction:
      return 2;
    case Qt::LinkAction:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

class ListViewWidget::Model : public QAbstractListModel, public ListViewObserver {
 public:
  Model(ListView& list, ListViewWidget* view)
      : QAbstractListModel(view), list_(list), view_(view), announced_(list.Count()) {
    list_.SetObserver(this);
  }
  ~Model() override { list_.SetObserver(nullptr); }

  // Rows the view has been told of. Entries appended at the end are announced together once
  // the window processes its events (or before any other change), so an import of tens of
  // thousands of files costs the view one insertion, not one per file.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : announced_;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= announced_ || index.row() >= list_.Count()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (role == Qt::ToolTipRole) return QString::fromStdString(list_.ToolTip());
    return QString::fromStdString(list_.Items()[static_cast<std::size_t>(index.row())]);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    auto& columns = list_.Columns();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0) return {};
    return columns.empty() ? QString() : QString::fromStdString(columns[0].heading);
  }
  void HeadingChanged() { emit headerDataChanged(Qt::Horizontal, 0, 0); }

  // The control is the truth for the selection: what the view does to its selection while
  // rows come and go (it picks a neighbour of a removed row) is put back afterwards.
  void Inserted(int index) override {
    if (index == announced_ + pending_) {
      if (pending_++ == 0)
        QMetaObject::invokeMethod(
            this, [this] { Announce(); }, Qt::QueuedConnection);
      return;
    }
    Announce();
    view_->changing_rows_ = true;
    beginInsertRows({}, index, index);
    ++announced_;
    endInsertRows();
    RowsChanged();
  }
  void Removed(int index) override {
    Announce();
    view_->changing_rows_ = true;
    beginRemoveRows({}, index, index);
    --announced_;
    endRemoveRows();
    RowsChanged();
  }
  void TextChanged(int index) override {
    Announce();
    emit dataChanged(this->index(index), this->index(index));
  }
  void Reset() override {
    view_->changing_rows_ = true;
    beginResetModel();
    announced_ = list_.Count();
    pending_ = 0;
    endResetModel();
    RowsChanged();
  }
  // Tells the view of the entries appended since it last looked.
  void Announce() {
    if (pending_ == 0) return;
    view_->changing_rows_ = true;
    beginInsertRows({}, announced_, announced_ + pending_ - 1);
    announced_ += pending_;
    pending_ = 0;
    endInsertRows();
    RowsChanged();
  }
  void SelectionChanged(int index) override {
    Announce();
    view_->ShowSelection(index);
  }

  void RowsChanged() {
    view_->changing_rows_ = false;
    std::optional<int> selected = list_.SelectedPosition();
    QModelIndexList shown = view_->selectionModel()->selectedRows();
    const int shown_row = shown.isEmpty() ? -1 : shown.first().row();
    const int wanted_row = selected ? *selected - 1 : -1;
    if (shown_row != wanted_row) view_->ShowSelection(wanted_row);
  }
  void EnsureVisible(int index) override {
    Announce();
    view_->ShowEntry(index);
  }

 private:
  ListView& list_;
  ListViewWidget* view_;
  int announced_ = 0;
  int pending_ = 0;
};

ListViewWidget::ListViewWidget(ListView& list, QWidget* parent)
    : QTreeView(parent), list_(list), model_(new Model(list, this)) {
  setObjectName(QString::fromStdString(list.Name()));
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Entries are whole paths: a path too long for the column gives up its middle folders, so
  // the file name at its end stays in sight. The entry's text itself is never changed.
  setTextElideMode(Qt::ElideMiddle);
  header()->setStretchLastSection(false);
  // The list takes drops of files from outside; it never starts a drag of its own (entries are
  // reordered by the drag handlers instead).
  setDragEnabled(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setMouseTracking(true);

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { TakeSelection(); });

  list_.hit_test = [this](int x, int y) -> std::optional<int> {
    model_->Announce();
    QModelIndex index = indexAt(QPoint(x, y));
    if (!index.isValid()) return std::nullopt;
    return index.row() + 1;
  };
  previous_changed_ = list_.changed;
  list_.changed = [this] {
    if (previous_changed_) previous_changed_();
    FollowControl();
  };
  previous_focus_requested_ = list_.focus_requested;
  list_.focus_requested = [this] {
    if (previous_focus_requested_) previous_focus_requested_();
    setFocus(Qt::OtherFocusReason);
  };
  FollowControl();
}

ListViewWidget::~ListViewWidget() {
  list_.hit_test = nullptr;
  list_.changed = previous_changed_;
  list_.focus_requested = previous_focus_requested_;
}

void ListViewWidget::FollowControl() {
  model_->HeadingChanged();
  if (!list_.Columns().empty()) {
    const int width = list_.Columns()[0].width_twips;
    if (width > 0) setColumnWidth(0, PixelsForTwips(width, this));
  }
  header()->setVisible(!list_.Columns().empty());
  setToolTip(QString::fromStdString(list_.ToolTip()));
  setEnabled(list_.Enabled());
  ApplyPointer();
}

void ListViewWidget::ApplyPointer() {
  switch (list_.MousePointer()) {
    case pointer::kCustom:
      // Without its icon file the drag still shows that an entry is being carried.
      viewport()->setCursor(CursorFromFile(list_.MouseIcon(), QCursor(Qt::DragMoveCursor)));
      break;
    case pointer::kArrow:
      viewport()->setCursor(Qt::ArrowCursor);
      break;
    case pointer::kHourglass:
      viewport()->setCursor(Qt::WaitCursor);
      break;
    default:
      viewport()->unsetCursor();
      break;
  }
}

void ListViewWidget::ShowSelection(int index) {
  showing_selection_ = true;
  if (index < 0) {
    selectionModel()->clearSelection();
  } else {
    QModelIndex row = model_->index(index);
    selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  showing_selection_ = false;
}

void ListViewWidget::ShowEntry(int index) {
  scrollTo(model_->index(index));
}

void ListViewWidget::TakeSelection() {
  if (showing_selection_ || changing_rows_) return;
  QModelIndexList rows = selectionModel()->selectedRows();
  std::optional<int> chosen;
  if (!rows.isEmpty()) chosen = rows.first().row() + 1;
  if (chosen == list_.SelectedPosition()) return;
  showing_selection_ = true;
  if (chosen && *chosen <= list_.Count()) {
    list_.Select(*chosen);
  } else {
    list_.ClearSelection();
  }
  showing_selection_ = false;
}

void ListViewWidget::keyPressEvent(QKeyEvent* event) {
  const int code = KeyCodeOf(event);
  if (code != 0 && list_.KeyDown) {
    RunHandler(this, [&] { list_.KeyDown(code, ShiftOf(event->modifiers())); });
  }
  if (event->key() == Qt::Key_Delete) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ListViewWidget::mousePressEvent(QMouseEvent* event) {
  QTreeView::mousePressEvent(event);  // selects the entry under the pointer
  const QPoint at = event->position().toPoint();
  const int shift = ShiftOf(event->modifiers());
  if (list_.MouseDown)
    RunHandler(this, [&] { list_.MouseDown(ButtonOf(event->button()), shift, at.x(), at.y()); });
  QModelIndex index = indexAt(at);
  if (index.isValid() && list_.ItemClick)
    RunHandler(this, [&] { list_.ItemClick(index.row() + 1); });
}

void ListViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // With a button held the drag handlers move the entry; the view's own drag-selection and
  // auto-scroll would fight them.
  if (event->buttons() == Qt::NoButton) QTreeView::mouseMoveEvent(event);
  if (list_.ListMouseMove) {
    RunHandler(this, [&] {
      list_.ListMouseMove(ButtonOf(event->buttons()), ShiftOf(event->modifiers()), at.x(), at.y());
    });
  }
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  if (list_.MouseUp) {
    RunHandler(this, [&] {
      list_.MouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers()), at.x(), at.y());
    });
  }
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  if (list_.DblClick) RunHandler(this, [&] { list_.DblClick(); });
}

DropData ListViewWidget::DropDataOf(const QMimeData* mime) {
  DropData data;
  if (mime == nullptr || !mime->hasUrls()) return data;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) data.files.push_back(url.toLocalFile().toStdString());
  }
  data.has_files = !data.files.empty();
  return data;
}

bool ListViewWidget::OfferDrag(QDropEvent* event) {
  DropData offered = DropDataOf(event->mimeData());
  int effect = EffectOf(event->proposedAction());
  if (effect == 0) effect = 1;
  if (list_.OleDragOver) RunHandler(this, [&] { list_.OleDragOver(offered, effect); });
  if (effect == 0) {
    event->ignore();
    return false;
  }
  event->acceptProposedAction();
  return true;
}

void ListViewWidget::dragEnterEvent(QDragEnterEvent* event) {
  OfferDrag(event);
}

void ListViewWidget::dragMoveEvent(QDragMoveEvent* event) {
  OfferDrag(event);
}

void ListViewWidget::dropEvent(QDropEvent* event) {
  DropData offered = DropDataOf(event->mimeData());
  if (!offered.has_files) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (list_.OleDragDrop) RunHandler(this, [&] { list_.OleDragDrop(offered); });
}

}  // namespace qm::qt
