#include "import/csv_reader.h"

#include "import/read_limits.h"
#include "import/text_decoding.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>

namespace importing {

namespace {

bool IsBlankRecord(const QStringList &fields)
{
    for (const QString &field : fields)
        if (!QStringView(field).trimmed().isEmpty())
            return false;
    return true;
}

}  // namespace

std::vector<QStringList> ParseSeparated(QStringView text, QChar separator, ReadBudget *budget)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    qsizetype line = 1;  // for the message of an open quote
    qsizetype quoteLine = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool atFieldStart = true;
    auto endField = [&] {
        if (budget)
            ReadBudget::Column(record.size());
        record.append(std::move(field));
        field = QString();
        atFieldStart = true;
    };
    auto endRecord = [&] {
        endField();
        const qsizetype fields = record.size();
        // A record of one empty field is an empty line.
        if (!(fields == 1 && record.front().isEmpty())) {
            if (budget)
                budget->AddRow(fields);
            records.push_back(std::move(record));
        }
        // The next record most likely has as many fields.
        record = QStringList();
        record.reserve(fields);
    };
    while (i < n) {
        const QChar c = text[i];
        if (atFieldStart && c == u'"') {
            // A quoted field runs to the quote not followed by another.
            quoteLine = line;
            ++i;
            qsizetype start = i;
            for (;;) {
                if (i >= n)
                    throw ReadError(QStringLiteral("%1行目の引用符 (\") が閉じていません。").arg(quoteLine));
                if (text[i] == u'"') {
                    field += text.sliced(start, i - start);
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        start = i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == u'\n' || (text[i] == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                    ++line;
                ++i;
            }
            atFieldStart = false;
            // Whatever follows the closing quote up to the separator stays
            // part of the field, as spreadsheets read it.
            continue;
        }
        atFieldStart = false;
        if (c == separator) {
            endField();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            endRecord();
            ++line;
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        } else {
            // A run of plain characters at once.
            qsizetype j = i + 1;
            while (j < n && text[j] != separator && text[j] != u'\r' && text[j] != u'\n')
                ++j;
            // Most fields are one such run: made at their size at once.
            if (field.isEmpty())
                field = text.sliced(i, j - i).toString();
            else
                field += text.sliced(i, j - i);
            i = j;
        }
    }
    if (!atFieldStart || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return records;
}

QChar GuessSeparator(QStringView text)
{
    // The first records are enough; a cut record at the end is no harm.
    const QStringView head = text.first(std::min<qsizetype>(text.size(), 64 * 1024));
    constexpr std::array<char16_t, 3> candidates{u',', u'\t', u';'};
    QChar best = u',';
    qsizetype bestFields = 1;
    for (char16_t candidate : candidates) {
        std::vector<QStringList> records;
        try {
            records = ParseSeparated(head, candidate);
        } catch (const ReadError &) {
            // A quoted field cut at the end of the head.
            continue;
        }
        if (records.size() > 1 && head.size() < text.size())
            records.pop_back();
        if (records.empty() || records.size() > 20)
            records.resize(std::min<std::size_t>(records.size(), 20));
        if (records.empty())
            continue;
        const qsizetype fields = records.front().size();
        bool alike = true;
        for (const QStringList &record : records)
            alike = alike && record.size() == fields;
        if (alike && fields > bestFields) {
            best = candidate;
            bestFields = fields;
        }
    }
    return best;
}

SourceFile ReadSeparatedFile(QByteArray bytes)
{
    auto decoded = DecodeText(bytes);
    bytes = QByteArray();  // the text holds what is needed, at twice the size
    if (!decoded)
        throw ReadError(QStringLiteral("文字コードが分かりません（UTF-8、Shift_JIS、EUC-JP のどれでもありません）。"));
    SourceFile file;
    file.kind = SourceFile::Kind::Text;
    file.encoding = decoded->encoding;
    file.separator = GuessSeparator(decoded->text);
    ReadBudget budget;
    std::vector<QStringList> records = ParseSeparated(decoded->text, file.separator, &budget);
    decoded->text = QString();
    SourceTable table;
    bool header = true;
    for (QStringList &record : records) {
        if (IsBlankRecord(record))
            continue;
        if (header) {
            table.header = std::move(record);
            header = false;
        } else {
            table.rows.push_back(SourceRow{std::move(record), 0});
        }
    }
    file.tables.push_back(std::move(table));
    return file;
}

}  // namespace importing
