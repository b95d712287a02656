#pragma once

// The controls of the two windows, found by their object names as a user of
// the window finds them, not through the window's members.

#include "mainwin/main_window.h"
#include "listwin/list_window.h"
#include "toolkit/toolkit.h"
#include "support/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>

#include <array>

namespace support {

struct MainWindowControls {
    explicit MainWindowControls(const QWidget &window)
        : pasteBox(Child<toolkit::MultiLineTextBox>(&window, QStringLiteral("pasteBox"))),
          statusLabel(Child<QLabel>(&window, QStringLiteral("statusLabel"))),
          listButton(Child<QPushButton>(&window, QStringLiteral("listButton"))),
          noticeFrame(Child<QGroupBox>(&window, QStringLiteral("noticeFrame"))),
          webPageButton(Child<QPushButton>(&window, QStringLiteral("webPageButton"))),
          noticeLabel(Child<QLabel>(&window, QStringLiteral("noticeLabel")))
    {
        for (int i = 0; i < 5; ++i) {
            captionLabels[i] = Child<QLabel>(&window, QStringLiteral("captionLabel_%1").arg(i));
            keyBoxes[i] = Child<QLineEdit>(&window, QStringLiteral("keyBox_%1").arg(i));
            valueBoxes[i] = Child<QLineEdit>(&window, QStringLiteral("valueBox_%1").arg(i));
        }
    }

    toolkit::MultiLineTextBox *pasteBox;
    std::array<QLabel *, 5> captionLabels{};
    std::array<QLineEdit *, 5> keyBoxes{};
    std::array<QLineEdit *, 5> valueBoxes{};
    QLabel *statusLabel;
    QPushButton *listButton;
    QGroupBox *noticeFrame;
    QPushButton *webPageButton;
    QLabel *noticeLabel;
};

struct ListWindowControls {
    explicit ListWindowControls(const QWidget &window)
        : showAllButton(Child<QPushButton>(&window, QStringLiteral("showAllButton"))),
          prefectureFilterButton(Child<QPushButton>(&window, QStringLiteral("prefectureFilterButton"))),
          nameFilterButton(Child<QPushButton>(&window, QStringLiteral("nameFilterButton"))),
          prefectureFilter(Child<QLineEdit>(&window, QStringLiteral("prefectureFilter"))),
          nameFilter(Child<QLineEdit>(&window, QStringLiteral("nameFilter"))),
          customerList(Child<QListView>(&window, QStringLiteral("customerList"))),
          resultLabel(Child<QLabel>(&window, QStringLiteral("resultLabel"))),
          prefectureFrame(Child<QGroupBox>(&window, QStringLiteral("prefectureFrame"))),
          nameFrame(Child<QGroupBox>(&window, QStringLiteral("nameFrame")))
    {
    }

    QPushButton *showAllButton;
    QPushButton *prefectureFilterButton;
    QPushButton *nameFilterButton;
    QLineEdit *prefectureFilter;
    QLineEdit *nameFilter;
    QListView *customerList;
    QLabel *resultLabel;
    QGroupBox *prefectureFrame;
    QGroupBox *nameFrame;
};

// The controls of a window, e.g. Ui(list).customerList.
inline MainWindowControls Ui(const MainWindow &form)
{
    return MainWindowControls(form);
}
inline ListWindowControls Ui(const ListWindow &form)
{
    return ListWindowControls(form);
}

// The customer list's lines, read through its model as the view and a
// screen reader read them.
inline int LineCount(const QListView *list)
{
    return list->model()->rowCount();
}
inline QModelIndex LineIndex(const QListView *list, int row)
{
    return list->model()->index(row, 0);
}
inline QString LineText(const QListView *list, int row)
{
    return LineIndex(list, row).data().toString();
}
inline bool IsLineSelected(const QListView *list, int row)
{
    return list->selectionModel()->isSelected(LineIndex(list, row));
}
// Adds the line to the selection, as Ctrl+click does.
inline void SelectLine(QListView *list, int row)
{
    list->selectionModel()->select(LineIndex(list, row), QItemSelectionModel::Select);
}

}  // namespace support
