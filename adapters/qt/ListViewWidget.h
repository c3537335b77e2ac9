// The print list's widget: a view over the ListView control object, backed by a model so
// that tens of thousands of entries stay fast, forwarding the user's input to its events.
#pragma once

#include <QCursor>
#include <QTreeView>
#include <functional>

#include "forms/Controls.h"

class QMimeData;

namespace qm::qt {

class ListViewWidget : public QTreeView {
  Q_OBJECT
 public:
  ListViewWidget(ListView& list, QWidget* parent);
  ~ListViewWidget() override;

  // What a drag's data offers the list: the local files of a URI list, or no file list.
  static DropData DropDataOf(const QMimeData* mime);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class Model;
  friend class Model;

  void FollowControl();
  void ShowSelection(int index);
  void ShowEntry(int index);
  void TakeSelection();
  void ApplyPointer();
  bool OfferDrag(QDropEvent* event);

  ListView& list_;
  Model* model_;
  bool showing_selection_ = false;
  bool changing_rows_ = false;
  std::function<void()> previous_changed_;
  std::function<void()> previous_focus_requested_;
};

}  // namespace qm::qt
