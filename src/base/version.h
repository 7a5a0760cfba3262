#pragma once

#include <QString>

namespace velmar {

// The program's file version, "5.4.0.0" in this build.
QString AppVersion();

// The compiler's date of the build, in the C date macro's form ("Nov  7 2013").
QString BuildDate();

// " Версия Velmar " + version + " от " + build date + ".": the end of every error box title.
QString VersionLine();

}  // namespace velmar
