/*
 * Turns a MailboxState into entries of the mailbox-state group in an INI file and back. A load
 * fills the fields only when the stored account is the one asked for; a save overwrites the one
 * set of entries there is, so a single account's state is kept at a time. UID sets travel as range
 * text through UidSetText and ParseUidSet, UIDLs as string lists, numbers as decimal text.
 */
#include "receive/mailbox_state.h"

#include <QSettings>

namespace receive {

namespace {

QSettings Settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"));
}

// A missing key reads as an empty text, which does not parse and gives 0; so does 4294967296, one
// past the 32-bit range.
std::uint32_t Number(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const qulonglong n = settings.value(key).toString().toULongLong(&ok);
    return ok && n <= 0xFFFFFFFFull ? std::uint32_t(n) : 0;
}

std::set<QString> Texts(const QSettings &settings, const QString &key)
{
    std::set<QString> out;
    for (const QString &text : settings.value(key).toStringList())
        if (!text.isEmpty())
            out.insert(text);
    return out;
}

QStringList List(const std::set<QString> &texts)
{
    return QStringList(texts.begin(), texts.end());
}

}  // namespace

QString UidSetText(const std::set<std::uint32_t> &uids)
{
    QString out;
    // The set is sorted, so each pass takes one run of consecutive UIDs: {1, 2, 3, 5} gives 1:3,
    // then 5, joined as "1:3,5".
    for (auto it = uids.begin(); it != uids.end();) {
        const std::uint32_t first = *it;
        std::uint32_t last = first;
        for (++it; it != uids.end() && *it == last + 1; ++it)
            last = *it;
        if (!out.isEmpty())
            out += u',';
        out += QString::number(first);
        if (last != first)
            out += u':' + QString::number(last);
    }
    return out;
}

std::set<std::uint32_t> ParseUidSet(const QString &text)
{
    std::set<std::uint32_t> uids;
    if (text.isEmpty())
        return uids;
    for (const QString &part : text.split(u',')) {
        const QStringList ends = part.split(u':');
        bool ok1 = false, ok2 = false;
        const qulonglong first = ends.value(0).toULongLong(&ok1);
        const qulonglong last = ends.size() == 2 ? ends[1].toULongLong(&ok2) : first;
        // One bad part voids the whole set, not just itself: "1:3,9:5" gives nothing, since 5 lies
        // below 9. The width limit keeps a damaged text from expanding into billions of entries.
        if (!ok1 || (ends.size() == 2 && !ok2) || ends.size() > 2 || first == 0 || last < first ||
            last > 0xFFFFFFFFull || last - first > 1000000)
            return {};
        // The counter is 64 bits wide: a 32-bit one would wrap to 0 after 4294967295 and never end
        // the loop.
        for (qulonglong uid = first; uid <= last; ++uid)
            uids.insert(std::uint32_t(uid));
    }
    return uids;
}

MailboxState LoadMailboxState(const QString &account)
{
    MailboxState state;
    // Set before the early return, so that even an empty state can be saved under its account.
    state.account = account;
    const QSettings settings = Settings();
    if (settings.status() != QSettings::NoError ||
        settings.value(QStringLiteral("mailbox-state/account")).toString() != account)
        return state;
    state.uidValidity = Number(settings, QStringLiteral("mailbox-state/uidValidity"));
    state.lastUid = Number(settings, QStringLiteral("mailbox-state/lastUid"));
    state.pending = ParseUidSet(settings.value(QStringLiteral("mailbox-state/pending")).toString());
    state.finishing = ParseUidSet(settings.value(QStringLiteral("mailbox-state/finishing")).toString());
    state.taken = Texts(settings, QStringLiteral("mailbox-state/taken"));
    state.skipped = Texts(settings, QStringLiteral("mailbox-state/skipped"));
    return state;
}

bool SaveMailboxState(const MailboxState &state)
{
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("mailbox-state/account"), state.account);
    settings.setValue(QStringLiteral("mailbox-state/uidValidity"), QString::number(state.uidValidity));
    settings.setValue(QStringLiteral("mailbox-state/lastUid"), QString::number(state.lastUid));
    settings.setValue(QStringLiteral("mailbox-state/pending"), UidSetText(state.pending));
    settings.setValue(QStringLiteral("mailbox-state/finishing"), UidSetText(state.finishing));
    settings.setValue(QStringLiteral("mailbox-state/taken"), List(state.taken));
    settings.setValue(QStringLiteral("mailbox-state/skipped"), List(state.skipped));
    // QSettings writes a new file and renames it over the old: a kill leaves
    // the old state or the new, never half of one.
    settings.sync();
    // Only after sync() does the status tell whether the write worked.
    return settings.status() == QSettings::NoError;
}

}  // namespace receive
