#include "ApplicationTitle.h"

namespace pinpost::ui {

QString ExecutableFileName(const QString& executablePath) {
    return executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
}

QString ApplicationTitle(const QString& executablePath) {
    QString name = ExecutableFileName(executablePath);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character is a whole code point: a character outside the BMP spans a surrogate
    // pair, and lower-casing its second half alone would corrupt it.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + name.mid(firstLength).toLower();
}

} // namespace pinpost::ui
