#include "bench/long_line.h"

#include "bench/customers.h"
#include "bench/results.h"
#include "mainwin/main_window.h"
#include "tests/support/windows.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace bench {

void RegisterLongLineCase(qsizetype units, const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    const std::string size = units >= 1'000'000 ? QStringLiteral("%1 MB line").arg(units / 1'000'000).toStdString()
                                                : QStringLiteral("%L1-character line").arg(units).toStdString();
    Case &c = AddCase("a paste with one unbroken line", size, 1.5, {"QPlainTextEdit, wrap anywhere"});
    benchmark::RegisterBenchmark(
        "long_line",
        [&c, units, fail](benchmark::State &state) {
            QTemporaryDir dir;
            const QString previous = QDir::currentPath();
            QDir::setCurrent(dir.path());
            const QString line(units, u'x');
            std::uint64_t n = 0;
            MainWindow form;
            form.show();
            QPlainTextEdit floor;
            floor.resize(support::Ui(form).pasteBox->size());
            floor.setWordWrapMode(QTextOption::WrapAnywhere);
            floor.show();
            QApplication::processEvents();
            bool stored = true;
            RunAlternating(
                state, c,
                [&] {
                    // A new customer each time, so that every paste stores one.
                    const QString text = line + QStringLiteral("\r\n") + OrderMail(NewCustomer(700000 + n++));
                    const double t = Time([&] {
                        support::Ui(form).pasteBox->SetText(text);
                        QApplication::processEvents();
                    });
                    stored =
                        stored && support::Ui(form).statusLabel->text() == QStringLiteral("名簿登録終了しました。");
                    support::Ui(form).pasteBox->SetText(QString());
                    return t;
                },
                [&] {
                    const QString text = line + QStringLiteral("\r\n") + OrderMail(NewCustomer(800000 + n));
                    const double t = Time([&] {
                        floor.setPlainText(text);
                        QApplication::processEvents();
                    });
                    floor.setPlainText(QString());
                    return t;
                });
            QDir::setCurrent(previous);
            if (!stored)
                fail(state, "a paste with a long line did not store its customer");
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
