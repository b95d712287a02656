#include "import/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace importing {

namespace {

// UTF-8 through ICU's string function: it refuses what the converter
// refuses and takes half its time on a large list.
std::optional<QString> DecodeUtf8(const QByteArray &bytes)
{
    if (bytes.size() > (1 << 30))
        return std::nullopt;
    QString text(bytes.size() + 1, Qt::Uninitialized);  // no more units than bytes
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(text.data()), int32_t(text.size()), &length, bytes.constData(),
                  int32_t(bytes.size()), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    text.truncate(length);
    return text;
}

}  // namespace

std::optional<QString> DecodeStrict(const char *converter, const QByteArray &bytes)
{
    if (std::strcmp(converter, "UTF-8") == 0)
        return DecodeUtf8(bytes);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(converter, &err), &ucnv_close);
    if (U_FAILURE(err))
        return std::nullopt;
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (bytes.size() > (1 << 30))
        return std::nullopt;
    // No legacy byte sequence gives more units than bytes; UTF-16 gives half.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int n = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar *>(text.data()), int(text.size()), bytes.constData(),
                                int(bytes.size()), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    text.truncate(n);
    return text;
}

namespace {

bool StartsWith(const QByteArray &bytes, const char *prefix)
{
    return bytes.startsWith(QByteArrayView(prefix, qsizetype(std::strlen(prefix))));
}

// Which of the two legacy encodings ICU's detector holds likelier; CP932
// when it names neither, since Windows writes most such files.
bool LikelierEucJp(const QByteArray &bytes)
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&err), &ucsdet_close);
    if (U_FAILURE(err))
        return false;
    // The first 64 KiB decide as well as the whole file does.
    ucsdet_setText(detector.get(), bytes.constData(), int(std::min<qsizetype>(bytes.size(), 65536)), &err);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &err);
    if (U_FAILURE(err))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const char *name = ucsdet_getName(matches[i], &err);
        if (U_FAILURE(err) || !name)
            return false;
        if (std::strcmp(name, "EUC-JP") == 0)
            return true;
        if (std::strcmp(name, "Shift_JIS") == 0)
            return false;
    }
    return false;
}

}  // namespace

std::optional<DecodedText> DecodeText(const QByteArray &bytes)
{
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        if (auto text = DecodeStrict("UTF-8", bytes.sliced(3)))
            return DecodedText{*text, QStringLiteral("UTF-8 (BOM)")};
        return std::nullopt;
    }
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
        const char *converter = bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        if (auto text = DecodeStrict(converter, bytes.sliced(2)))
            return DecodedText{*text, QStringLiteral("UTF-16")};
        return std::nullopt;
    }
    if (auto text = DecodeStrict("UTF-8", bytes))
        return DecodedText{*text, QStringLiteral("UTF-8")};
    auto cp932 = DecodeStrict(kCp932Converter, bytes);
    auto eucJp = DecodeStrict(kEucJpConverter, bytes);
    if (cp932 && eucJp) {
        if (LikelierEucJp(bytes))
            cp932.reset();
        else
            eucJp.reset();
    }
    if (cp932)
        return DecodedText{*cp932, QStringLiteral("Shift_JIS (CP932)")};
    if (eucJp)
        return DecodedText{*eucJp, QStringLiteral("EUC-JP")};
    return std::nullopt;
}

}  // namespace importing
