/*
 * Opens the program's ini settings and narrows their file's permissions to the owner.
 */
#include "settings/user_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

QSettings Open()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"));
}

bool KeepPrivate(const QSettings &settings)
{
    const QString path = settings.fileName();
    // The directory may be missing on a first run, and open() creates only the file.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Made with these permissions, never a moment readable by others.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    // The mode given to open() counts only for a new file; one already there is narrowed here.
    const bool done = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return done;
}

}  // namespace settings
