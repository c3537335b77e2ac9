/* Quillmere's skin: a calm blue-grey look with clear, readable controls. The window, its
   frames and its option buttons take their background from the window's palette, which the
   start-up sets to the button-face colour before this skin is applied. */

QWidget#Form1 {
  color: #1f2d3a;
}

QGroupBox {
  background-color: palette(window);
  border: 1px solid #b4c0cc;
  border-radius: 6px;
  margin-top: 8px;
  color: #1f2d3a;
}
QGroupBox::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 10px;
  padding: 0 4px;
  color: #24486d;
  font-weight: 600;
}
QGroupBox:disabled, QGroupBox::title:disabled {
  color: #8995a1;
}

QRadioButton {
  background-color: palette(window);
  color: #1f2d3a;
  spacing: 6px;
}
QRadioButton:disabled {
  color: #8995a1;
}

QPushButton {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e3e9f0);
  border: 1px solid #9eb0c3;
  border-radius: 4px;
  color: #1f2d3a;
  padding: 2px 8px;
}
QPushButton:hover {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f5f9fd, stop:1 #d6e5f4);
  border-color: #4a7fb5;
}
QPushButton:pressed {
  background-color: #c9dcef;
}
QPushButton:disabled {
  color: #9aa5b0;
  border-color: #c6d0da;
}
QPushButton#PushButton2 {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d7bb8, stop:1 #2a5f94);
  border-color: #214d78;
  color: #ffffff;
  font-weight: bold;
}
QPushButton#PushButton2:hover {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a89c6, stop:1 #2f6aa3);
}

QLineEdit {
  background-color: #ffffff;
  border: 1px solid #9eb0c3;
  border-radius: 3px;
  padding: 1px 6px;
  color: #1f2d3a;
  selection-background-color: #cfe2f5;
  selection-color: #10263b;
}
QLineEdit:focus {
  border-color: #4a7fb5;
}


QTreeView {
  background-color: #ffffff;
  alternate-background-color: #f4f7fa;
  border: 1px solid #9eb0c3;
  selection-background-color: #cfe2f5;
  selection-color: #10263b;
}
QHeaderView::section {
  background-color: #e6ecf2;
  border: none;
  border-bottom: 1px solid #b4c0cc;
  padding: 3px 6px;
  color: #24486d;
  font-weight: 600;
}

QProgressBar {
  background-color: #ffffff;
  border: 1px solid #9eb0c3;
  border-radius: 4px;
  color: #1f2d3a;
  text-align: center;
}
QProgressBar::chunk {
  background-color: #8dbbe3;
  border-radius: 3px;
}

QToolTip {
  background-color: #fdfdf3;
  border: 1px solid #b4c0cc;
  color: #1f2d3a;
  padding: 3px;
}
