#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include "store/customer_record.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace toolkit {
class MultiLineTextBox;
}
namespace mainwin {
class MailDrop;
}

// The main window: paste box, key boxes, value boxes, status label, the list
// button and the notice frame with the web-page button.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 3720;   // twips
    static constexpr int kClientHeight = 7800;  // twips

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where the load handler puts the window: 100 twips from the right edge,
    // one third of the free height from the top (all in twips, floored).
    static QPointF Placement(QSizeF screen, QSizeF window);

    // The web page the notice frame's button opens.
    static QString CartUrl();

    toolkit::MultiLineTextBox *pasteBox_ = nullptr;
    std::array<QLabel *, 5> captionLabels_{};
    std::array<QLineEdit *, 5> keyBoxes_{};
    std::array<QLineEdit *, 5> valueBoxes_{};
    QLabel *statusLabel_ = nullptr;
    QPushButton *listButton_ = nullptr;
    QGroupBox *noticeFrame_ = nullptr;
    QPushButton *webPageButton_ = nullptr;
    QLabel *noticeLabel_ = nullptr;

private:
    void PlaceAndSetKeys();
    void PasteBoxChanged();
    void EmptyPasteBox();
    void OpenList();
    void OpenWebPage();

    void ReadPastedText();
    void StoreCustomer(const CustomerRecord &customer);

    // How the last extraction ended, so a batch of dropped mails can be
    // counted without reading the status label.
    enum class Outcome { None, Stored, AlreadyStored, Failed };
    Outcome lastOutcome_ = Outcome::None;
    friend class mainwin::MailDrop;
};
