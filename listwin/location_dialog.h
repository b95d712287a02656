#pragma once

// Where the customer list lives (名簿の場所…): this folder's meibo.mdb or a
// PostgreSQL server, by its host, port, database and user or by one libpq
// connection string or service name; and the password a server asks for.

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace listwin {

class LocationDialog : public QDialog {
    Q_OBJECT
public:
    // Starts from the connection string the settings hold (empty: meibo.mdb here).
    explicit LocationDialog(const QString &connection, QWidget *parent = nullptr);

    // The connection string the boxes give: empty for this folder; nothing
    // when a server is chosen but not named, or named with a password.
    std::optional<QString> Connection() const;
    // Shows why the last choice was not taken, under the boxes.
    void ShowProblem(const QString &text);

private:
    QRadioButton *folderChoice_ = nullptr;
    QRadioButton *serverChoice_ = nullptr;
    QLineEdit *hostBox_ = nullptr;
    QLineEdit *portBox_ = nullptr;
    QLineEdit *databaseBox_ = nullptr;
    QLineEdit *userBox_ = nullptr;
    QComboBox *sslBox_ = nullptr;
    QLineEdit *connectionBox_ = nullptr;
    QLabel *problemLabel_ = nullptr;
    void UpdateBoxes();
};

// Asks for the password of the server named by where, through ExecDialog.
// Nothing when the user cancels. The answer is never written anywhere.
std::optional<QString> AskServerPassword(const QString &where);

}  // namespace listwin
