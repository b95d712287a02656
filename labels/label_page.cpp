#include "labels/label_page.h"

#include "export/address_breaks.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace labels {
namespace {

// Type sizes in points for a label of 70 × 42.3 mm (the 18-label sheet);
// smaller labels scale them down.
constexpr double kReferenceWidthMm = 70.0;
constexpr double kReferenceHeightMm = 42.3;
constexpr double kPostalPt = 10.0;
constexpr double kAddressPt = 10.5;
constexpr double kNamePt = 15.0;
constexpr double kSenderPt = 6.5;
constexpr double kSmallestSenderPt = 4.5;
constexpr int kAddressLines = 3;

// Measuring at the device's resolution, with the lengths in millimetres.
class Measure {
public:
    Measure(double pointSize, const QPaintDevice &device)
        : font_(LabelFont(pointSize)), metrics_(font_, &device), mmPerUnitX_(25.4 / device.logicalDpiX()),
          mmPerUnitY_(25.4 / device.logicalDpiY())
    {
    }
    const QFont &font() const { return font_; }
    double pointSize() const { return font_.pointSizeF(); }
    // Japanese text is set without kerning, so a text's width is the sum of
    // its characters' advances; each is measured once a size.
    double WidthMm(QStringView text) const
    {
        double units = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(text[i], text[i + 1]), ++i;
            auto it = advances_.constFind(c);
            if (it == advances_.cend())
                it = advances_.insert(c, metrics_.horizontalAdvance(QString::fromUcs4(&c, 1)));
            units += *it;
        }
        return units * mmPerUnitX_;
    }
    double AscentMm() const { return metrics_.ascent() * mmPerUnitY_; }
    double DescentMm() const { return metrics_.descent() * mmPerUnitY_; }
    double LineMm() const { return metrics_.lineSpacing() * mmPerUnitY_; }
    double EmMm() const { return pointSize() * 25.4 / 72.0; }

private:
    QFont font_;
    QFontMetricsF metrics_;
    mutable QHash<char32_t, qreal> advances_;
    double mmPerUnitX_;
    double mmPerUnitY_;
};

// Building a font's metrics resolves its font files; the same few sizes come
// back for every label of a sheet.
const Measure &MeasureOf(double pointSize, const QPaintDevice &device)
{
    thread_local std::map<std::pair<qint64, std::pair<int, int>>, Measure> cache;
    const auto key =
        std::make_pair(qRound64(pointSize * 1000), std::make_pair(device.logicalDpiX(), device.logicalDpiY()));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, Measure(pointSize, device)).first;
    return it->second;
}

QList<QStringView> Broken(QStringView text, qsizetype maxLines, const Measure &measure, double widthMm, double indentMm,
                          bool *fits)
{
    const auto fitsLine = [&](QStringView line, qsizetype index) {
        return measure.WidthMm(line) + (index > 0 ? indentMm : 0) <= widthMm;
    };
    if (auto lines = exporting::BreakAddress(text, maxLines, fitsLine)) {
        *fits = true;
        return lines->lines;
    }
    *fits = false;
    // Too long for the label even so: every line still at a boundary where one
    // fits, and what falls off the label's edge is lost on paper only.
    if (auto lines = exporting::BreakAddress(text, text.size(), fitsLine))
        return lines->lines;
    return {text};
}

}  // namespace

LabelText LabelOf(const CustomerRecord &customer)
{
    return {customer[CustomerRecord::PostalCode].trimmed(),
            (customer[CustomerRecord::Prefecture] + customer[CustomerRecord::Address]).trimmed(),
            customer[CustomerRecord::Name].trimmed()};
}

QString SenderLine(const QString &name, const QString &postalCode, const QString &address, const QString &telephone)
{
    QStringList parts;
    if (!postalCode.trimmed().isEmpty())
        parts << u"〒"_s + postalCode.trimmed();
    for (const QString &part : {address.trimmed(), name.trimmed()}) {
        if (!part.isEmpty())
            parts << part;
    }
    if (!telephone.trimmed().isEmpty())
        parts << u"TEL\u00A0"_s + telephone.trimmed();  // the number stays with its TEL
    return parts.join(u'\u3000');
}

Place PlaceOf(int index, const Sheet &sheet, int start)
{
    const int perSheet = std::max(1, sheet.Slots());
    const int first = std::clamp(start, 1, perSheet) - 1;
    return {(first + index) / perSheet, (first + index) % perSheet};
}

int PageCount(int labels, const Sheet &sheet, int start)
{
    return labels <= 0 ? 0 : PlaceOf(labels - 1, sheet, start).page + 1;
}

QFont LabelFont(double pointSize)
{
    QFont font;
    font.setFamilies({u"IPAGothic"_s, u"Noto Sans CJK JP"_s});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

std::vector<TextRun> LayOutLabel(const LabelText &label, const QString &senderLine, QSizeF sizeMm,
                                 const QPaintDevice &device)
{
    const double padX = std::clamp(sizeMm.width() * 0.05, 2.0, 4.0);
    const double padY = std::clamp(sizeMm.height() * 0.08, 1.5, 3.5);
    const double width = sizeMm.width() - 2 * padX;
    const double height = sizeMm.height() - 2 * padY;
    const double scale = std::min({1.0, sizeMm.width() / kReferenceWidthMm, sizeMm.height() / kReferenceHeightMm});
    const QString name = label.name.isEmpty() ? QString() : label.name + u"\u3000様"_s;

    std::vector<TextRun> runs;
    for (double shrink = 1.0;; shrink *= 0.9) {
        const bool last = shrink < 0.5;
        const double s = scale * shrink;
        const Measure &postal = MeasureOf(kPostalPt * s, device);
        const Measure &address = MeasureOf(kAddressPt * s, device);
        const Measure &sender = MeasureOf(std::max(kSenderPt * s, kSmallestSenderPt), device);
        const double indent = address.EmMm();

        bool addressFits = true, senderFits = true;
        const QList<QStringView> addressLines =
            label.address.isEmpty() ? QList<QStringView>{}
                                    : Broken(label.address, kAddressLines, address, width, indent, &addressFits);
        const QList<QStringView> senderLines =
            senderLine.isEmpty() ? QList<QStringView>{} : Broken(senderLine, 2, sender, width, 0, &senderFits);

        // A long name gets smaller rather than cut.
        const double nameIndent = indent;
        double namePt = kNamePt * s;
        if (!name.isEmpty()) {
            const double nameWidth = MeasureOf(namePt, device).WidthMm(name);
            if (nameWidth > width - nameIndent)
                namePt = std::max(1.0, namePt * (width - nameIndent) / nameWidth * 0.98);
        }
        const Measure &nameMeasure = MeasureOf(namePt, device);

        const double gap = address.LineMm() * 0.3;
        double needed = 0;
        if (!label.postalCode.isEmpty())
            needed += postal.LineMm() + gap;
        needed += addressLines.size() * address.LineMm();
        if (!name.isEmpty())
            needed += gap + nameMeasure.LineMm();
        if (!senderLines.isEmpty())
            needed += gap + senderLines.size() * sender.LineMm();
        if (!last && (!addressFits || !senderFits || needed > height))
            continue;

        double y = padY;
        if (!label.postalCode.isEmpty()) {
            runs.push_back({u"〒"_s + label.postalCode, postal.font(), {padX, y + postal.AscentMm()}});
            y += postal.LineMm() + gap;
        }
        for (qsizetype i = 0; i < addressLines.size(); ++i) {
            runs.push_back(
                {addressLines[i].toString(), address.font(), {padX + (i > 0 ? indent : 0), y + address.AscentMm()}});
            y += address.LineMm();
        }
        double senderTop = sizeMm.height() - padY - senderLines.size() * sender.LineMm();
        if (!name.isEmpty()) {
            // The name in the middle of the room left between address and sender.
            const double room = (senderLines.isEmpty() ? sizeMm.height() - padY : senderTop - gap) - y;
            const double top = y + std::max(gap, (room - nameMeasure.LineMm()) / 2);
            runs.push_back({name, nameMeasure.font(), {padX + nameIndent, top + nameMeasure.AscentMm()}});
        }
        for (QStringView line : senderLines) {
            runs.push_back({line.toString(), sender.font(), {padX, senderTop + sender.AscentMm()}});
            senderTop += sender.LineMm();
        }
        return runs;
    }
}

void DrawRuns(QPainter &painter, const std::vector<TextRun> &runs, QPointF originMm)
{
    const QPaintDevice &device = *painter.device();
    const double unitsX = device.logicalDpiX() / 25.4;
    const double unitsY = device.logicalDpiY() / 25.4;
    for (const TextRun &run : runs) {
        painter.setFont(run.font);
        painter.drawText(
            QPointF((originMm.x() + run.baselineMm.x()) * unitsX, (originMm.y() + run.baselineMm.y()) * unitsY),
            run.text);
    }
}

void PaintLabels(QPagedPaintDevice &device, QPainter &painter, const std::vector<LabelText> &labels,
                 const PrintOptions &options)
{
    painter.save();
    painter.setPen(Qt::black);
    ApplyAdjustment(painter, options.adjustment);
    int page = 0;
    for (int i = 0; i < int(labels.size()); ++i) {
        const Place place = PlaceOf(i, options.sheet, options.start);
        if (place.page != page) {
            device.newPage();
            page = place.page;
        }
        const QRectF slot = options.sheet.SlotMm(place.slot);
        DrawRuns(painter, LayOutLabel(labels[i], options.senderLine, slot.size(), device), slot.topLeft());
    }
    painter.restore();
}

void SetUpPage(QPagedPaintDevice &device)
{
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

QString WritePdf(const QString &path, const std::vector<LabelText> &labels, const PrintOptions &options)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(u"Velmiro"_s);
        writer.setTitle(u"宛名ラベル"_s);
        SetUpPage(writer);
        QPainter painter;
        if (!painter.begin(&writer))
            return u"PDF を書き始められませんでした。"_s;
        PaintLabels(writer, painter, labels, options);
        painter.end();
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

}  // namespace labels
