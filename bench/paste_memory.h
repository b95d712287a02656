#pragma once

// The memory a very large paste costs: a thread of quoted mails with an order
// at its end pasted into a shown main window, against the same text set into
// a bare QPlainTextEdit. Each runs in a process of its own.

#include <QString>

namespace bench {

// Registers the case; a paste of about units UTF-16 units, its files under dataDir.
void RegisterPasteMemoryCase(const QString &dataDir, qsizetype units);

// The child process: "ours" or "floor". Prints what it measured; 0 when the
// paste went as it should.
int PasteMemoryChild(int argc, char **argv, const QString &who, qsizetype units, const QString &dataDir);

}  // namespace bench
