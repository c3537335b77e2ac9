// The print list's widget on the offscreen platform: the model follows the control, the
// user's keys, clicks and drags reach the handlers, and file drops are taken while text is not.
#include "adapters/qt/ListViewWidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QTest>
#include <QTextItem>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/Form1.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm::qt {
namespace {

using Entries = std::vector<std::string>;

// The column is named and given 6500 twips before the widget exists, so the constructor's first
// FollowControl already sizes the column. The widget has no parent and is shown at 460 by 170
// pixels, too small to show every row of the longer lists.
struct ListWidgetFixture : ::testing::Test {
  ListWidgetFixture() : platform(fake.Bundle()), form(platform, state, presenter) {
    form.ListView1.AddColumn("MSG File(s)");
    // Column positions count from 1. At 96 dpi, 6500 twips is 6500 * 96 / 1440, about 433 pixels.
    form.ListView1.SetColumnWidth(1, 6500);
    widget = std::make_unique<ListViewWidget>(form.ListView1, nullptr);
    widget->resize(460, 170);
    widget->show();
  }
  // Positions count from 1 as the control's do, while model rows count from 0, so position 2 is
  // row 1.
  QPoint RowCentre(int position) {
    return widget->visualRect(widget->model()->index(position - 1, 0)).center();
  }
  // Sent straight to the viewport so the button that caused the event and the buttons held can
  // differ. A move needs Qt::NoButton as its cause with the left button held, which is what the
  // drag handlers read.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &event);
  }
  // Sends a drag over the list and, when it is taken, the drop; returns whether it was taken.
  bool DragAndDrop(QMimeData* mime) {
    // Only the enter event's acceptance is reported. The drop is sent either way, and dropEvent
    // itself ignores data without local files.
    QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &drop);
    return enter.isAccepted();
  }

  fake::FakePlatform fake;
  Platform platform;
  AppState state;
  fake::FakeWindowPresenter presenter{fake.log};
  Form1 form;
  // Declared last so it is destroyed first: its destructor gives ListView1 back its earlier
  // callbacks while the form still exists.
  std::unique_ptr<ListViewWidget> widget;
};

TEST_F(ListWidgetFixture, ShowsTheEntriesTheHeadingAndTheColumnWidth) {
  for (const char* path : {"/m/a.msg", "/m/b.msg", "/m/c.msg"})
    form.ListView1.Add(path);
  // Each Add appends at announced_ + pending_, so it only queues one Announce. The view sees no
  // rows until events are processed.
  EXPECT_EQ(widget->model()->rowCount(), 0);  // appended rows reach the view together
  QCoreApplication::processEvents();
  EXPECT_EQ(widget->model()->rowCount(), 3);
  EXPECT_EQ(widget->model()->index(1, 0).data().toString(), "/m/b.msg");
  EXPECT_EQ(widget->model()->headerData(0, Qt::Horizontal).toString(), "MSG File(s)");
  // The tolerance of 1 covers PixelsForTwips rounding once where this integer division truncates.
  EXPECT_NEAR(widget->columnWidth(0), 6500 / 15 * widget->logicalDpiX() / 96, 1);
  form.ListView1.SetText(2, "/m/x.msg");
  EXPECT_EQ(widget->model()->index(1, 0).data().toString(), "/m/x.msg");
  // Remove announces any pending rows first, then removes one row. Clear reaches Reset, which
  // takes the control's count, here 0.
  form.ListView1.Remove(1);
  EXPECT_EQ(widget->model()->rowCount(), 2);
  form.ListView1.Clear();
  EXPECT_EQ(widget->model()->rowCount(), 0);
}

TEST_F(ListWidgetFixture, SelectionFollowsBothWaysAndDeleteRemoves) {
  for (const char* path : {"/m/a.msg", "/m/b.msg", "/m/c.msg"})
    form.ListView1.Add(path);
  // SelectionChanged announces the pending rows before selecting, so row 2 can be selected without
  // processing events.
  form.ListView1.Select(3);  // selecting shows the appended rows at once
  ASSERT_EQ(widget->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(widget->selectionModel()->selectedRows().first().row(), 2);

  // QTreeView selects the clicked row first. TakeSelection then passes position 2 to the control.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, RowCentre(2));
  EXPECT_EQ(form.ListView1.SelectedPosition(), 2);
  EXPECT_EQ(form.ListView1.MousePointer(), 1);  // pressed: 99, released: arrow
  // KeyDown gets code 46, and the key is accepted without reaching QTreeView. After the row is
  // removed, RowsChanged undoes the view's pick of a neighbour, because the control has no
  // selection.
  QTest::keyClick(widget.get(), Qt::Key_Delete);
  EXPECT_EQ(form.ListView1.Items(), (Entries{"/m/a.msg", "/m/c.msg"}));
  EXPECT_TRUE(widget->selectionModel()->selectedRows().isEmpty());
}

TEST_F(ListWidgetFixture, DraggingAnEntryWithTheMouseReordersTheList) {
  for (const char* path : {"1", "2", "3", "4", "5"})
    form.ListView1.Add(path);
  QCoreApplication::processEvents();
  // With pointer 99 and no icon file, CursorFromFile falls back to the drag cursor.
  Mouse(QEvent::MouseButtonPress, RowCentre(2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(form.ListView1.MousePointer(), 99);
  EXPECT_EQ(widget->viewport()->cursor().shape(), Qt::DragMoveCursor);  // no icon file here
  for (int position : {3, 4, 5}) {
    // QTreeView never sees these moves because a button is held. ListMouseMove gets button value
    // 1.
    Mouse(QEvent::MouseMove, RowCentre(position), Qt::NoButton, Qt::LeftButton);
  }
  Mouse(QEvent::MouseButtonRelease, RowCentre(5), Qt::LeftButton, Qt::NoButton);
  // Entry "2" is carried from position 2 to position 5, and the selection goes with it to row 4.
  EXPECT_EQ(form.ListView1.Items(), (Entries{"1", "3", "4", "5", "2"}));
  EXPECT_EQ(form.ListView1.SelectedPosition(), 5);
  EXPECT_EQ(widget->selectionModel()->selectedRows().first().row(), 4);
  EXPECT_EQ(widget->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ListWidgetFixture, DroppedFileUrlsAreAddedAndPlainTextIsRefused) {
  // The https URL is not a local file, so DropDataOf leaves it out. The umlauts and quotes come
  // through toLocalFile as they are.
  auto files = std::make_unique<QMimeData>();
  files->setUrls({QUrl::fromLocalFile("/home/u/Mail/a.msg"),
                  QUrl::fromLocalFile("/home/u/Mail/Grüße \"1\".msg"),
                  QUrl("https://example.org/not-a-file.msg")});
  EXPECT_TRUE(DragAndDrop(files.get()));
  EXPECT_EQ(form.ListView1.Items(),
            (Entries{"/home/u/Mail/a.msg", "/home/u/Mail/Grüße \"1\".msg"}));

  auto text = std::make_unique<QMimeData>();
  text->setText("/home/u/Mail/b.msg");
  // OfferDrag accepts any offer whose effect stays nonzero, so this refusal is OleDragOver setting
  // the effect to 0 for data without files.
  EXPECT_FALSE(DragAndDrop(text.get()));
  EXPECT_EQ(form.ListView1.Count(), 2);
}

// A paint device that keeps the texts painted on it, to see what the list shows of an entry.
class PaintedTexts : public QPaintDevice {
 public:
  // paintEngine is const but must return a usable engine, hence engine_ is mutable.
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QStringList& Texts() const { return engine_.texts; }

 protected:
  // A fixed 600 by 400 device at 96 dpi keeps the rendered layout independent of any screen.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return 600;
      case PdmHeight:
        return 400;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  struct Engine : QPaintEngine {
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // Only text items are kept. All other drawing is dropped.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return User; }
    QStringList texts;
  };
  mutable Engine engine_;
};

// This path is far wider than the roughly 433-pixel column, so ElideMiddle must shorten it.
TEST_F(ListWidgetFixture, ALongPathGivesUpItsMiddleSoTheFileNameStaysInSight) {
  const std::string path =
      "/home/user/Documents/Correspondence/2024/Customers/Northwind Traders/Orders and "
      "Invoices/Third Quarter/Quarterly report.msg";
  form.ListView1.Add(path);
  form.ListView1.Add("/m/short.msg");
  QCoreApplication::processEvents();
  PaintedTexts painted;
  widget->viewport()->render(&painted);
  const QStringList& texts = painted.Texts();
  // Finding the short entry shows that rows were painted at all. On failure every painted text is
  // printed.
  ASSERT_TRUE(texts.contains("/m/short.msg")) << texts.join("|").toStdString();
  QString shown;
  for (const QString& text : texts) {
    // The last painted text that starts with the long path's prefix is taken as its shown form.
    if (text.startsWith("/home/user")) shown = text;
  }
  EXPECT_TRUE(shown.endsWith("Quarterly report.msg")) << shown.toStdString();
  // QChar(0x2026) is the ellipsis character that Qt puts where the middle folders were dropped.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_LT(shown.size(), static_cast<int>(path.size()));
  // The entry itself keeps its whole path.
  EXPECT_EQ(widget->model()->index(0, 0).data().toString().toStdString(), path);
  EXPECT_EQ(form.ListView1.Text(1), path);
}

TEST_F(ListWidgetFixture, ScrollsToAnEntryMadeVisible) {
  for (int i = 1; i <= 500; ++i)
    form.ListView1.Add("/m/" + std::to_string(i) + ".msg");
  // EnsureVisible announces all 500 pending rows before scrolling, so no event processing is
  // needed. Position 400 is row 399.
  form.ListView1.EnsureVisible(400);
  QRect row = widget->visualRect(widget->model()->index(399, 0));
  EXPECT_TRUE(widget->viewport()->rect().intersects(row));
}

}  // namespace
}  // namespace qm::qt
