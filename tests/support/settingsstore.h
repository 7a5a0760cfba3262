#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace velmar::test {

// The program's settings store for this test alone: a directory of its own becomes the
// user-scope settings path. Create it in initTestCase.
class TestSettingsStore {
public:
    TestSettingsStore()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    }
    bool IsPrivate() const
    {
        return dir_.isValid() &&
               QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar")).fileName().startsWith(dir_.path());
    }
    // Empties the store on disk.
    static void Clear()
    {
        QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
        store.clear();
        store.sync();
    }

private:
    QTemporaryDir dir_;
};

}  // namespace velmar::test
