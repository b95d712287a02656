// GLib names a struct field "signals", which Qt defines as a word of its own.
#include <gmime/gmime.h>

#include "bench/receive_bench.h"

#include "bench/customers.h"
#include "bench/floors.h"
#include "bench/results.h"
#include "receive/mailbox_state.h"
#include "receive/receiver.h"
#include "receive/take_mail.h"
#include "store/customer_db.h"
#include "tests/mail/mail_builder.h"
#include "tests/support/mail_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unicode/ucnv.h>

#include <iostream>
#include <memory>

namespace bench {

namespace {

// Order mails from new customers, each its own charset as shops send them.
QByteArray OrderMessage(std::uint64_t i)
{
    QString body = OrderMail(NewCustomer(i));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList headers{QStringLiteral("From: order@example.jp"), QStringLiteral("Subject: order %1").arg(i),
                        QStringLiteral("Message-ID: <bench%1@example.jp>").arg(i), QStringLiteral("MIME-Version: 1.0")};
    QByteArray encoded;
    try {
        if (i % 2 == 0) {
            encoded = mailtest::Jis(body);
            headers << QStringLiteral("Content-Type: text/plain; charset=ISO-2022-JP")
                    << QStringLiteral("Content-Transfer-Encoding: 7bit");
        }
    } catch (const std::runtime_error &) {
        encoded.clear();
        headers.resize(4);
    }
    if (encoded.isEmpty()) {
        encoded = mailtest::Base64(body.toUtf8());
        headers << QStringLiteral("Content-Type: text/plain; charset=UTF-8")
                << QStringLiteral("Content-Transfer-Encoding: base64");
    }
    return mailtest::Message(headers, encoded);
}

std::size_t Collect(char *data, std::size_t size, std::size_t count, void *into)
{
    static_cast<QByteArray *>(into)->append(data, qsizetype(size * count));
    return size * count;
}

// One libcurl handle on the mailbox, as the floor and the bench's own
// resetting use it.
class Curl {
public:
    explicit Curl(const receive::MailboxSettings &s, const QByteArray &password) : password_(password)
    {
        curl_ = curl_easy_init();
        base_ = "imaps://localhost:" + QByteArray::number(s.port) + "/INBOX";
        ca_ = s.caFile.toLocal8Bit();
        user_ = s.user.toUtf8();
        curl_easy_setopt(curl_, CURLOPT_USERNAME, user_.constData());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, password_.constData());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.constData());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received_);
    }
    ~Curl() { curl_easy_cleanup(curl_); }
    QByteArray Get(const QByteArray &path, const char *command = nullptr)
    {
        received_.clear();
        const QByteArray url = base_ + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, command);
        if (curl_easy_perform(curl_) != CURLE_OK)
            throw std::runtime_error("curl: " + url.toStdString());
        return received_;
    }

private:
    CURL *curl_ = nullptr;
    QByteArray base_, ca_, user_, password_, received_;
};

// The floor: UID SEARCH UNSEEN, each mail fetched by its UID, parsed by
// GMime, decoded by ICU, its five values cut; all stored in one transaction.
int FloorFetch(const receive::MailboxSettings &s, const QByteArray &password, const recognise::OrderKeys &keys,
               const QString &file)
{
    Curl curl(s, password);
    std::vector<CustomerRecord> customers;
    std::u16string text;
    for (const QByteArray &word : curl.Get({}, "UID SEARCH UNSEEN").trimmed().split(' ')) {
        bool ok = false;
        const uint uid = word.toUInt(&ok);
        if (!ok)
            continue;
        const QByteArray bytes = curl.Get("/;UID=" + QByteArray::number(uid));
        GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), std::size_t(bytes.size()));
        GMimeParser *parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
        GMimeObject *body = message ? g_mime_message_get_body(message) : nullptr;
        if (body && GMIME_IS_PART(body)) {
            GMimeStream *memory = g_mime_stream_mem_new();
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(body)), memory);
            GByteArray *decoded = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
            const char *charset = g_mime_object_get_content_type_parameter(body, "charset");
            UErrorCode err = U_ZERO_ERROR;
            UConverter *cnv = ucnv_open(
                g_ascii_strcasecmp(charset, "ISO-2022-JP") == 0 ? "ISO_2022,locale=ja,version=1" : "UTF-8", &err);
            text.resize(decoded->len + 1);
            const int n = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(text.data()), int(text.size()),
                                        reinterpret_cast<const char *>(decoded->data), int(decoded->len), &err);
            ucnv_close(cnv);
            if (U_SUCCESS(err))
                customers.push_back(floors::Cut(QStringView(text.data(), n), keys, u'\n'));
            g_object_unref(memory);
        }
        if (message)
            g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    return floors::StoreAll(QFile::encodeName(file).constData(), customers);
}

void ReceiveMails(benchmark::State &state, Case &c, const QString &dataDir, int mails)
{
    g_mime_init();
    support::MailServer &server = support::MailServer::Shared();
    const QString user = server.NewUser();
    for (int i = 0; i < mails; ++i)
        server.Deliver(user, OrderMessage(std::uint64_t(5'000'000 + i)));
    const receive::MailboxSettings settings = server.Settings(user);
    const QByteArray password = server.Password();
    const QString dir = dataDir + QStringLiteral("/receive");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/meibo.mdb");
    const recognise::OrderKeys keys = receive::DefaultKeys();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    // Every run finds the same new mails and an empty list.
    auto fresh = [&] {
        Curl(settings, password).Get({}, "UID STORE 1:* -FLAGS.SILENT (\\Seen)");
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"))
            .remove(QStringLiteral("mailbox-state"));
        QFile::remove(file);
        store::CreateCustomerDatabase();
    };
    const auto ours = [&]() -> double {
        fresh();
        receive::Summary summary;
        const double t = Time([&] {
            summary = receive::ReceiveNewMail(
                settings, password, receive::MailConsumer(keys, {}, receive::Source::Mailbox));
        });
        if (summary.stored != mails)
            std::cerr << "velmiro_bench: received " << summary.received << ", stored " << summary.stored << ": "
                      << summary.detail.toStdString() << "\n";
        return summary.stored == mails ? t : -1;
    };
    const auto floor = [&]() -> double {
        fresh();
        int stored = 0;
        const double t = Time([&] { stored = FloorFetch(settings, password, keys, file); });
        return stored == mails ? t : -1;
    };
    try {
        RunAlternating(state, c, ours, floor);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    QDir::setCurrent(previous);
}

// One process from start to exit, mail on its standard input.
double RunProgram(const QString &program, const QStringList &args, const QByteArray &mail, const QString &dir,
                  int wanted)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    int status = -1;
    const double t = Time([&] {
        process.start(program, args);
        process.waitForStarted();
        process.write(mail);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    });
    return status == wanted ? t : -1;
}

void TakeOneMail(benchmark::State &state, Case &c, const QString &dataDir)
{
    const QString ourDir = dataDir + QStringLiteral("/take-mail");
    const QString floorDir = dataDir + QStringLiteral("/take-mail-floor");
    for (const QString &dir : {ourDir, floorDir}) {
        QDir().mkpath(dir);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir);
        QFile::remove(QStringLiteral("meibo.mdb"));
        store::CreateCustomerDatabase();
        QDir::setCurrent(previous);
    }
    std::uint64_t next = 6'000'000;
    const auto ours = [&] {
        return RunProgram(QStringLiteral(VELMIRO_PROGRAM), {QStringLiteral("--take-mail")}, OrderMessage(next++),
                          ourDir, 0);
    };
    const auto floor = [&] {
        return RunProgram(QStringLiteral(VELMIRO_TAKE_FLOOR), {}, OrderMessage(next++), floorDir, 0);
    };
    RunAlternating(state, c, ours, floor);
}

}  // namespace

void RegisterReceiveCases(const QString &dataDir, bool full)
{
    const int mails = full ? 1000 : 20;
    if (!qEnvironmentVariableIsEmpty("VELMIRO_TEST_DOVECOT")) {
        Case &c = AddCase("receiving new mails (IMAP, TLS)", full ? "1,000 mails" : "20 mails", 1.5,
                          {"libcurl by UID + GMime + ICU, one transaction"});
        benchmark::RegisterBenchmark(
            "receive_imap", [&c, dataDir, mails](benchmark::State &s) { ReceiveMails(s, c, dataDir, mails); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    Case &t = AddCase("velmiro --take-mail, start to exit", "one mail", 1.5, {"same libraries, one customer"});
    benchmark::RegisterBenchmark("take_mail", [&t, dataDir](benchmark::State &s) { TakeOneMail(s, t, dataDir); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
