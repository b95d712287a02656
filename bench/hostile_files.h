#pragma once

// The peak memory of bringing in hostile files, each read in a process of
// its own as the import and the postal update read them: a small workbook
// that names the last column in every row, 200 MB of "a,\n", a zip bomb, a
// workbook of 100 sheets on one part, and a postal zip of 40 parts of 200 MB.
// No floor: what counts is that each stays bounded and is refused.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace bench {

// Makes the files under dataDir (small ones for a smoke run) and reads each
// through child, which runs this program with its arguments and gives its
// standard output (nothing when it failed). False when one failed or, in a
// full run, was not refused.
bool MeasureHostileFiles(const QString &dataDir, bool full,
                         const std::function<std::optional<QString>(const QStringList &arguments)> &child);

// The child: reads path as kind ("import" or "postal") and prints its peak
// resident size, whether it was refused and what came of it.
int HostileFileChild(const QString &kind, const QString &path, const QString &dataDir);

// The Markdown table of what was measured; empty when nothing was.
std::string HostileFilesTable();

}  // namespace bench
