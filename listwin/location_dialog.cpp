#include "listwin/location_dialog.h"

#include "listwin/dialogs.h"
#include "store/location.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace listwin {
namespace {

// libpq's sslmode values, with how each is shown; empty: libpq's own default (prefer).
const struct {
    const char *mode;
    const char *text;
} kSslModes[] = {
    {"", "既定（使えれば暗号化）"},
    {"require", "暗号化する (require)"},
    {"verify-ca", "暗号化し、証明書を確かめる (verify-ca)"},
    {"verify-full", "暗号化し、証明書とホスト名を確かめる (verify-full)"},
    {"disable", "暗号化しない (disable)"},
};

// The keys the boxes show; a string with others is shown whole.
const QStringList kBoxKeys = {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("dbname"),
                              QStringLiteral("user"), QStringLiteral("sslmode")};

QLineEdit *Box(const QString &name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

LocationDialog::LocationDialog(const QString &connection, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LocationDialog"));
    setWindowTitle(QStringLiteral("名簿の場所"));
    auto *layout = new QVBoxLayout(this);
    folderChoice_ = new QRadioButton(QStringLiteral("このフォルダーの meibo.mdb"), this);
    folderChoice_->setObjectName(QStringLiteral("folderChoice"));
    serverChoice_ = new QRadioButton(QStringLiteral("PostgreSQL サーバー"), this);
    serverChoice_->setObjectName(QStringLiteral("serverChoice"));
    layout->addWidget(folderChoice_);
    layout->addWidget(serverChoice_);

    auto *form = new QFormLayout;
    hostBox_ = Box(QStringLiteral("hostBox"), this);
    portBox_ = Box(QStringLiteral("portBox"), this);
    portBox_->setPlaceholderText(QStringLiteral("5432"));
    databaseBox_ = Box(QStringLiteral("databaseBox"), this);
    userBox_ = Box(QStringLiteral("userBox"), this);
    sslBox_ = new QComboBox(this);
    sslBox_->setObjectName(QStringLiteral("sslBox"));
    for (const auto &mode : kSslModes)
        sslBox_->addItem(QString::fromUtf8(mode.text), QString::fromUtf8(mode.mode));
    connectionBox_ = Box(QStringLiteral("connectionBox"), this);
    connectionBox_->setPlaceholderText(QStringLiteral("service=velmiro または host=… dbname=…"));
    form->addRow(QStringLiteral("ホスト"), hostBox_);
    form->addRow(QStringLiteral("ポート"), portBox_);
    form->addRow(QStringLiteral("データベース"), databaseBox_);
    form->addRow(QStringLiteral("ユーザー"), userBox_);
    form->addRow(QStringLiteral("暗号化 (TLS)"), sslBox_);
    form->addRow(QStringLiteral("接続文字列・サービス名"), connectionBox_);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("接続文字列かサービス名を入れると、上の欄より優先します。\n"
                                           "パスワードは保存しません。~/.pgpass に書くか、つなぐときに入れてください。"),
                            this);
    layout->addWidget(note);
    problemLabel_ = new QLabel(this);
    problemLabel_->setObjectName(QStringLiteral("problemLabel"));
    problemLabel_->setWordWrap(true);
    layout->addWidget(problemLabel_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (connection.isEmpty()) {
        folderChoice_->setChecked(true);
    } else {
        serverChoice_->setChecked(true);
        const std::optional<store::ConnectionPairs> pairs = store::SplitConnection(connection);
        bool boxes = pairs.has_value();
        for (const auto &pair : pairs.value_or(store::ConnectionPairs()))
            boxes = boxes && kBoxKeys.contains(pair.first);
        if (!boxes) {
            connectionBox_->setText(connection);
        } else {
            for (const auto &[key, value] : *pairs) {
                if (key == QLatin1String("host"))
                    hostBox_->setText(value);
                else if (key == QLatin1String("port"))
                    portBox_->setText(value);
                else if (key == QLatin1String("dbname"))
                    databaseBox_->setText(value);
                else if (key == QLatin1String("user"))
                    userBox_->setText(value);
                else if (const int at = sslBox_->findData(value); at >= 0)
                    sslBox_->setCurrentIndex(at);
            }
        }
    }
    connect(serverChoice_, &QRadioButton::toggled, this, &LocationDialog::UpdateBoxes);
    UpdateBoxes();
}

void LocationDialog::UpdateBoxes()
{
    for (QWidget *box : std::initializer_list<QWidget *>{hostBox_, portBox_, databaseBox_, userBox_, sslBox_,
                                                          connectionBox_})
        box->setEnabled(serverChoice_->isChecked());
}

std::optional<QString> LocationDialog::Connection() const
{
    if (folderChoice_->isChecked())
        return QString();
    QString connection = connectionBox_->text().trimmed();
    if (!connection.isEmpty()) {
        // A word alone names a service of pg_service.conf.
        if (!connection.contains(u'=') && !connection.contains(QLatin1String("://")))
            connection = store::JoinConnection({{QStringLiteral("service"), connection}});
    } else {
        connection = store::JoinConnection({{QStringLiteral("host"), hostBox_->text().trimmed()},
                                            {QStringLiteral("port"), portBox_->text().trimmed()},
                                            {QStringLiteral("dbname"), databaseBox_->text().trimmed()},
                                            {QStringLiteral("user"), userBox_->text().trimmed()},
                                            {QStringLiteral("sslmode"), sslBox_->currentData().toString()}});
    }
    if (connection.isEmpty() || store::NamesPassword(connection))
        return std::nullopt;
    return connection;
}

void LocationDialog::ShowProblem(const QString &text)
{
    problemLabel_->setText(text);
}

std::optional<QString> AskServerPassword(const QString &where)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("名簿のサーバー"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("名簿のサーバーのパスワードを入れてください。\n%1\n"
                                                "パスワードは保存せず、Velmiro を閉じるまで覚えておきます。")
                                     .arg(where),
                                 &dialog));
    auto *box = new QLineEdit(&dialog);
    box->setObjectName(QStringLiteral("passwordBox"));
    box->setEchoMode(QLineEdit::Password);
    layout->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (ExecDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return box->text();
}

}  // namespace listwin
