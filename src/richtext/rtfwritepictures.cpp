// Pictures in the RTF the writer makes: image resources as PNG or JPEG with their sizes, and
// pictures the reader kept without drawing them written back as they were read.
#include "richtext/rtfreader.h"
#include "richtext/rtfwriting.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextDocument>
#include <QUrl>

namespace tovi::rtf::writing {
namespace {

constexpr qsizetype kHexPerLine = 128;
} // namespace

void Writer::writePicture(const QTextImageFormat &f)
{
    if (f.hasProperty(rtf::PictureData)) {
        writeKeptPicture(f);
        return;
    }
    const QVariant res = m_doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
    QByteArray data;
    const char *blip = "pngblip";
    auto encodePng = [&data](const QImage &image) {
        if (image.isNull()) return;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "PNG");
    };
    switch (res.typeId()) {
    case QMetaType::QByteArray:
        data = res.toByteArray();
        if (data.startsWith("\xFF\xD8\xFF")) {
            blip = "jpegblip";
        } else if (!data.startsWith("\x89PNG\r\n\x1A\n")) {
            const QImage image = QImage::fromData(data);
            data.clear();
            encodePng(image);
        }
        break;
    case QMetaType::QImage: encodePng(res.value<QImage>()); break;
    case QMetaType::QPixmap: encodePng(res.value<QPixmap>().toImage()); break;
    default: break;
    }
    if (data.isEmpty()) return;

    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    const QSize px = QImageReader(&buf).size();
    if (px.isEmpty()) return;

    qreal w = f.hasProperty(QTextFormat::ImageWidth) ? f.width() : 0;
    qreal h = f.hasProperty(QTextFormat::ImageHeight) ? f.height() : 0;
    if (w <= 0 && h <= 0) {
        w = px.width();
        h = px.height();
    } else if (w <= 0) {
        w = h * px.width() / px.height();
    } else if (h <= 0) {
        h = w * px.height() / px.width();
    }

    token("{\\pict", 6, true);
    word(blip);
    word("picw", px.width());
    word("pich", px.height());
    word("picwgoal", twips(w));
    word("pichgoal", twips(h));
    writeHex(data);
}

// A picture kept as it was read: its own control words and its bytes.
void Writer::writeKeptPicture(const QTextImageFormat &f)
{
    const QByteArray data = f.property(rtf::PictureData).toByteArray();
    const QByteArray header = f.property(rtf::PictureHeader).toByteArray();
    if (data.isEmpty() || !header.startsWith('\\')) return;
    token("{\\pict", 6, true);
    token(header.constData(), header.size(), true);
    writeHex(data);
}

// The picture's bytes in lines of hex digits, and the end of its group.
void Writer::writeHex(const QByteArray &data)
{
    breakLine();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    char line[kHexPerLine + 2];
    for (qsizetype i = 0; i < size;) {
        int n = 0;
        for (; n < kHexPerLine && i < size; ++i) {
            line[n++] = kHex[bytes[i] >> 4];
            line[n++] = kHex[bytes[i] & 0xF];
        }
        line[n++] = '\r';
        line[n++] = '\n';
        m_out.append(line, n);
    }
    m_lineStart = m_out.size();
    token("}", 1, false);
}

} // namespace tovi::rtf::writing
