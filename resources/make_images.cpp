// Draws Quillmere's own pictures at build time: the hand pointer (HAND-M.CUR), the list's drag
// icon (drag.ico), the application icon and the Move Up / Move Down pictures.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Appends the low 16 bits of value in little-endian order, as the ICO/CUR and BMP headers store
// them: 0x1234 becomes the bytes 0x34, 0x12.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
// Appends all four bytes least significant first, so an ARGB32 pixel 0xAARRGGBB lands as B, G, R,
// A, the byte order a 32-bit BMP expects.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// One 32-bit image in the ICO/CUR container (type 1 icon, 2 cursor with a hot spot): a
// bottom-up BMP with alpha and the 1-bit AND mask older readers need.
std::vector<std::uint8_t> IconFile(const QImage& source, int type, int hot_x, int hot_y) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  // Each mask row holds one bit per pixel, padded to a whole 32-bit word: a 32-pixel row needs (32
  // + 31) / 32 * 4 = 4 bytes, and an 18-pixel row also needs 4.
  const int mask_stride = ((w + 31) / 32) * 4;
  std::vector<std::uint8_t> bitmap;
  // The 40-byte bitmap header holds its size, the width, the doubled height, one plane, 32 bits
  // per pixel and no compression, then the image byte count and four zero fields.
  Put32(bitmap, 40);
  Put32(bitmap, static_cast<std::uint32_t>(w));
  Put32(bitmap, static_cast<std::uint32_t>(h * 2));  // colour and mask halves
  Put16(bitmap, 1);
  Put16(bitmap, 32);
  Put32(bitmap, 0);
  Put32(bitmap, static_cast<std::uint32_t>(w * h * 4 + mask_stride * h));
  for (int i = 0; i < 4; ++i)
    Put32(bitmap, 0);
  // Rows go bottom row first because the header gives a positive height.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x)
      Put32(bitmap, image.pixel(x, y));
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(mask_stride), 0);
    for (int x = 0; x < w; ++x) {
      // A pixel less than half opaque gets its mask bit set, with the most significant bit for the
      // leftmost pixel, so readers that ignore alpha still see it as transparent.
      if (qAlpha(image.pixel(x, y)) < 128)
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    bitmap.insert(bitmap.end(), row.begin(), row.end());
  }
  std::vector<std::uint8_t> file;
  // A six-byte header (reserved 0, the type, one image) is followed by one 16-byte directory
  // entry, so the image data starts at offset 22.
  Put16(file, 0);
  Put16(file, static_cast<unsigned>(type));
  Put16(file, 1);
  // A byte only holds values up to 255, so the directory writes 0 for a 256-pixel side.
  file.push_back(static_cast<std::uint8_t>(w == 256 ? 0 : w));
  file.push_back(static_cast<std::uint8_t>(h == 256 ? 0 : h));
  file.push_back(0);
  file.push_back(0);
  // For a cursor these two fields hold the hot spot; for an icon they hold the plane count 1 and
  // the bit depth 32.
  Put16(file, type == 2 ? static_cast<unsigned>(hot_x) : 1);
  Put16(file, type == 2 ? static_cast<unsigned>(hot_y) : 32);
  Put32(file, static_cast<std::uint32_t>(bitmap.size()));
  Put32(file, 22);
  file.insert(file.end(), bitmap.begin(), bitmap.end());
  return file;
}

// Returns true only when the file opened and every byte was written; the QFile closes when it goes
// out of scope.
bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// The pointing hand: X outline, o fill, anything else transparent.
QImage HandCursor() {
  static const char* const kRows[] = {
      "......XX..........", ".....XooX.........", ".....XooX.........", ".....XooX.........",
      ".....XooX.........", ".....XooXXX.......", ".....XooXooXXX....", ".....XooXooXooXX..",
      "..XX.XooXooXooXoX.", ".XooXXooooooooXoX.", ".XoooXooooooooooX.", "..XooXooooooooooX.",
      "...XoXooooooooooX.", "...XooooooooooooX.", "....XoooooooooooX.", "....XooooooooooX..",
      ".....XoooooooooX..", ".....XoooooooooX..", "......XoooooooX...", "......XoooooooX...",
      "......XXXXXXXXX...",
  };
  // The pattern is 18 by 21 and sits at offset (2, 1) in a 32-pixel image, so the first row's X at
  // column 6 becomes pixel (8, 1), the fingertip that main passes as the hot spot.
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  int y = 1;
  for (const char* row : kRows) {
    for (int x = 0; row[x] != '\0'; ++x) {
      if (row[x] == 'X') image.setPixel(x + 2, y, qRgba(0, 0, 0, 255));
      if (row[x] == 'o') image.setPixel(x + 2, y, qRgba(255, 255, 255, 255));
    }
    ++y;
  }
  return image;
}

// Draws one page as a white rounded rectangle with a grey border, then ruled lines inset by a
// fifth of the width on each side.
void Sheet(QPainter& p, QRectF rect, QColor line) {
  p.setPen(QPen(QColor(90, 100, 115), 1.2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(rect, 1.5, 1.5);
  p.setPen(QPen(line, 1.4));
  // Lines start 28% of the way down and repeat every 16% of the height until 3 units above the
  // bottom; for height 21 at top 3.5, that gives lines at about 9.4, 12.7, 16.1 and 19.5.
  for (double y = rect.top() + rect.height() * 0.28; y < rect.bottom() - 3;
       y += rect.height() * 0.16) {
    p.drawLine(QPointF(rect.left() + rect.width() * 0.2, y),
               QPointF(rect.right() - rect.width() * 0.2, y));
  }
}

QImage DragIcon() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The lighter back page is drawn first, so the front page, 4 units left and 4 down, covers part
  // of it.
  Sheet(p, QRectF(9.5, 3.5, 16, 21), QColor(150, 165, 185));
  Sheet(p, QRectF(5.5, 7.5, 16, 21), QColor(60, 110, 170));
  return image;
}

QImage AppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The picture is laid out on a 64-unit grid and then scaled: size 128 doubles every coordinate,
  // and 16 shrinks them to a quarter.
  p.scale(size / 64.0, size / 64.0);
  QLinearGradient back(0, 0, 0, 64);
  back.setColorAt(0, QColor(46, 104, 160));
  back.setColorAt(1, QColor(28, 68, 112));
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  Sheet(p, QRectF(20, 12, 28, 36), QColor(170, 185, 205));
  Sheet(p, QRectF(14, 18, 28, 36), QColor(120, 140, 170));
  // The quill: a curved vane with its shaft.
  QPainterPath vane;
  vane.moveTo(30, 44);
  vane.cubicTo(34, 30, 44, 16, 56, 8);
  vane.cubicTo(54, 22, 44, 36, 30, 44);
  p.setBrush(QColor(240, 196, 90));
  p.setPen(QPen(QColor(150, 105, 30), 1.2));
  p.drawPath(vane);
  p.setPen(QPen(QColor(120, 80, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(26, 50), QPointF(48, 20));
  return image;
}

QImage Arrow(bool up) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The down arrow is the up arrow mirrored about the middle: y maps to 32 - y, so the tip at 4
  // lands at 28, and the gradient flips with it.
  if (!up) {
    p.translate(0, 32);
    p.scale(1, -1);
  }
  QPainterPath arrow;
  arrow.moveTo(16, 4);
  arrow.lineTo(28, 17);
  arrow.lineTo(20.5, 17);
  arrow.lineTo(20.5, 28);
  arrow.lineTo(11.5, 28);
  arrow.lineTo(11.5, 17);
  arrow.lineTo(4, 17);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(26, 62, 102), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QLinearGradient fill(0, 4, 0, 28);
  fill.setColorAt(0, QColor(88, 150, 210));
  fill.setColorAt(1, QColor(40, 96, 156));
  p.setBrush(fill);
  p.drawPath(arrow);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, and a failed write exits with 1.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [ICON_THEME_FOLDER]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  // The && chain stops at the first picture that fails, and later pictures are not written.
  bool ok = Save(out + "/HAND-M.CUR", IconFile(HandCursor(), 2, 8, 1)) &&
            Save(out + "/drag.ico", IconFile(DragIcon(), 1, 0, 0)) &&
            AppIcon(128).save(QString::fromStdString(out + "/quillmere.png")) &&
            Arrow(true).save(QString::fromStdString(out + "/moveup.png")) &&
            Arrow(false).save(QString::fromStdString(out + "/movedown.png"));
  // The application icon in the sizes of the desktop's icon theme: THEME/NxN/apps/quillmere.png.
  if (argc == 3) {
    // Once ok is false, the loop skips the remaining sizes without creating their folders.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      const QString folder = QString::fromStdString(argv[2]) + QString("/%1x%1/apps").arg(size);
      ok = ok && QDir().mkpath(folder) && AppIcon(size).save(folder + "/quillmere.png");
    }
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the pictures into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
