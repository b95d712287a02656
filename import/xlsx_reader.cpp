#include "import/xlsx_reader.h"

#include "import/read_limits.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <memory>

namespace importing {

namespace {

const QString kDamaged = QStringLiteral("ブックの中身が壊れています。");
const QString kTooLarge = QStringLiteral("ブックが大きすぎます。");

// One part of the archive as it unpacks, for the XML reader to read as it
// goes: never held whole. Gives up (an error to the reader) past what the
// part may unpack to, or what all parts read together may.
class Part : public QIODevice {
public:
    Part(zip_file_t *file, qint64 &unpacked) : file_(file), unpacked_(unpacked) { open(QIODevice::ReadOnly); }
    ~Part() override { zip_fclose(file_); }
    bool isSequential() const override { return true; }
    bool TooLarge() const { return tooLarge_; }

protected:
    qint64 readData(char *data, qint64 size) override
    {
        const zip_int64_t n = zip_fread(file_, data, zip_uint64_t(size));
        if (n < 0)
            return -1;  // also a checksum that does not match
        read_ += n;
        unpacked_ += n;
        if (read_ > kMaxPartBytes || unpacked_ > kMaxWorkbookBytes) {
            tooLarge_ = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *file_;
    qint64 &unpacked_;
    qint64 read_ = 0;
    bool tooLarge_ = false;
};

class Archive {
public:
    explicit Archive(const QString &path)
    {
        int error = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!zip_)
            throw ReadError(QStringLiteral("Excel のブック (.xlsx) として開けません。"));
    }
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool Has(const QString &name) const { return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }

    // The part, to be read once; a ReadError when it is missing, declares
    // more than a part may hold, or was read before (two sheets on one part
    // would make its cells twice).
    std::unique_ptr<Part> Open(const QString &name)
    {
        if (opened_.contains(name))
            throw ReadError(kDamaged);
        opened_.insert(name);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip_, name.toUtf8().constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw ReadError(kDamaged);
        if (stat.size > zip_uint64_t(kMaxPartBytes))
            throw ReadError(kTooLarge);
        zip_file_t *file = zip_fopen(zip_, name.toUtf8().constData(), 0);
        if (!file)
            throw ReadError(kDamaged);
        return std::make_unique<Part>(file, unpacked_);
    }

private:
    zip_t *zip_ = nullptr;
    QSet<QString> opened_;
    qint64 unpacked_ = 0;
};

void Check(const QXmlStreamReader &xml)
{
    if (!xml.hasError())
        return;
    if (const auto *part = dynamic_cast<const Part *>(xml.device()); part && part->TooLarge())
        throw ReadError(kTooLarge);
    throw ReadError(kDamaged);
}

// A workbook's text with its escapes undone: _xHHHH_ is the UTF-16 unit
// HHHH (how control characters are written), so a literal _xHHHH_ is
// written with its underscore escaped, _x005F_xHHHH_.
QString Unescaped(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' && hex(text[i + 2]) &&
            hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5])) {
            out += QChar(char16_t(QStringView(text).sliced(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text of a string item (<si> or <is>): its <t>, or its runs' <t>,
// without the phonetic readings (<rPh>) Japanese Excel keeps beside them.
QString ReadStringItem(QXmlStreamReader &xml)
{
    QString text;
    const QString endName = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += Unescaped(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    Check(xml);
    return text;
}

QStringList ReadSharedStrings(QIODevice *part)
{
    QStringList strings;
    QXmlStreamReader xml(part);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            ReadBudget::SharedString(strings.size() + 1);
            strings.append(ReadStringItem(xml));
        }
    }
    Check(xml);
    return strings;
}

// Each cell style's number format code (index = the cell's s attribute).
QStringList ReadCellFormats(QIODevice *part)
{
    QHash<int, QString> custom;
    QStringList formats;
    QXmlStreamReader xml(part);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt")
                custom.insert(xml.attributes().value(QLatin1StringView("numFmtId")).toInt(),
                              xml.attributes().value(QLatin1StringView("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1StringView("numFmtId")).toInt();
                // Built-in 1 is "0"; the others that matter here are custom.
                formats.append(custom.value(id, id == 1 ? QStringLiteral("0") : QString()));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    Check(xml);
    return formats;
}

// Column index of a cell reference ("C7" → 2); -1 when it has none.
int ColumnOf(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

SourceTable ReadSheet(QIODevice *part, const QStringList &strings, const QStringList &formats, ReadBudget &budget)
{
    SourceTable table;
    QXmlStreamReader xml(part);
    bool header = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"row")
            continue;
        SourceRow row;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"c") {
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = ColumnOf(attributes.value(QLatin1StringView("r")));
            if (column < 0)
                column = int(row.cells.size());
            ReadBudget::Column(column);
            const QStringView type = attributes.value(QLatin1StringView("t"));
            const int style = attributes.value(QLatin1StringView("s")).toInt();
            QString value;
            QString inlineText;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v")
                    value = xml.readElementText();
                else if (xml.name() == u"is")
                    inlineText = ReadStringItem(xml);
                else
                    xml.skipCurrentElement();
            }
            Check(xml);
            QString text;
            bool number = false;
            if (type == u"s") {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    throw ReadError(kDamaged);
                text = strings[index];
            } else if (type == u"inlineStr") {
                text = inlineText;
            } else if (type == u"str" || type == u"e") {
                text = Unescaped(value);
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (!value.isEmpty()) {
                number = true;
                text = FormatNumber(value, style >= 0 && style < formats.size() ? formats[style] : QString());
            }
            while (row.cells.size() < column)
                row.cells.append(QString());
            if (row.cells.size() == column)
                row.cells.append(text);
            else
                row.cells[column] = text;  // a cell given twice: the later one
            if (number && column < 64)
                row.numeric |= std::uint64_t(1) << column;
        }
        Check(xml);
        bool blank = true;
        for (const QString &cell : row.cells)
            blank = blank && cell.trimmed().isEmpty();
        if (blank)
            continue;
        budget.AddRow(row.cells.size());
        if (header) {
            table.header = row.cells;
            header = false;
        } else {
            table.rows.push_back(std::move(row));
        }
    }
    Check(xml);
    return table;
}

// Where a relationship's target lies in the archive.
QString PartName(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

}  // namespace

QString FormatNumber(const QString &stored, const QString &formatCode)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok)
        return stored;
    // A pattern of zeros with literal hyphens or blanks: "000-0000", "0000000".
    bool digitsPattern = !formatCode.isEmpty();
    int zeros = 0;
    for (QChar c : formatCode) {
        if (c == u'0')
            ++zeros;
        else if (c != u'-' && c != u' ' && c != u'\\' && c != u'"')
            digitsPattern = false;
    }
    if (digitsPattern && zeros > 0 && value >= 0 && value == std::floor(value) && value < 1e15) {
        QString digits = QString::number(qint64(value)).rightJustified(zeros, u'0');
        QString shown;
        qsizetype next = digits.size() - zeros;  // digits beyond the pattern lead
        shown += digits.first(next);
        for (QChar c : formatCode) {
            if (c == u'0')
                shown += digits[next++];
            else if (c == u'-' || c == u' ')
                shown += c;
        }
        return shown;
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

SourceFile ReadWorkbook(const QString &path)
{
    Archive archive(path);
    if (!archive.Has(QStringLiteral("xl/workbook.xml")))
        throw ReadError(QStringLiteral("Excel のブック (.xlsx) ではありません。"));

    // The sheets in the workbook's order, and where each one's XML is.
    QHash<QString, QString> targets;
    {
        const std::unique_ptr<Part> part = archive.Open(QStringLiteral("xl/_rels/workbook.xml.rels"));
        QXmlStreamReader xml(part.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship")
                targets.insert(xml.attributes().value(QLatin1StringView("Id")).toString(),
                               xml.attributes().value(QLatin1StringView("Target")).toString());
        }
        Check(xml);
    }
    struct Sheet {
        QString name, part;
    };
    std::vector<Sheet> sheets;
    {
        const std::unique_ptr<Part> part = archive.Open(QStringLiteral("xl/workbook.xml"));
        QXmlStreamReader xml(part.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"sheet") {
                const QXmlStreamAttributes attributes = xml.attributes();
                QString id;
                for (const QXmlStreamAttribute &attribute : attributes)
                    if (attribute.name() == u"id")  // r:id, whatever the prefix
                        id = attribute.value().toString();
                const QString target = targets.value(id);
                if (!target.isEmpty() && target.contains(u"worksheets/"))
                    sheets.push_back({attributes.value(QLatin1StringView("name")).toString(), PartName(target)});
            }
        }
        Check(xml);
    }
    if (sheets.empty())
        throw ReadError(QStringLiteral("ブックにシートがありません。"));

    const QString sharedName = QStringLiteral("xl/sharedStrings.xml");
    const QStringList strings =
        archive.Has(sharedName) ? ReadSharedStrings(archive.Open(sharedName).get()) : QStringList();
    const QString stylesName = QStringLiteral("xl/styles.xml");
    const QStringList formats =
        archive.Has(stylesName) ? ReadCellFormats(archive.Open(stylesName).get()) : QStringList();

    SourceFile file;
    file.kind = SourceFile::Kind::Workbook;
    ReadBudget budget;
    for (const Sheet &sheet : sheets) {
        SourceTable table = ReadSheet(archive.Open(sheet.part).get(), strings, formats, budget);
        table.name = sheet.name;
        file.tables.push_back(std::move(table));
    }
    return file;
}

}  // namespace importing
