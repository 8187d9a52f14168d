// Writes the program icon: the brand emblem in the brand teal on a transparent square, at the
// eight sizes Windows picks from (16 to 256 pixels, 32 bits per pixel), each image stored as a
// PNG inside the icon file.
#include "core/widgets/nv_lockup.h"
#include "core/widgets/nv_path.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <array>
#include <cstdio>

namespace {

constexpr std::array<int, 8> kIconSizes{16, 20, 24, 32, 40, 48, 64, 256};
// Room around the emblem, as a share of the edge, so that it does not touch the edges.
constexpr double kMarginShare = 0.06;

QByteArray renderEmblemPng(int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPainterPath &emblem = navira::nvPath(navira::NvLockupArtwork::emblemPath());
    const QRectF bounds = emblem.boundingRect();
    const double room = edge * (1.0 - 2 * kMarginShare);
    const double scale = room / std::max(bounds.width(), bounds.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(edge / 2.0, edge / 2.0);
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.fillPath(emblem, QColor::fromRgba(navira::AppLogo::kEmblemLight));
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}

void appendLittleEndian16(QByteArray &out, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

void appendLittleEndian32(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

// ICONDIR, one ICONDIRENTRY per image, then the images.
QByteArray iconFile()
{
    std::array<QByteArray, kIconSizes.size()> images;
    for (size_t i = 0; i < kIconSizes.size(); ++i) {
        images[i] = renderEmblemPng(kIconSizes[i]);
    }
    QByteArray out;
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, 1);
    appendLittleEndian16(out, quint16(kIconSizes.size()));
    quint32 offset = 6 + 16 * quint32(kIconSizes.size());
    for (size_t i = 0; i < kIconSizes.size(); ++i) {
        // 256 is written as 0.
        const char edge = char(kIconSizes[i] == 256 ? 0 : kIconSizes[i]);
        out.append(edge);
        out.append(edge);
        out.append('\0');
        out.append('\0');
        appendLittleEndian16(out, 1);
        appendLittleEndian16(out, 32);
        appendLittleEndian32(out, quint32(images[i].size()));
        appendLittleEndian32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images) {
        out.append(image);
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_icon <file.ico>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(iconFile()) < 0) {
        std::fprintf(stderr, "app_icon: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
