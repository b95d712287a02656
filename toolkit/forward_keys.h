#pragma once

// Keys pressed in one control that another acts on: Up and Down typed in a
// filter box move in the list it filters, while the text goes on in the box.

#include <QList>

class QWidget;

namespace toolkit {

// From now on, the keys (Qt::Key values) pressed while from has the focus go
// to to instead, with their modifiers. Ends with from.
void ForwardKeys(QWidget *from, QWidget *to, const QList<int> &keys);

}  // namespace toolkit
