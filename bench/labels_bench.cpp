#include "bench/labels_bench.h"

#include "bench/customers.h"
#include "bench/results.h"
#include "labels/label_page.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

namespace bench {
namespace {

const QString kSender = labels::SenderLine(QStringLiteral("ベルミロ商店"), QStringLiteral("150-0001"),
                                           QStringLiteral("東京都渋谷区神宮前1-2-3"), QStringLiteral("03-1234-5678"));

// What the floor draws: every label's texts and where its slot is, worked out
// before the clock starts.
struct Drawn {
    int page;
    QPointF originMm;
    std::vector<labels::TextRun> runs;
};

std::vector<Drawn> LaidOut(const std::vector<CustomerRecord> &customers, const labels::PrintOptions &options,
                           const QString &scratch)
{
    QPdfWriter device(scratch);
    device.setResolution(1200);
    std::vector<Drawn> drawn;
    for (int i = 0; i < int(customers.size()); ++i) {
        const labels::Place place = labels::PlaceOf(i, options.sheet, options.start);
        const QRectF slot = options.sheet.SlotMm(place.slot);
        drawn.push_back(
            {place.page, slot.topLeft(),
             labels::LayOutLabel(labels::LabelOf(customers[std::size_t(i)]), options.senderLine, slot.size(), device)});
    }
    return drawn;
}

// The floor: the same PDF settings, the same texts, fonts and positions.
void DrawPdf(const QString &path, const std::vector<Drawn> &drawn)
{
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Velmiro"));
        writer.setTitle(QStringLiteral("宛名ラベル"));
        labels::SetUpPage(writer);
        QPainter painter(&writer);
        painter.setPen(Qt::black);
        const double units = 1200 / 25.4;
        int page = 0;
        for (const Drawn &label : drawn) {
            if (label.page != page) {
                writer.newPage();
                page = label.page;
            }
            for (const labels::TextRun &run : label.runs) {
                painter.setFont(run.font);
                painter.drawText((label.originMm + run.baselineMm) * units, run.text);
            }
        }
    }
    file.commit();
}

QByteArray PdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    process.waitForFinished(120000);
    QByteArray text = process.readAllStandardOutput();
    // The creation time differs between the two files.
    const qsizetype from = text.indexOf("<meta name=\"CreationDate\"");
    if (from >= 0)
        text.remove(from, text.indexOf('\n', from) - from);
    return text;
}

}  // namespace

void RegisterLabelCases(int count, const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    static std::string size;
    size = std::to_string(count / 1000) + "," + std::to_string(count % 1000 + 1000).substr(1) + " labels";
    if (count < 1000)
        size = std::to_string(count) + " labels";
    Case &c = AddCase("address labels to PDF", size, 1.5, {"QPdfWriter"});
    benchmark::RegisterBenchmark("labels/pdf",
                                 [&c, count, fail](benchmark::State &state) {
                                     QTemporaryDir dir;
                                     std::vector<CustomerRecord> customers;
                                     for (int i = 0; i < count; ++i)
                                         customers.push_back(StoredCustomer(std::uint64_t(i)));
                                     const labels::PrintOptions options{labels::Sheets().front(), 1, kSender, {}};
                                     const std::vector<Drawn> drawn =
                                         LaidOut(customers, options, dir.filePath(QStringLiteral("scratch.pdf")));
                                     const QString oursPath = dir.filePath(QStringLiteral("ours.pdf"));
                                     const QString floorPath = dir.filePath(QStringLiteral("floor.pdf"));
                                     const auto ours = [&] {
                                         return Time([&] {
                                             std::vector<labels::LabelText> texts;
                                             texts.reserve(customers.size());
                                             for (const CustomerRecord &customer : customers)
                                                 texts.push_back(labels::LabelOf(customer));
                                             labels::WritePdf(oursPath, texts, options);
                                         });
                                     };
                                     const auto floor = [&] { return Time([&] { DrawPdf(floorPath, drawn); }); };
                                     ours();
                                     floor();
                                     if (PdfText(oursPath) != PdfText(floorPath) || PdfText(oursPath).isEmpty()) {
                                         fail(state, "the labels' PDF and the floor's hold different texts or boxes");
                                         return;
                                     }
                                     RunAlternating(state, c, ours, floor);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
