#pragma once

// The user's guide (使い方ガイド, docs/guide/ in the source, installed in
// share/velmiro/guide beside the program's data): F1 opens it from either
// window, in a window of its own that needs no browser.

#include <QString>

class QWidget;

namespace listwin {

// The guide's first page; empty when it is not installed.
QString GuidePath();

// Shows the guide, or brings it to the front when it is shown; over parent,
// whose modality does not keep it from the keyboard.
void ShowGuide(QWidget *parent);

}  // namespace listwin
