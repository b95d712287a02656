#include "import/access_stream.h"

#include <QDataStream>

namespace importing {

namespace {

constexpr quint32 kMagic = 0x56414352;  // "VACR"
constexpr quint32 kEnd = 0x56414345;    // "VACE"
constexpr quint8 kVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
// A byte array takes at least its length on the wire.
constexpr qint64 kMinCell = 4;

void WriteHeader(QDataStream &out)
{
    out.setVersion(kStreamVersion);
    out << kMagic << kVersion;
}

bool ReadHeader(QDataStream &in)
{
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint8 version = 0;
    in >> magic >> version;
    return in.status() == QDataStream::Ok && magic == kMagic && version == kVersion;
}

qint64 BytesLeft(const QDataStream &in, const QByteArray &bytes)
{
    return bytes.size() - in.device()->pos();
}

std::optional<QString> ReadText(QDataStream &in)
{
    QByteArray utf8;
    in >> utf8;  // read in steps as the bytes come, whatever the length says
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return QString::fromUtf8(utf8);
}

}  // namespace

bool WriteAccessTables(QIODevice &device, const SourceFile &file)
{
    QDataStream out(&device);
    WriteHeader(out);
    out << quint32(file.tables.size());
    for (const SourceTable &table : file.tables) {
        const qsizetype columns = table.header.size();
        out << table.name.toUtf8() << quint32(columns);
        for (const QString &name : table.header)
            out << name.toUtf8();
        out << quint32(table.rows.size());
        for (const SourceRow &row : table.rows) {
            for (qsizetype i = 0; i < columns; ++i)
                out << (i < row.cells.size() ? row.cells[i].toUtf8() : QByteArray());
        }
        if (out.status() != QDataStream::Ok)
            return false;
    }
    out << kEnd;
    return out.status() == QDataStream::Ok;
}

bool WriteAccessRefusal(QIODevice &device, const AccessRefusal &refusal)
{
    QDataStream out(&device);
    WriteHeader(out);
    out << refusal.table.toUtf8() << kEnd;
    return out.status() == QDataStream::Ok;
}

std::optional<SourceFile> ReadAccessTables(const QByteArray &bytes)
{
    QDataStream in(bytes);
    if (!ReadHeader(in))
        return std::nullopt;
    quint32 tables = 0;
    in >> tables;
    if (in.status() != QDataStream::Ok || tables > BytesLeft(in, bytes) / (3 * kMinCell))
        return std::nullopt;
    SourceFile file;
    file.kind = SourceFile::Kind::Access;
    file.tables.reserve(tables);
    for (quint32 t = 0; t < tables; ++t) {
        SourceTable table;
        const std::optional<QString> name = ReadText(in);
        quint32 columns = 0;
        in >> columns;
        if (!name || in.status() != QDataStream::Ok || columns > BytesLeft(in, bytes) / kMinCell)
            return std::nullopt;
        table.name = *name;
        table.header.reserve(columns);
        for (quint32 c = 0; c < columns; ++c) {
            const std::optional<QString> header = ReadText(in);
            if (!header)
                return std::nullopt;
            table.header.append(*header);
        }
        quint32 rows = 0;
        in >> rows;
        // A row of no cells is blank, and the reader leaves blank rows out.
        if (in.status() != QDataStream::Ok || (rows > 0 && columns == 0) ||
            (columns > 0 && rows > BytesLeft(in, bytes) / (kMinCell * columns)))
            return std::nullopt;
        table.rows.reserve(rows);
        for (quint32 r = 0; r < rows; ++r) {
            SourceRow row;
            row.cells.reserve(columns);
            for (quint32 c = 0; c < columns; ++c) {
                std::optional<QString> cell = ReadText(in);
                if (!cell)
                    return std::nullopt;
                row.cells.append(std::move(*cell));
            }
            table.rows.push_back(std::move(row));
        }
        file.tables.push_back(std::move(table));
    }
    quint32 end = 0;
    in >> end;
    if (in.status() != QDataStream::Ok || end != kEnd || !in.atEnd())
        return std::nullopt;
    return file;
}

std::optional<AccessRefusal> AccessRefusal::FromExitCode(int exitCode, const QByteArray &output)
{
    if (exitCode < int(Code::NotAccess) || exitCode > int(Code::Damaged))
        return std::nullopt;
    AccessRefusal refusal{Code(exitCode), {}};
    if (refusal.code != Code::UnreadableTable)
        return refusal;
    QDataStream in(output);
    if (!ReadHeader(in))
        return std::nullopt;
    const std::optional<QString> table = ReadText(in);
    quint32 end = 0;
    in >> end;
    if (!table || in.status() != QDataStream::Ok || end != kEnd || !in.atEnd())
        return std::nullopt;
    refusal.table = *table;
    return refusal;
}

QString AccessRefusal::Message() const
{
    switch (code) {
    case Code::NotAccess:
        break;
    case Code::NoConverter:
        return QStringLiteral("Access のファイルの文字コードを変換できません。");
    case Code::NoCatalog:
        return QStringLiteral("Access のファイルの表の一覧を読めません。");
    case Code::UnreadableTable:
        return QStringLiteral("表「%1」を読めません。").arg(table);
    case Code::NoTables:
        return QStringLiteral("Access のファイルに表がありません。");
    case Code::Damaged:
        return QStringLiteral("Access のファイルが壊れています。途中までしかないか、表の行が欠けています。");
    }
    return QStringLiteral("Access のファイルとして開けません。");
}

}  // namespace importing
