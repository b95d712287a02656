#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace toolkit {
class MultiLineTextBox;
}
namespace intake {
class MailDrop;
}

// The main window: paste box, key boxes, value boxes, status label, the list
// button and the notice frame with the web-page button.
class Form1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 3720;   // twips
    static constexpr int kClientHeight = 7800;  // twips

    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // Where the load handler puts the window: 100 twips from the right edge,
    // one third of the free height from the top (all in twips, floored).
    static QPointF Placement(QSizeF screen, QSizeF window);

    // The web page the notice frame's button opens.
    static QString CartUrl();

    toolkit::MultiLineTextBox *Text1 = nullptr;
    std::array<QLabel *, 5> title{};
    std::array<QLineEdit *, 5> ckd{};
    std::array<QLineEdit *, 5> choose{};
    QLabel *statusBox = nullptr;
    QPushButton *Command1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QPushButton *Command2 = nullptr;
    QLabel *Label1 = nullptr;

private:
    void Form_Load();
    void Text1_Change();
    void Text1_MouseDown();
    void Command1_Click();
    void Command2_Click();

    void ExtractOrderFields();
    void RegisterCustomer();

    // How the last extraction ended, so a batch of dropped mails can be
    // counted without reading the status label.
    enum class Outcome { None, Stored, AlreadyStored, Failed };
    Outcome lastOutcome_ = Outcome::None;
    friend class intake::MailDrop;
};
