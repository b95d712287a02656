#pragma once

// Which of the encodings Japanese customer lists are saved in a text file
// uses, decided from its bytes, and the text.

#include <QByteArray>
#include <QString>

#include <optional>

namespace importing {

struct DecodedText {
    QString text;      // without a byte order mark
    QString encoding;  // for the preview: "UTF-8", "UTF-8 (BOM)", "Shift_JIS (CP932)", "EUC-JP", "UTF-16"
};

// UTF-16 and UTF-8 by their byte order mark; otherwise UTF-8 when the bytes
// are valid UTF-8, else CP932 or EUC-JP, whichever the bytes are valid in
// (both: ICU's detector decides). Nothing when the bytes are valid in none.
std::optional<DecodedText> DecodeText(const QByteArray &bytes);

// Strict decoding with one ICU converter; nothing on the first invalid byte.
std::optional<QString> DecodeStrict(const char *converter, const QByteArray &bytes);

// The converters used for the two legacy encodings; CP932 with its NEC and
// IBM extensions (①, ㈱, 髙), EUC-JP with the same extensions.
inline constexpr const char *kCp932Converter = "ibm-943_P15A-2003";
inline constexpr const char *kEucJpConverter = "euc-jp-2007";

}  // namespace importing
