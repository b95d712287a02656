#pragma once

// What the Access reader program hands back to the program that started it:
// the tables on its standard output in a framed binary form, and a refusal
// libmdb gave as its exit code (with the table's name, when one was the
// cause, on standard output).

#include "import/source_table.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

namespace importing {

struct AccessRefusal {
    // The reader's exit codes; 0 is a file read whole. Far from the codes a
    // shell, a sanitizer or a failed exec use, so those stay a crash.
    enum class Code : int {
        NotAccess = 40,
        NoConverter = 41,
        NoCatalog = 42,
        UnreadableTable = 43,
        NoTables = 44,
        Damaged = 45,  // cut short, or a table holds fewer rows than it says
    };
    Code code;
    QString table;  // for UnreadableTable

    // The sentence for the user; a code the reader does not give is nullopt.
    static std::optional<AccessRefusal> FromExitCode(int exitCode, const QByteArray &output);
    QString Message() const;
};

// The reader's side. False when the output could not be written.
bool WriteAccessTables(QIODevice &out, const SourceFile &file);
bool WriteAccessRefusal(QIODevice &out, const AccessRefusal &refusal);

// The caller's side: the tables as the reader wrote them, or nullopt when the
// bytes are not exactly that (cut short, garbled, something behind them).
// Every count is checked against the bytes left before anything is made, so
// garbled output cannot ask for more memory than it takes.
std::optional<SourceFile> ReadAccessTables(const QByteArray &bytes);

}  // namespace importing
