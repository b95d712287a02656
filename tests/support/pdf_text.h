#pragma once

// What poppler reads out of a PDF: the words with their boxes in millimetres
// (pdftotext -bbox) and the fonts (pdffonts), as a reader of the file sees them.

#include <QByteArray>
#include <QProcess>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

namespace support {

struct PdfWord {
    int page = 0;  // from 0
    QString text;
    QRectF mm;
};

inline QByteArray RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

inline std::vector<PdfWord> PdfWords(const QString &path)
{
    std::vector<PdfWord> words;
    QXmlStreamReader xml(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    int page = -1;
    constexpr double kMmPerPt = 25.4 / 72.0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"word") {
            const auto a = xml.attributes();
            const double left = a.value(QLatin1String("xMin")).toDouble();
            const double top = a.value(QLatin1String("yMin")).toDouble();
            const double right = a.value(QLatin1String("xMax")).toDouble();
            const double bottom = a.value(QLatin1String("yMax")).toDouble();
            words.push_back(
                {page, xml.readElementText(),
                 QRectF(left * kMmPerPt, top * kMmPerPt, (right - left) * kMmPerPt, (bottom - top) * kMmPerPt)});
        }
    }
    return words;
}

struct PdfFont {
    QString name;  // without a subset prefix
    bool embedded = false;
};

// pdffonts' table: name, type (may hold blanks), encoding, emb, sub, uni, object, generation.
inline std::vector<PdfFont> PdfFonts(const QString &path)
{
    std::vector<PdfFont> fonts;
    const QStringList lines = QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {path})).split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u' ', Qt::SkipEmptyParts);
        if (cells.size() < 7)
            continue;
        QString name = cells.first();
        if (name.size() > 7 && name[6] == u'+')
            name = name.mid(7);
        fonts.push_back({name, cells[cells.size() - 5] == u"yes"});
    }
    return fonts;
}

}  // namespace support
