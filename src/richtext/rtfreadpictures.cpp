// Pictures in the RTF reader: the hex or \bin bytes of a \pict group, kept as an image
// resource when Qt can draw them (PNG, JPEG), else kept as they came, with their control
// words, and shown as a framed placeholder of their size.
#include "richtext/rtfreading.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

namespace tovi::rtf::reading {
namespace {

constexpr qreal kMaxImageSide = 20000; // pixels
// Placeholders of pictures Qt cannot draw are drawn no larger; the document scales them.
constexpr int kMaxPlaceholderSide = 1024;

} // namespace

void Reader::pictureText(QByteArrayView bytes)
{
    m_pict.data.reserve(m_pict.data.size() + bytes.size() / 2);
    for (char c : bytes) {
        const int v = hexValue(static_cast<unsigned char>(c));
        if (v < 0) continue;
        if (m_pict.nibble < 0) {
            m_pict.nibble = v;
        } else {
            m_pict.data.append(char(m_pict.nibble << 4 | v));
            m_pict.nibble = -1;
        }
    }
}

void Reader::finishPicture()
{
    Picture pict = std::move(m_pict);
    m_pict = Picture{};
    if (m_groups.empty() || !inBody()) return;
    // Only the kinds Qt can show are kept; what the bytes are counts, not what they claim.
    const QByteArray &d = pict.data;
    const char *suffix = nullptr;
    if (pict.kind == Kw::PngBlip || pict.kind == Kw::JpegBlip) {
        if (d.startsWith("\x89PNG")) suffix = "png";
        else if (d.startsWith("\xFF\xD8")) suffix = "jpg";
    }
    if (!suffix) {
        // Bytes that claim to be PNG or JPEG and are not are broken, not of another kind.
        if (pict.kind == Kw::OtherBlip && !d.isEmpty()) keepUndrawable(pict);
        return;
    }

    Image img;
    img.data = d;
    {
        // A cut PNG or a broken JPEG shows as the others Qt cannot draw, and keeps its bytes.
        QBuffer buffer(&img.data);
        QImageReader reader(&buffer);
        if (reader.read().isNull()) {
            keepUndrawable(pict);
            return;
        }
    }
    img.url = QStringLiteral("tovi-image:%1.%2").arg(m_images.size() + 1).arg(QLatin1StringView(suffix));
    QSize natural;
    if (pict.wgoal <= 0 || pict.hgoal <= 0) {
        QBuffer buffer(&img.data);
        QImageReader reader(&buffer);
        natural = reader.size();
    }
    const qreal sx = pict.scalex > 0 ? pict.scalex / 100.0 : 1.0;
    const qreal sy = pict.scaley > 0 ? pict.scaley / 100.0 : 1.0;
    const qreal w = pict.wgoal > 0 ? pict.wgoal / 15.0 : qMax(natural.width(), 0);
    const qreal h = pict.hgoal > 0 ? pict.hgoal / 15.0 : qMax(natural.height(), 0);
    img.width = std::clamp(w * sx, 0.0, kMaxImageSide);
    img.height = std::clamp(h * sy, 0.0, kMaxImageSide);
    m_images.push_back(std::move(img));

    flushBytes();
    appendPicture();
}

// A picture Qt cannot draw keeps its bytes for the writer and shows as a framed rectangle of
// its size.
void Reader::keepUndrawable(const Picture &pict)
{
    // \picw and \pich are hundredths of a millimetre for metafiles, pixels for bitmaps.
    const bool metafile = pict.header.contains("\\wmetafile") || pict.header.contains("\\emfblip") ||
                          pict.header.contains("\\pmmetafile");
    const qreal natural = metafile ? 96 / 2540.0 : 1.0;
    const qreal sx = pict.scalex > 0 ? pict.scalex / 100.0 : 1.0;
    const qreal sy = pict.scaley > 0 ? pict.scaley / 100.0 : 1.0;
    qreal w = pict.wgoal > 0 ? pict.wgoal / 15.0 : qMax(pict.picw, 0) * natural;
    qreal h = pict.hgoal > 0 ? pict.hgoal / 15.0 : qMax(pict.pich, 0) * natural;
    if (w <= 0) w = 32;
    if (h <= 0) h = 32;
    Image img;
    img.data = pict.data;
    img.header = pict.header;
    img.url = QStringLiteral("tovi-image:%1.placeholder").arg(m_images.size() + 1);
    img.width = std::clamp(w * sx, 1.0, kMaxImageSide);
    img.height = std::clamp(h * sy, 1.0, kMaxImageSide);
    const qreal scale = qMin(1.0, kMaxPlaceholderSide / qMax(img.width, img.height));
    QImage frame(qMax(1, qRound(img.width * scale)), qMax(1, qRound(img.height * scale)), QImage::Format_RGB32);
    frame.fill(QColor(0xF4, 0xF4, 0xF4));
    {
        QPainter painter(&frame);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(frame.rect().adjusted(0, 0, -1, -1));
        painter.drawLine(frame.rect().topLeft(), frame.rect().bottomRight());
        painter.drawLine(frame.rect().bottomLeft(), frame.rect().topRight());
    }
    img.placeholder = frame;
    m_images.push_back(std::move(img));

    flushBytes();
    appendPicture();
}

void Reader::appendPicture()
{
    const int field = top().field;
    m_para.runs.push_back({m_para.text.size(), top().chr, int(m_images.size() - 1), field});
    m_para.text.append(QChar::ObjectReplacementCharacter);
    if (field >= 0) m_fields[size_t(field)].used = true;
}

} // namespace tovi::rtf::reading
