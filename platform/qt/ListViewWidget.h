// The print list's widget: a view over the ListView control object, backed by a model so
// that tens of thousands of entries stay fast, forwarding the user's input to its events.
#pragma once

#include <QTreeView>

#include "app/Controls.h"

namespace qm::qt {

class ListViewWidget : public QTreeView {
  Q_OBJECT
 public:
  ListViewWidget(ListView& list, QWidget* parent);
  ~ListViewWidget() override;

 private:
  class Model;
  ListView& list_;
  Model* model_;
};

}  // namespace qm::qt
