#pragma once

// Small customer-list files made by the tests: text in a given encoding and
// workbooks written part by part.

#include <QByteArray>
#include <QString>

#include <unicode/ucnv.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace support {

// text in an ICU converter's encoding; fails the test on an unmappable character.
inline QByteArray Encode(const QString &text, const char *converter)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(converter, &err);
    EXPECT_TRUE(U_SUCCESS(err)) << converter;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    QByteArray bytes(text.size() * 4 + 8, Qt::Uninitialized);
    const int n = ucnv_fromUChars(cnv, bytes.data(), int(bytes.size()), reinterpret_cast<const UChar *>(text.utf16()),
                                  int(text.size()), &err);
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(err)) << converter << " cannot hold " << text.toStdString();
    bytes.truncate(n);
    return bytes;
}

// A zip archive of the named parts at path.
inline void WriteZip(const QString &path, const std::map<std::string, std::string> &parts)
{
    int error = 0;
    zip_t *zip = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto &[name, content] : parts) {
        zip_source_t *source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The parts every workbook has, around sheets (name → sheetData XML).
inline std::map<std::string, std::string> WorkbookParts(const std::vector<std::pair<std::string, std::string>> &sheets,
                                                        const std::string &sharedStrings, const std::string &styles)
{
    std::map<std::string, std::string> parts;
    std::string workbook = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        parts["xl/worksheets/sheet" + n + ".xml"] =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
            sheets[i].second + "</sheetData></worksheet>";
    }
    rels += "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/></Relationships>";
    parts["xl/workbook.xml"] = workbook + "</sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = rels;
    parts["[Content_Types].xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    if (!sharedStrings.empty())
        parts["xl/sharedStrings.xml"] =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
            sharedStrings + "</sst>";
    if (!styles.empty())
        parts["xl/styles.xml"] =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
            styles + "</styleSheet>";
    return parts;
}

}  // namespace support
