#include "bench/paste_memory.h"

#include "bench/customers.h"
#include "bench/results.h"
#include "mainwin/main_window.h"
#include "tests/support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace bench {

namespace {

const QString kStored = QStringLiteral("名簿登録終了しました。");

// About units UTF-16 units of a long thread of quoted mails (Japanese and
// ASCII lines of many lengths, headers, quote marks alone, signatures), then
// the order mail of a new customer; lines end in LF as a desktop copies them.
QString ThreadOfMails(qsizetype units)
{
    static const char16_t *const kLines[] = {
        u"> > 2026年11月3日 10:15 お客様 <customer@example.jp>:",
        u"> > ご注文ありがとうございます。商品番号 A-",
        u"> > お届けは五日後の予定です。ご不明な点はお問い合わせください。",
        u"> >",
        u"> Subject: Re: ご注文の確認 (注文番号 ",
        u"> From: shop@example.jp",
        u"> 引き続きよろしくお願いいたします。",
        u">",
        u"> ----------------------------------------",
        u"> Thank you for your order; it ships within three days. Order no. ",
        u"",
        u"> > > 以前のメールの引用です。在庫の確認が取れ次第、改めてご連絡いたします。",
    };
    constexpr int kKinds = sizeof kLines / sizeof *kLines;
    QString text;
    text.reserve(units + 1024);
    for (std::uint64_t n = 0; text.size() < units; ++n) {
        const char16_t *line = kLines[(n * 7 + n / kKinds) % kKinds];
        text += QStringView(line);
        if (line[0] && line[std::char_traits<char16_t>::length(line) - 1] == u' ')
            text += QString::number(n % 100000);
        text += u'\n';
    }
    QString mail = OrderMail(NewCustomer(900000));
    mail.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text + mail;
}

long StatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Frees what making the text left over and starts the peak from here, so
// that the peak counts only what the paste adds.
long StartMeasuring()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS");
}

struct Measured {
    double addedMiB = 0;
    double peakMiB = 0;
    double seconds = 0;
};

std::optional<Measured> RunChild(const QString &who, qsizetype units, const QString &dataDir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--velmiro_paste_child=") + who, QStringLiteral("--velmiro_paste_units=%1").arg(units),
                 QStringLiteral("--velmiro_data_dir=") + dataDir});
    if (!child.waitForFinished(600'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::cerr << "velmiro_bench: the " << who.toStdString()
                  << " paste child failed: " << child.readAllStandardError().toStdString() << "\n";
        return std::nullopt;
    }
    long base = 0, peak = 0, start = 0;
    double seconds = 0;
    const QByteArray out = child.readAllStandardOutput();
    if (std::sscanf(out.constData(), "base_kb=%ld start_peak_kb=%ld peak_kb=%ld seconds=%lf", &base, &start, &peak,
                    &seconds) != 4 ||
        start > base + base / 50) {  // the peak was not restarted: it would count the text's making
        std::cerr << "velmiro_bench: paste child said: " << out.toStdString() << "\n";
        return std::nullopt;
    }
    return Measured{double(peak - base) / 1024, double(peak) / 1024, seconds};
}

void PasteMemory(benchmark::State &state, MemoryCase &c, const QString &dataDir, qsizetype units)
{
    for (auto _ : state) {
        // Ours and the floor take turns, the floor first every other round.
        for (int round = 0; round < 2; ++round) {
            std::optional<Measured> ours, floor;
            for (int k = 0; k < 2; ++k) {
                if ((k + round) % 2 == 0)
                    ours = RunChild(QStringLiteral("ours"), units, dataDir);
                else
                    floor = RunChild(QStringLiteral("floor"), units, dataDir);
            }
            if (!ours || !floor) {
                state.SkipWithError("a paste child failed");
                return;
            }
            c.Add(ours->addedMiB, ours->peakMiB, ours->seconds, floor->addedMiB, floor->peakMiB, floor->seconds);
        }
    }
}

}  // namespace

void RegisterPasteMemoryCase(const QString &dataDir, qsizetype units)
{
    MemoryCase &c = AddMemoryCase("a very large paste", QStringLiteral("%L1 MB").arg(units * 2 / 1000000).toStdString(),
                                  double(units) * 2 / (1024 * 1024), 3.0);
    benchmark::RegisterBenchmark(QStringLiteral("large_paste/%1").arg(units).toStdString().c_str(),
                                 [&c, dataDir, units](benchmark::State &s) { PasteMemory(s, c, dataDir, units); })
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kSecond);
}

int PasteMemoryChild(int argc, char **argv, const QString &who, qsizetype units, const QString &dataDir)
{
    QApplication app(argc, argv);
    toolkit::InitApplication(app);
    // The run's own settings, as the parent's: the list is this folder's file.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dataDir + QStringLiteral("/config"));
    // An empty folder: the paste's registration makes the customer file.
    const QString dir = dataDir + QStringLiteral("/paste-") + who;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QDir::setCurrent(dir);

    std::optional<MainWindow> form;
    form.emplace();
    const support::MainWindowControls ui(*form);
    QWidget bare;
    QPlainTextEdit *box = nullptr;
    if (who == QLatin1String("ours")) {
        form->show();
    } else {
        // The floor: a bare box of the paste box's size holding the same text.
        box = new QPlainTextEdit(&bare);
        box->setGeometry(ui.pasteBox->geometry());
        bare.resize(form->size());
        form.reset();
        bare.show();
    }
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    qsizetype characters = 0, utf8Bytes = 0;
    {
        // As a desktop's clipboard hands a copied text over: UTF-8 bytes,
        // made a QString by whoever reads them. From here on only the
        // clipboard holds the text.
        const QString text = ThreadOfMails(units);
        characters = text.size();
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), text.toUtf8());
        utf8Bytes = mime->data(QStringLiteral("text/plain")).size();
        QApplication::clipboard()->setMimeData(mime);
    }
    const long base = StartMeasuring();
    const long startPeak = StatusKb("VmHWM");
    // The largest size while the text goes in, before it is read and stored.
    long takingIn = 0;
    QTextDocument *document = box ? box->document() : ui.pasteBox->document();
    QObject::connect(document, &QTextDocument::contentsChange,
                     [&takingIn] { takingIn = std::max(takingIn, StatusKb("VmRSS")); });
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (box) {
        box->setPlainText(QApplication::clipboard()->text());
        ok = box->document()->characterCount() == characters + 1;
    } else {
        ui.pasteBox->paste();  // returns once the text is in, read and stored
        ok = ui.statusLabel->text() == kStored && ui.pasteBox->document()->characterCount() == characters + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKb("VmHWM");
    std::printf("base_kb=%ld start_peak_kb=%ld peak_kb=%ld seconds=%.3f taking_in_kb=%ld after_kb=%ld "
                "characters=%lld utf8_bytes=%lld\n",
                base, startPeak, peak, seconds, takingIn, StatusKb("VmRSS"), static_cast<long long>(characters),
                static_cast<long long>(utf8Bytes));
    if (!ok)
        std::fprintf(stderr, "the paste did not end as it should\n");
    return ok ? 0 : 1;
}

}  // namespace bench
