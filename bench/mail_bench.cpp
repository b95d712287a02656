// GLib names a struct field "signals", which Qt defines as a word of its own.
#include <gmime/gmime.h>

#include "bench/mail_bench.h"

#include "bench/customers.h"
#include "bench/floors.h"
#include "bench/results.h"
#include "mainwin/main_window.h"
#include "store/customer_db.h"
#include "store/registration.h"
#include "tests/mail/mail_builder.h"
#include "tests/support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>

namespace bench {

namespace {

constexpr int kMails = 1000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// kMails order mails from new customers, a third each in ISO-2022-JP 7bit,
// Shift_JIS quoted-printable and UTF-8 base64, as shops receive them.
QByteArray Mailbox()
{
    QList<QByteArray> messages;
    for (int i = 0; i < kMails; ++i) {
        QString body = OrderMail(NewCustomer(std::uint64_t(i)));
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList headers{QStringLiteral("From: order@example.jp"), QStringLiteral("Subject: order %1").arg(i),
                            QStringLiteral("MIME-Version: 1.0")};
        QByteArray encoded;
        try {
            if (i % 3 == 0) {
                encoded = mailtest::Jis(body);
                headers << QStringLiteral("Content-Type: text/plain; charset=ISO-2022-JP")
                        << QStringLiteral("Content-Transfer-Encoding: 7bit");
            } else if (i % 3 == 1) {
                encoded = mailtest::Qp(mailtest::Sjis(body));
                headers << QStringLiteral("Content-Type: text/plain; charset=Shift_JIS")
                        << QStringLiteral("Content-Transfer-Encoding: quoted-printable");
            }
        } catch (const std::runtime_error &) {
            encoded.clear();  // a name outside CP932 goes as UTF-8
            headers.resize(3);
        }
        if (encoded.isEmpty()) {
            encoded = mailtest::Base64(body.toUtf8());
            headers << QStringLiteral("Content-Type: text/plain; charset=UTF-8")
                    << QStringLiteral("Content-Transfer-Encoding: base64");
        }
        messages.append(mailtest::Message(headers, encoded));
    }
    return mailtest::Mbox(messages);
}

// GMime parses the mailbox and undoes the transfer encoding, ICU decodes
// each body; each decoded body goes to decoded. Gives the number of bodies.
template <typename F> int ParseAndDecode(const QString &path, F decoded)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    GMimeStream *stream = g_mime_stream_fs_new(fd);
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
    int count = 0;
    std::u16string text;
    while (GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr)) {
        GMimeObject *body = g_mime_message_get_body(message);
        if (body && GMIME_IS_PART(body)) {
            GMimeStream *memory = g_mime_stream_mem_new();
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(body)), memory);
            GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
            const char *charset = g_mime_object_get_content_type_parameter(body, "charset");
            const char *icu = g_ascii_strcasecmp(charset, "ISO-2022-JP") == 0 ? "ISO_2022,locale=ja,version=1"
                              : g_ascii_strcasecmp(charset, "Shift_JIS") == 0 ? "ibm-943_P15A-2003"
                                                                              : "UTF-8";
            UErrorCode err = U_ZERO_ERROR;
            UConverter *cnv = ucnv_open(icu, &err);
            text.resize(bytes->len + 1);
            const int n = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(text.data()), int(text.size()),
                                        reinterpret_cast<const char *>(bytes->data), int(bytes->len), &err);
            ucnv_close(cnv);
            if (U_SUCCESS(err) && n > 0) {
                decoded(QStringView(text.data(), n));
                ++count;
            }
            g_object_unref(memory);
        }
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return count;
}

// The floor: the mailbox parsed and decoded, the five values cut from each
// body (at its line feeds), and all of them stored in one transaction with
// the duplicate query before each insert. Gives how many were stored.
int ParseAndStore(const QString &path, const recognise::OrderKeys &keys, const QString &file)
{
    std::vector<CustomerRecord> customers;
    customers.reserve(kMails);
    ParseAndDecode(path, [&](QStringView body) { customers.push_back(floors::Cut(body, keys, u'\n')); });
    return floors::StoreAll(QFile::encodeName(file).constData(), customers);
}

// A customer file with no customer, as the program makes it, copied in
// before every run outside the timing.
void PutEmptyFile(const QString &dir, const QString &empty)
{
    QFile::remove(dir + QStringLiteral("/meibo.mdb"));
    if (!QFile::copy(empty, dir + QStringLiteral("/meibo.mdb")))
        throw std::runtime_error("cannot copy the empty customer file");
}

// Ours: the mailbox dropped on a shown main window, every mail a new
// customer; the time runs until the count line stands. Without storing,
// every batch fails at its first step: all of ours but the storing.
double DropMailbox(const QString &dir, const QString &mbox, bool storing)
{
    // Without storing, the window says the list took none of the customers.
    int boxes = 0;
    std::function<void(const toolkit::MessageBoxRequest &)> benchBoxes;
    if (!storing) {
        store::testing::beforeRegistrationStep = [](store::RegistrationStep) {
            throw std::runtime_error("not storing");
        };
        benchBoxes = toolkit::SetMessageBoxHook([&boxes](const toolkit::MessageBoxRequest &) { ++boxes; });
    }
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    double seconds = -1;
    {
        MainWindow form;
        const support::MainWindowControls ui(form);
        form.show();
        QApplication::processEvents();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(mbox)});
        const auto start = std::chrono::steady_clock::now();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.pasteBox->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.pasteBox->viewport(), &drop);
        QApplication::processEvents();
        const double t = Seconds(start);
        // Without storing, every customer read is one the list did not take.
        const QString expected =
            storing ? QStringLiteral("%1件を読み込みました（登録 %1件・登録済 0件・抽出不可 0件）").arg(kMails)
                    : QStringLiteral("%1件を登録できませんでした。").arg(kMails);
        // The label breaks its lines between the line's phrases.
        if (ui.statusLabel->text().remove(u'\n') == expected && boxes == (storing ? 0 : 1))
            seconds = t;
        else
            std::cerr << "velmiro_bench: after the mailbox: " << ui.statusLabel->text().toStdString() << "\n";
    }
    store::testing::beforeRegistrationStep = nullptr;
    if (!storing)
        toolkit::SetMessageBoxHook(benchBoxes);
    QDir::setCurrent(previous);
    return seconds;
}

void ReadMailbox(benchmark::State &state, Case &c, const QString &dataDir)
{
    g_mime_init();
    const QString dir = dataDir + QStringLiteral("/mailbox");
    const QString emptyDir = dataDir + QStringLiteral("/mailbox-empty");
    QDir().mkpath(dir);
    QDir().mkpath(emptyDir);
    const QString empty = emptyDir + QStringLiteral("/meibo.mdb");
    if (!QFile::exists(empty)) {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(emptyDir);
        store::CreateCustomerDatabase();
        QDir::setCurrent(previous);
    }
    const QString mbox = dataDir + QStringLiteral("/orders.mbox");
    if (!QFile::exists(mbox)) {
        QFile file(mbox);
        if (!file.open(QIODevice::WriteOnly) || file.write(Mailbox()) < 0) {
            state.SkipWithError("cannot write the mailbox");
            return;
        }
    }
    const recognise::OrderKeys keys = MainWindow().Keys();
    const QString file = dir + QStringLiteral("/meibo.mdb");
    const auto floor = [&]() -> double {
        PutEmptyFile(dir, empty);
        const auto start = std::chrono::steady_clock::now();
        const int stored = ParseAndStore(mbox, keys, file);
        const double t = Seconds(start);
        return stored == kMails ? t : -1;
    };
    const auto parseOnly = [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        const int decoded = ParseAndDecode(mbox, [](QStringView body) { benchmark::DoNotOptimize(body.data()); });
        const double t = Seconds(start);
        return decoded == kMails ? t : -1;
    };
    const std::vector<std::function<double()>> parts{[&] {
                                                         PutEmptyFile(dir, empty);
                                                         return DropMailbox(dir, mbox, true);
                                                     },
                                                     floor, parseOnly,
                                                     [&] {
                                                         PutEmptyFile(dir, empty);
                                                         return DropMailbox(dir, mbox, false);
                                                     }};
    std::vector<std::vector<double>> others(2);  // parsing only, and ours without storing
    std::size_t iteration = 0;
    for (auto _ : state) {
        // The first to run rotates, so none always meets a cold cache.
        std::vector<double> seconds(parts.size());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::size_t part = (k + iteration) % parts.size();
            seconds[part] = parts[part]();
            if (seconds[part] < 0) {
                state.SkipWithError("reading the mailbox went wrong");
                return;
            }
        }
        ++iteration;
        c.Add(seconds[0], {seconds[1]});
        others[0].push_back(seconds[2]);
        others[1].push_back(seconds[3]);
        state.SetIterationTime(seconds[0]);
    }
    const double ours = c.OursMedian(), floorMedian = Median(c.floors[0]);
    state.counters["mails_per_s"] = kMails / ours;
    state.counters["floor_mails_per_s"] = kMails / floorMedian;
    state.counters["parse_only_ms"] = Median(others[0]) * 1e3;
    state.counters["no_storing_ms"] = Median(others[1]) * 1e3;
    state.counters["storing_share"] = 1 - Median(others[1]) / ours;
}

}  // namespace

void RegisterMailCases(const QString &dataDir)
{
    Case &c = AddCase("mailbox into the store", "1,000 mails", 3.0, {"GMime + ICU, one transaction"});
    benchmark::RegisterBenchmark("mailbox_read/1000",
                                 [&c, dataDir](benchmark::State &s) { ReadMailbox(s, c, dataDir); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
