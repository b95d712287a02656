#include "mainwin/form1.h"

#include "mainwin/mail_drop.h"
#include "recognise/order_fields.h"
#include "recognise/order_recogniser.h"
#include "listwin/form2.h"
#include "toolkit/toolkit.h"
#include "store/trouble.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kCaption = QStringLiteral("Velmiro Ver.1.0.0");
const QString kStartText =
    QStringLiteral("↓下のテキストボックスに、メール本文を貼りつけてください。自動的に名簿登録します。");
const QString kNoticeText =
    QStringLiteral("私の使ってる格安ショッピングカートです。CGIプログラムなどの専門知識がなくても\u3000"
                   "ネットショップのオナーになれちゃいます。\u3000便利な世の中になったものです。"
                   "\uFF08\uFF3E\uFF3E\uFF09/\u3000");
const QString kFailed = QStringLiteral("抽出できませんでした。");

QString FailureText(store::Trouble trouble)
{
    QString reason;
    switch (trouble) {
    case store::Trouble::Busy:
        reason = QStringLiteral("名簿ファイルが使用中です。");
        break;
    case store::Trouble::NotACustomerList:
        reason = QStringLiteral("meibo.mdb が名簿のファイルではありません。");
        break;
    case store::Trouble::ValueTooLong:
        reason = QStringLiteral("長すぎる値があります。");
        break;
    case store::Trouble::CannotCreate:
        reason = QStringLiteral("このフォルダーに名簿ファイルを作れません。");
        break;
    case store::Trouble::Missing:
    case store::Trouble::Unknown:
        return kFailed;
    }
    return kFailed + QLatin1Char('\n') + reason;
}

// A paste larger than this (10 MB in memory) takes long enough to need the busy pointer.
constexpr qsizetype kLargePaste = 5 * 1024 * 1024;

struct FieldRow {
    const char16_t *caption;
    int captionWidth;
    const char16_t *key;
};
constexpr std::array<FieldRow, 5> kRows{{
    {u"名前", 360, u"申込者名 = "},
    {u"郵便番号", 720, u"郵便番号 = "},
    {u"都道府県名", 900, u"都道府県 = "},
    {u"住所", 360, u"ご 住 所 = "},
    {u"電話番号", 720, u"電話番号 = "},
}};

}  // namespace

Form1::Form1(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setWindowIcon(toolkit::AppIcon());
    toolkit::MakeFixedWindow(this, Qt::Window, kClientWidth, kClientHeight);

    statusBox = new QLabel(kStartText, this);
    statusBox->setObjectName(QStringLiteral("statusBox"));
    statusBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBox->setWordWrap(true);
    statusBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusBox->setIndent(0);  // three lines of the start text need the label's full height
    toolkit::PlaceTwips(statusBox, 120, 120, 2775, 615);

    Command1 = new QPushButton(QStringLiteral("名簿"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    toolkit::PlaceTwips(Command1, 3000, 120, 615, 615);

    Text1 = new toolkit::MultiLineTextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    toolkit::PlaceTwips(Text1, 120, 840, 3495, 1935);

    for (int i = 0; i < 5; ++i) {
        const FieldRow &row = kRows[i];
        title[i] = new QLabel(QString::fromUtf16(row.caption), this);
        title[i]->setObjectName(QStringLiteral("title_%1").arg(i));
        toolkit::PlaceTwips(title[i], 120, 3000 + 600 * i, row.captionWidth, 180);

        ckd[i] = new QLineEdit(this);
        ckd[i]->setObjectName(QStringLiteral("ckd_%1").arg(i));
        ckd[i]->setFrame(false);  // a flat key box, set apart from the value boxes
        toolkit::PlaceTwips(ckd[i], 2400, 2955 + 600 * i, 1215, 270);

        choose[i] = new QLineEdit(this);
        choose[i]->setObjectName(QStringLiteral("choose_%1").arg(i));
        // A value is shown and read back whole, however long the mail's line was.
        choose[i]->setMaxLength(std::numeric_limits<int>::max());
        choose[i]->setEnabled(false);
        toolkit::KeepReadableWhenDisabled(choose[i]);
        toolkit::PlaceTwips(choose[i], 120, 3240 + 600 * i, 3495, 270);

        // A screen reader names the boxes after their caption.
        const QString caption = title[i]->text();
        ckd[i]->setAccessibleName(QStringLiteral("%1の見出し").arg(caption));
        ckd[i]->setAccessibleDescription(
            QStringLiteral("メールの中で、この見出しの後ろから%1を切り出します。").arg(caption));
        choose[i]->setAccessibleName(caption);
        choose[i]->setAccessibleDescription(QStringLiteral("メールから切り出した%1です。").arg(caption));
    }

    Frame1 = new QGroupBox(QStringLiteral("お知らせ"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    toolkit::PlaceTwips(Frame1, 120, 6000, 3495, 1695);

    Command2 = new QPushButton(QStringLiteral("Tolvaraのホームページへ"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    toolkit::PlaceTwips(Command2, 240, 240, 3015, 375);

    Label1 = new QLabel(kNoticeText, Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    toolkit::PlaceTwips(Label1, 180, 720, 3255, 855);

    // What a screen reader says beside the visible texts, which stay as they are.
    statusBox->setAccessibleDescription(QStringLiteral("抽出と名簿登録の結果を表示します。"));
    Command1->setAccessibleDescription(QStringLiteral("顧客名簿のウィンドウを開きます。"));
    Text1->setAccessibleName(QStringLiteral("メール本文"));
    Text1->setAccessibleDescription(
        QStringLiteral("注文メールの本文を貼りつけると、自動的に名簿登録します。マウスボタンを押すと空になります。"));
    Command2->setAccessibleDescription(QStringLiteral("Tolvaraのホームページをブラウザで開きます。"));

    // Keyboard focus: paste box, list button, key boxes 0 to 4, web-page button.
    QWidget::setTabOrder(Text1, Command1);
    QWidget::setTabOrder(Command1, ckd[0]);
    for (int i = 0; i < 4; ++i)
        QWidget::setTabOrder(ckd[i], ckd[i + 1]);
    QWidget::setTabOrder(ckd[4], Command2);
    Text1->setFocus();

    connect(Text1, &toolkit::MultiLineTextBox::Change, this, &Form1::Text1_Change);
    connect(Text1, &toolkit::MultiLineTextBox::MouseDown, this, &Form1::Text1_MouseDown);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    new intake::MailDrop(*this);  // saved mails dropped on the window; a child of it

    Form_Load();
}

Form1::~Form1() = default;

QPointF Form1::Placement(QSizeF screen, QSizeF window)
{
    const double top = std::floor((screen.height() - window.height()) / 3.0);
    const double left = std::floor(screen.width() - window.width() - 100.0);
    return {left, top};
}

QString Form1::CartUrl()
{
    return QStringLiteral("http://%1/cart/").arg(QStringLiteral(VELMIRO_CART_HOST));
}

void Form1::Form_Load()
{
    toolkit::PlaceByOuterSize(this, [](QSizeF outer) { return Placement(toolkit::ScreenSizeTwips(), outer); });
    for (int i = 0; i < 5; ++i)
        ckd[i]->setText(QString::fromUtf16(kRows[i].key));
}

void Form1::Text1_Change()
{
    ExtractOrderFields();
}

void Form1::Text1_MouseDown()
{
    Text1->SetText(QString());
}

void Form1::Command1_Click()
{
    Form2 list;  // builds, places and fills itself, or ends the program
    if (toolkit::ProgramEnded())
        return;
    list.exec();
}

void Form1::Command2_Click()
{
    toolkit::OpenUrl(QUrl(CartUrl()));
}

void Form1::ExtractOrderFields()
{
    try {
        // Set before the text is even read: reading a huge paste takes time too.
        std::optional<toolkit::BusyPointer> busy;
        if (Text1->document()->characterCount() > kLargePaste)
            busy.emplace();
        const QString text = Text1->Text();
        if (text.isEmpty())
            return;
        intake::OrderKeys keys;
        for (int i = 0; i < 5; ++i)
            keys[i] = ckd[i]->text();
        // A mail without key 0 is read as the shop systems write their orders.
        const intake::ReadOrder read = intake::ReadOrderFields(text, keys);
        const CustomerRecord &values = read.record;
        for (int i = 0; i < 5; ++i)
            choose[i]->setText(intake::WithoutLoneSurrogates(values[i]));  // the box shows what is stored
        statusBox->setToolTip(read.readFrom);
        RegisterCustomer();
    } catch (const std::exception &e) {
        statusBox->setToolTip(QString());
        lastOutcome_ = Outcome::Failed;
        // A cut that failed has nothing more to say; a registration says why
        // when the cause is known, so a busy file is not read as a bad mail.
        statusBox->setText(FailureText(store::Diagnose(e)));
    }
}
