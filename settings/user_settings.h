#pragma once

// Velmiro's settings: the user's ~/.config/velmiro/velmiro.ini, over what an
// administrator sets for every desktop in /etc/xdg/velmiro/velmiro.ini.

#include <QSettings>

namespace settings {

// The user's settings, falling back to the desktops' own.
QSettings Open();

// Makes the user's settings file readable and writable by its owner only,
// creating it empty when there is none. It holds the shop's own address and
// telephone and where the customer list lives; QSettings keeps a file's
// permissions when it rewrites it, so this comes before writing. False when
// the file cannot be made so.
bool KeepPrivate(const QSettings &settings);

}  // namespace settings
