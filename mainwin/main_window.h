#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include "intake/intake.h"
#include "recognise/order_fields.h"
#include "store/outbox.h"

#include <array>

class OutboxSender;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace toolkit {
class MultiLineTextBox;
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

    // For saved mails dropped on the window, which go the paste's way.
    recognise::OrderKeys Keys() const;           // what the key boxes hold
    const intake::Shop &Shop() const;            // the shop's own postal code and telephone
    // Into the paste box as a paste: read and stored, its order recorded as
    // coming from origin (a dropped file's, with its header).
    void PasteText(const QString &text, const intake::Origin &origin = {});
    void ShowText(const QString &text);          // into the paste box, nothing read from it
    void ShowTaken(const intake::Taken &taken);  // the values, and the status line's text and tooltip
    void ShowStatus(const QString &text);
    // The status line's tooltip, for what its three lines cannot hold.
    void ShowStatusTip(const QString &text);
    // The same for a text of several phrases: the label breaks its lines
    // only between them, never inside a word or a number.
    void ShowStatusPhrases(const QStringList &phrases);
    // A bar in the status line's last line for as long as a batch runs.
    void ShowProgress(qint64 done, qint64 total);
    void HideProgress();

private:
    void PlaceAndSetKeys();
    void PasteBoxChanged();
    void EmptyPasteBox();
    void OpenList();
    void OpenWebPage();

    void ReadPastedText();
    // A customer read unsure: the customer dialog, filled and marked; OK
    // stores what it shows, Esc nothing.
    void ConfirmRead(const intake::Read &read);
    void OpenReview();  // 確認が必要な注文
    // The shop's own postal code and telephone from 発送元の設定, read at
    // start and after the list window (where they are edited) closes.
    void ReadShopSender();

    toolkit::MultiLineTextBox *pasteBox_ = nullptr;
    std::array<QLabel *, 5> captionLabels_{};
    std::array<QLineEdit *, 5> keyBoxes_{};
    std::array<QLineEdit *, 5> valueBoxes_{};
    QLabel *statusLabel_ = nullptr;
    QPushButton *listButton_ = nullptr;
    QGroupBox *noticeFrame_ = nullptr;
    QPushButton *webPageButton_ = nullptr;
    QLabel *noticeLabel_ = nullptr;
    QProgressBar *progressBar_ = nullptr;  // inside the status label, shown while a batch runs

    intake::Shop shop_;
    intake::Origin origin_;  // of the text being pasted: a paste's, unless PasteText says otherwise
    // Customers pasted while the server was away, sent when it is back.
    OutboxSender *outbox_ = nullptr;
    void ShowSent(const store::Delivery &delivery);
};
