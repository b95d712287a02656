#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include "store/customer_record.h"
#include "store/list_types.h"
#include "store/outcome.h"

#include <array>
#include <vector>

class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QMimeData;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QAbstractItemView;
class QListView;
class QTableView;
class QMenu;
class QPoint;
class QPushButton;
class QCloseEvent;
class QResizeEvent;
class QTimer;
class QToolBar;

namespace usecases {
class ImportPreview;
}
namespace listwin {
class CustomerListModel;
class LinesOnly;
}
namespace exporting {
enum class Format;
}

// The customer list: every stored customer, or those whose prefecture or name
// contains a text, one line each, with their count. Building the window runs
// the show-all search; if that fails, the program ends.
class ListWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 8385;   // twips
    static constexpr int kClientHeight = 4845;  // twips

    explicit ListWindow(QWidget *parent = nullptr);
    ~ListWindow() override;

    // Where the load handler puts the window: centred across the screen, one
    // third of the free height from the top (all in twips, floored).
    static QPointF Placement(QSizeF screen, QSizeF window);
    // One customer as the list shows it.
    static QString ListLine(const CustomerRecord &c);

    // The size kept for the next opening, in the settings.
    static constexpr char kSizeKey[] = "listwin/size";
    // The view last chosen ("columns" or the lines), and the columns' widths and sort.
    static constexpr char kViewKey[] = "listwin/view";
    static constexpr char kColumnsKey[] = "listwin/columns";

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The lines grow with the window; the controls above them stay.
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Customer list files dropped on the window are brought in (import_actions.cpp).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPushButton *showAllButton_ = nullptr;
    QGroupBox *prefectureFrame_ = nullptr;
    QGroupBox *nameFrame_ = nullptr;
    QLineEdit *prefectureFilter_ = nullptr;
    QPushButton *prefectureFilterButton_ = nullptr;
    QLineEdit *nameFilter_ = nullptr;
    QPushButton *nameFilterButton_ = nullptr;
    QListView *customerList_ = nullptr;
    listwin::CustomerListModel *lines_ = nullptr;  // what the views show
    listwin::LinesOnly *linesOnly_ = nullptr;      // its lines, for customerList_
    QLabel *resultLabel_ = nullptr;
    // The same lines as columns, sortable by a click on a heading; one of
    // the two views is in sight, and the actions take the lines selected there.
    QTableView *customerTable_ = nullptr;
    QAbstractItemView *ShownView() const;
    QModelIndex ShownIndex(int row) const;
    void ShowColumns(bool columns);
    // Beside the filters: one search of every field, as the user types.
    QGroupBox *searchFrame_ = nullptr;
    QLineEdit *searchBox_ = nullptr;
    QTimer *searchSoon_ = nullptr;  // the search after the last of several quick keys
    void SearchAsTyped();
    // Below the lines: the actions in sight, and where the list lives.
    QToolBar *toolBar_ = nullptr;
    QLabel *placeLabel_ = nullptr;

    void LayOut();
    void KeepSize();
    void SetUpToolBar();
    // The line below the actions: where the list lives, or news about it
    // (warning: as a banner, for a list that could not be read anew).
    void ShowPlace(const QString &news = {}, bool warning = false);
    static QString PlaceText();

    void PlaceAndShowAll();
    void ShowAll();
    void FilterByPrefecture();
    void FilterByName();

    store::Done ListSearch(store::ListFilter filter, const QString &text);
    void FilterSearch(store::ListFilter filter, const QString &text);
    // False when the lines shown before stay in sight (a server away).
    bool ShowSearchFailed(store::Trouble trouble);
    void ClearLines();

    class LineDelegate;
    LineDelegate *lineDelegate_ = nullptr;

    // What the user does with the lines (list_actions.cpp): the context menu,
    // its keys, and correcting, removing, copying and exporting customers.
    void SetUpListActions();
    void UpdateListActions();
    void CorrectLine(int row);
    void AddCustomer();
    void RemoveSelectedLines();
    QString RemoveQuestion(const std::vector<int> &rows) const;
    void CopyLines();
    void CopyValues();
    void ExportLines(exporting::Format format);
    // Backing the list up and putting a backup back (backup_actions.cpp).
    void BackUpList();
    void RestoreList();
    // Where the list lives, and moving this folder's list to a server (location_actions.cpp).
    void ChooseLocation();
    void MoveListToServer();
    // Address labels for the shown or selected customers (label_actions.cpp).
    void PrintLabels();
    // Bringing in a customer list from a file, and the customers of an old
    // Access meibo.mdb (import_actions.cpp).
    void ImportList();
    void ImportFile(const QString &path);
    void MoveOldList();
    void StoreImport(const usecases::ImportPreview &preview, const QString &keptOldFile);
    // Postal codes (postal_actions.cpp): the customers whose postal code
    // contradicts their address, and Japan Post's newer data.
    void ShowPostalMismatches();
    void UpdatePostalData();
    std::vector<int> SelectedRows() const;  // in list order
    // The lines an action takes: those selected; with none selected, the
    // one line shown, if there is only one.
    std::vector<int> ActedOnRows() const;
    // Several selected lines: those; otherwise every line the list shows.
    std::vector<store::RowId> ChosenRowIds() const;
    void RerunLastSearch(store::RowId keepSelected = -1);

    struct Search {
        store::ListFilter filter;
        QString text;
    };
    Search lastSearch_{};
    QMenu *listMenu_ = nullptr;
};
