// A first, read-only binding of the print list (selection and the column only).
#include "platform/qt/ListViewWidget.h"

#include <QAbstractListModel>

namespace qm::qt {

// Presents the ListView as a flat Qt list model and observes it. Each observer call becomes Qt's
// matching row notification, so the view re-reads only the rows that changed.
class ListViewWidget::Model : public QAbstractListModel, public ListViewObserver {
 public:
  Model(ListView& list, QObject* parent) : QAbstractListModel(parent), list_(list) {
    list_.SetObserver(this);
  }
  // Detaches from the ListView so it cannot call a destroyed model. The model is a child of the
  // widget, so Qt deletes it with the widget.
  ~Model() override { list_.SetObserver(nullptr); }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : list_.Count();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // The ListView's Text is asked for with the row plus one, so model row 0 is entry 1.
    return QString::fromStdString(list_.Text(index.row() + 1));
  }
  // The first column's heading is returned for every section.
  QVariant headerData(int, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || list_.Columns().empty()) return {};
    return QString::fromStdString(list_.Columns()[0].heading);
  }

  void Inserted(int index) override { beginInsertRows({}, index, index); endInsertRows(); }
  void Removed(int index) override { beginRemoveRows({}, index, index); endRemoveRows(); }
  void TextChanged(int index) override { emit dataChanged(this->index(index), this->index(index)); }
  void Reset() override { beginResetModel(); endResetModel(); }
  // Ignored, so selection and scrolling in the control do not move the view.
  void SelectionChanged(int) override {}
  void EnsureVisible(int) override {}

 private:
  ListView& list_;
};

ListViewWidget::ListViewWidget(ListView& list, QWidget* parent)
    : QTreeView(parent), list_(list), model_(new Model(list, this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
}

ListViewWidget::~ListViewWidget() = default;

}  // namespace qm::qt
