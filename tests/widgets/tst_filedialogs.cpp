// The program's file dialogs name folders and file types in Russian.
#include "widgets/filedialogs.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;

class TestFileDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The icon provider describes real entries, so a folder and an empty xlsx file are made in a
    // temporary directory; after UseRussianFileTypes the folder must read Папка and the file Файл
    // followed by its suffix.
    void typesAreRussian()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFile file(dir.filePath(QStringLiteral("prices.xlsx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileDialog dialog;
        UseRussianFileTypes(dialog);
        const QAbstractFileIconProvider* types = dialog.iconProvider();
        // A null provider fails here rather than crashing below.
        QVERIFY(types);
        QCOMPARE(types->type(QFileInfo(dir.filePath(QStringLiteral("sub")))), QStringLiteral("Папка"));
        QCOMPARE(types->type(QFileInfo(file.fileName())), QStringLiteral("Файл xlsx"));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
