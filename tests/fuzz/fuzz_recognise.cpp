// The key cut and the recogniser on any text: as UTF-8, or as raw UTF-16
// units (half surrogate pairs included), with the main window's keys or with
// keys taken from the input itself.
#include "recognise/order_fields.h"
#include "recognise/order_recogniser.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    const QString text = data[0] & 1 ? QString(reinterpret_cast<const QChar *>(bytes), length / 2)
                                     : QString::fromUtf8(bytes, length);
    recognise::OrderKeys keys = {QStringLiteral("申込者名 = "), QStringLiteral("郵便番号 = "),
                                 QStringLiteral("都道府県 = "), QStringLiteral("ご 住 所 = "),
                                 QStringLiteral("電話番号 = ")};
    if (data[0] & 2) {
        // The first five lines are the keys, as a user may type any.
        const QStringList lines = text.split(u'\n');
        for (std::size_t i = 0; i < keys.size() && qsizetype(i) < lines.size(); ++i)
            keys[i] = lines[qsizetype(i)];
    }
    try {
        const recognise::ReadOrder read = recognise::ReadOrderFields(text, keys);
        for (const QString &value : read.record.fields)
            if (value.size() > text.size() + 64)
                std::abort();  // a value is cut from the text, never longer than it
    } catch (const std::exception &) {
        // A text the cut cannot read fails so, as intake::ReadOrder expects.
    }
    return 0;
}
