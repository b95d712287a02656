#pragma once

// Reads an .xlsx back the way a spreadsheet would, without the library that
// wrote it: unzip(1) takes the parts out, QXmlStreamReader reads them.

#include <QHash>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <optional>

namespace support {

struct XlsxCell {
    QString type;  // the cell's t attribute: "s", "inlineStr", "n", "str", ... ("" is a number)
    int style = 0;
    QString text;  // as a spreadsheet shows it: shared or inline string, _xHHHH_ undone
    bool hasValue = false;
};

struct XlsxSheet {
    QStringList sheetNames;
    std::map<int, std::map<int, XlsxCell>> rows;  // row -> column -> cell, from 0
    QHash<int, double> columnWidths;              // column (from 0) -> width
    QSet<int> boldStyles;                         // cellXfs indexes whose font is bold
    QSet<int> textStyles;                         // cellXfs indexes with the text format "@"
};

// The bytes of one part of the zip file, or nullopt when unzip cannot give it.
inline std::optional<QByteArray> UnzipPart(const QString &zip, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, part});
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return std::nullopt;
    return unzip.readAllStandardOutput();
}

// OOXML's escape for characters XML cannot hold: _xHHHH_ is that code unit.
inline QString UnescapeOoxml(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// The text of an <si> or <is> element: its <t> elements (also inside <r> runs).
inline QString StringItem(QXmlStreamReader &xml)
{
    const QString end = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return UnescapeOoxml(text);
}

inline std::optional<XlsxSheet> ReadXlsx(const QString &path)
{
    XlsxSheet sheet;
    const auto workbook = UnzipPart(path, QStringLiteral("xl/workbook.xml"));
    const auto data = UnzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const auto styles = UnzipPart(path, QStringLiteral("xl/styles.xml"));
    if (!workbook || !data || !styles)
        return std::nullopt;
    for (QXmlStreamReader xml(*workbook); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            sheet.sheetNames << xml.attributes().value(QLatin1String("name")).toString();

    QStringList shared;
    if (const auto strings = UnzipPart(path, QStringLiteral("xl/sharedStrings.xml")))
        for (QXmlStreamReader xml(*strings); !xml.atEnd();)
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                shared << StringItem(xml);

    // styles: fonts in order, then cellXfs pointing at them.
    QList<bool> boldFonts;
    QSet<QString> textFormats = {QStringLiteral("49")};  // built in; or one of the file's own
    bool inFonts = false, inCellXfs = false;
    int xf = 0;
    for (QXmlStreamReader xml(*styles); !xml.atEnd();) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt" && xml.attributes().value(QLatin1String("formatCode")) == u"@")
                textFormats.insert(xml.attributes().value(QLatin1String("numFmtId")).toString());
            else if (xml.name() == u"fonts")
                inFonts = true;
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inFonts && xml.name() == u"font")
                boldFonts << false;
            else if (inFonts && xml.name() == u"b" && !boldFonts.isEmpty())
                boldFonts.back() = xml.attributes().value(QLatin1String("val")) != u"0";
            else if (inCellXfs && xml.name() == u"xf") {
                const int font = xml.attributes().value(QLatin1String("fontId")).toInt();
                if (font < boldFonts.size() && boldFonts[font])
                    sheet.boldStyles.insert(xf);
                if (textFormats.contains(xml.attributes().value(QLatin1String("numFmtId")).toString()))
                    sheet.textStyles.insert(xf);
                ++xf;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"fonts")
                inFonts = false;
            else if (xml.name() == u"cellXfs")
                inCellXfs = false;
        }
    }

    auto columnOf = [](QStringView ref) {
        int column = 0;
        for (QChar c : ref) {
            if (!c.isLetter())
                break;
            column = column * 26 + (c.unicode() - u'A' + 1);
        }
        return column - 1;
    };
    for (QXmlStreamReader xml(*data); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"col") {
            const int first = xml.attributes().value(QLatin1String("min")).toInt();
            const int last = xml.attributes().value(QLatin1String("max")).toInt();
            for (int c = first; c <= last; ++c)
                sheet.columnWidths[c - 1] = xml.attributes().value(QLatin1String("width")).toDouble();
        } else if (xml.name() == u"c") {
            const QString ref = xml.attributes().value(QLatin1String("r")).toString();
            XlsxCell cell;
            cell.type = xml.attributes().value(QLatin1String("t")).toString();
            cell.style = xml.attributes().value(QLatin1String("s")).toInt();
            static const QRegularExpression rowNumber(QStringLiteral("[0-9]+$"));
            const int row = rowNumber.match(ref).captured().toInt() - 1;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"is") {
                    cell.text = StringItem(xml);
                    cell.hasValue = true;
                } else if (xml.isStartElement() && xml.name() == u"v") {
                    const QString v = xml.readElementText();
                    cell.text = cell.type == u"s" ? shared.value(v.toInt()) : v;
                    cell.hasValue = true;
                } else if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
            }
            sheet.rows[row][columnOf(ref)] = cell;
        }
    }
    return sheet;
}

}  // namespace support
