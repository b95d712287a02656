#include "labels/printer_adjustment.h"

#include "labels/label_page.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSettings>

#include <cmath>

using namespace Qt::StringLiterals;

namespace labels {
namespace {

QSettings Settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, u"velmiro"_s, u"velmiro"_s);
}

// A printer's name may hold a slash or anything else; its group is named by
// the name's bytes, so no name reaches another printer's values.
QString GroupOf(const QString &printerName)
{
    return u"labels/printers/"_s + QString::fromLatin1(printerName.toUtf8().toPercentEncoding());
}

double Kept(const QSettings &settings, const QString &key, double fallback, double low, double high)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok && std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

bool WithinLimits(const Adjustment &a)
{
    const auto shift = [](double mm) { return std::isfinite(mm) && std::abs(mm) <= kMaxShiftMm; };
    const auto scale = [](double percent) {
        return std::isfinite(percent) && percent >= kMinScalePercent && percent <= kMaxScalePercent;
    };
    return shift(a.rightMm) && shift(a.downMm) && scale(a.scaleXPercent) && scale(a.scaleYPercent);
}

// One axis of Calibrated: the sheet drew nominal n at n × scale + shift, and
// the printer put that at k × it + d; the new scale and shift make it n.
struct Axis {
    double scale;
    double shift;
};
std::optional<Axis> CalibratedAxis(double scale, double shift, double firstNominal, double firstMeasured,
                                   double secondNominal, double secondMeasured)
{
    const double drawnApart = (secondNominal - firstNominal) * scale;
    const double measuredApart = secondMeasured - firstMeasured;
    if (!(measuredApart > 0) || !std::isfinite(measuredApart))
        return std::nullopt;
    const double k = measuredApart / drawnApart;
    const double d = firstMeasured - k * (firstNominal * scale + shift);
    return Axis{1 / k, -d / k};
}

}  // namespace

Adjustment LoadAdjustment(const QString &printerName)
{
    const QSettings settings = Settings();
    const QString group = GroupOf(printerName) + u'/';
    Adjustment a;
    a.rightMm = Kept(settings, group + u"right"_s, 0, -kMaxShiftMm, kMaxShiftMm);
    a.downMm = Kept(settings, group + u"down"_s, 0, -kMaxShiftMm, kMaxShiftMm);
    a.scaleXPercent = Kept(settings, group + u"scaleX"_s, 100, kMinScalePercent, kMaxScalePercent);
    a.scaleYPercent = Kept(settings, group + u"scaleY"_s, 100, kMinScalePercent, kMaxScalePercent);
    return a;
}

void SaveAdjustment(const QString &printerName, const Adjustment &adjustment)
{
    QSettings settings = Settings();
    settings.beginGroup(GroupOf(printerName));
    if (adjustment == Adjustment{}) {
        settings.remove(QString());  // nothing to keep for a printer that is right
        return;
    }
    settings.setValue(u"right"_s, adjustment.rightMm);
    settings.setValue(u"down"_s, adjustment.downMm);
    settings.setValue(u"scaleX"_s, adjustment.scaleXPercent);
    settings.setValue(u"scaleY"_s, adjustment.scaleYPercent);
}

void ApplyAdjustment(QPainter &painter, const Adjustment &adjustment)
{
    const QPaintDevice &device = *painter.device();
    painter.translate(adjustment.rightMm * device.logicalDpiX() / 25.4,
                      adjustment.downMm * device.logicalDpiY() / 25.4);
    painter.scale(adjustment.scaleXPercent / 100, adjustment.scaleYPercent / 100);
}

std::optional<Adjustment> Calibrated(const Adjustment &printedWith, const Measured &measured)
{
    const auto x = CalibratedAxis(printedWith.scaleXPercent / 100, printedWith.rightMm, kFirstCrossMm.x(),
                                  measured.firstMm.x(), kSecondCrossMm.x(), measured.secondMm.x());
    const auto y = CalibratedAxis(printedWith.scaleYPercent / 100, printedWith.downMm, kFirstCrossMm.y(),
                                  measured.firstMm.y(), kSecondCrossMm.y(), measured.secondMm.y());
    if (!x || !y)
        return std::nullopt;
    // To a tenth of a millimetre and of a percent, as the dialog shows them.
    const auto tenth = [](double v) { return std::round(v * 10) / 10; };
    const Adjustment a{tenth(x->shift), tenth(y->shift), tenth(x->scale * 100), tenth(y->scale * 100)};
    if (!WithinLimits(a))
        return std::nullopt;
    return a;
}

void PaintCalibrationSheet(QPagedPaintDevice &device, QPainter &painter, const QString &printerName,
                           const Adjustment &adjustment)
{
    painter.save();
    ApplyAdjustment(painter, adjustment);
    const double ux = device.logicalDpiX() / 25.4, uy = device.logicalDpiY() / 25.4;
    const auto at = [&](double xMm, double yMm) { return QPointF(xMm * ux, yMm * uy); };
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * ux);
    painter.setPen(pen);

    // A cross of 20 mm with a ring, its centre where the text says.
    for (const QPointF c : {kFirstCrossMm, kSecondCrossMm}) {
        painter.drawLine(at(c.x() - 10, c.y()), at(c.x() + 10, c.y()));
        painter.drawLine(at(c.x(), c.y() - 10), at(c.x(), c.y() + 10));
        painter.drawEllipse(at(c.x(), c.y()), 3 * ux, 3 * uy);
    }
    // Rulers from the first cross, a tick every millimetre, numbered every
    // centimetre with the distance from the paper's edge they should measure.
    const QFont small = LabelFont(6);
    painter.setFont(small);
    const double x0 = kFirstCrossMm.x(), y0 = kFirstCrossMm.y();
    const double x1 = kSecondCrossMm.x(), y1 = kSecondCrossMm.y();
    painter.drawLine(at(x0, y0), at(x1, y0));
    painter.drawLine(at(x0, y0), at(x0, y1));
    for (int mm = int(x0) + 1; mm <= int(x1); ++mm) {
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 2.5 : 1.5;
        painter.drawLine(at(mm, y0), at(mm, y0 + tick));
        if (mm % 10 == 0 && mm < int(x1))
            painter.drawText(at(mm - 2, y0 + 7), QString::number(mm));
    }
    for (int mm = int(y0) + 1; mm <= int(y1); ++mm) {
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 2.5 : 1.5;
        painter.drawLine(at(x0, mm), at(x0 + tick, mm));
        if (mm % 10 == 0 && mm < int(y1))
            painter.drawText(at(x0 + 5, mm + 1), QString::number(mm));
    }
    painter.drawText(at(x0 + 4, y0 - 4), u"十字 A"_s);
    painter.drawText(at(x1 - 16, y1 - 4), u"十字 B"_s);

    const QString title = u"宛名ラベルの位置の調整用紙"_s;
    const QString about = u"プリンター：%1\n印刷した日：%2\n今の調整：横 %3 mm、縦 %4 mm、倍率 横 %5%、縦 %6%"_s
                              .arg(printerName.isEmpty() ? u"（既定のプリンター）"_s : printerName,
                                   QDate::currentDate().toString(u"yyyy年M月d日"_s))
                              .arg(adjustment.rightMm, 0, 'f', 1)
                              .arg(adjustment.downMm, 0, 'f', 1)
                              .arg(adjustment.scaleXPercent, 0, 'f', 1)
                              .arg(adjustment.scaleYPercent, 0, 'f', 1);
    const QString steps =
        u"1. この用紙は、宛名ラベルと同じ A4 の普通紙に、倍率 100%（「用紙に合わせる」を使わず）で印刷します。\n"
        "2. 定規で、十字 A の中心が用紙の左の端から何 mm、上の端から何 mm にあるか測ります。"
        "ずれていなければ、左から %1 mm、上から %2 mm です。\n"
        "3. 十字 B の中心も同じように測ります。ずれていなければ、左から %3 mm、上から %4 mm です。\n"
        "4. 宛名ラベルの印刷で「測った値を入れる…」を押し、測った四つの値を入れます。"
        "このプリンターのずれと倍率が決まり、次からのラベルはその分だけ直して印刷します。\n"
        "5. もう一度この用紙を印刷すると、直ったかどうか確かめられます。"_s.arg(kFirstCrossMm.x())
            .arg(kFirstCrossMm.y())
            .arg(kSecondCrossMm.x())
            .arg(kSecondCrossMm.y());
    painter.setFont(LabelFont(16));
    painter.drawText(QRectF(at(40, 50), at(180, 62)), Qt::AlignLeft | Qt::AlignTop, title);
    painter.setFont(LabelFont(9));
    painter.drawText(QRectF(at(40, 66), at(180, 90)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, about);
    painter.setFont(LabelFont(10));
    painter.drawText(QRectF(at(40, 95), at(180, 200)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, steps);
    painter.restore();
}

}  // namespace labels
