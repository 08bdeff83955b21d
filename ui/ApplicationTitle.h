#pragma once

#include <QString>

namespace pinpost::ui {

// The file name of an executable path: the text after its last "/" (the whole path when it has
// none).
QString ExecutableFileName(const QString& executablePath);

// The application title a path gives: its file name cut at the first "." (that dot and all after
// it dropped), then every character after the first lower-cased while the first keeps its case.
// "Net.Finder.exe" gives "Net", "LOOKUP" gives "Lookup", "pinpostapp" stays "pinpostapp".
QString ApplicationTitle(const QString& executablePath);

} // namespace pinpost::ui
