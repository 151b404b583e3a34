// Drawings (drawing.h) with QPainter, into an image.
#include "platform/ui/drawing.h"

#include "drawing_qt.h"

#include <algorithm>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>

namespace win {

QImage DrawnImage(const TDrawing& drawing) {
    QImage image(std::max(drawing.Width, 1), std::max(drawing.Height, 1), QImage::Format_RGB32);
    image.fill(QColor::fromRgb(drawing.Background));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TDrawRect& r : drawing.Rects)
        painter.fillRect(QRect(r.Box.X, r.Box.Y, r.Box.W, r.Box.H), QColor::fromRgb(r.Colour));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const TDrawText& t : drawing.Texts) {
        font.setPixelSize(std::max(t.Pixels, 1));
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(t.Colour));
        painter.drawText(QRect(t.X, t.Y, drawing.Width - t.X, t.Pixels * 2), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(t.Text));
    }
    return image;
}

TDrawnPixels DrawPixels(const TDrawing& drawing) {
    const QImage image = DrawnImage(drawing);
    TDrawnPixels drawn;
    drawn.Width = image.width();
    drawn.Height = image.height();
    drawn.Pixels.reserve(static_cast<std::size_t>(drawn.Width) * static_cast<std::size_t>(drawn.Height));
    for (int y = 0; y < drawn.Height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < drawn.Width; ++x) drawn.Pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return drawn;
}

bool SavePng(const TDrawing& drawing, const std::string& path, std::string* why) {
    QImageWriter writer(QString::fromStdString(path), "png");
    if (writer.write(DrawnImage(drawing))) return true;
    if (why) *why = writer.errorString().toStdString();
    return false;
}

}  // namespace win
