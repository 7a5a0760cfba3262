/*
 * Checks how TFileData classifies a supplier's file by its extension and prepares it for reading.
 * Preparing means copying the file, and any .dbf companions, into a private working directory
 * under App().TmpDir and building a provider connection string that TSourceReader::Open accepts.
 * Text files are converted there and their format is remembered in a schema.ini beside the
 * supplier's file. Every test shares two temporary directories, one posing as the program's
 * temporary directory and one holding supplier files, and init() points App().TmpDir at the first
 * before each test. Tests that leave a schema.ini or extra supplier files behind delete them so
 * the next test starts without a remembered format.
 */
#include "pricesfixture.h"
#include "sourcetestsupport.h"
#include "base/appglobals.h"
#include "base/codepage.h"
#include "base/utils.h"
#include "sources/filedata.h"
#include "sources/sourcereaderopen.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velmar;
using namespace velmar::test;

// Both temporary directories live as long as the test object, so files left in suppliers_ by one
// test are seen by the next unless that test removes them.
class TestFileData : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QTemporaryDir suppliers_;

    // Writes a supplier file into suppliers_ and returns its full path; the default content is a
    // two-row, semicolon-separated text table.
    QString Supplier(const QString& name, const QByteArray& content = "a;b\n1;2\n")
    {
        const QString path = suppliers_.filePath(name);
        WriteFile(path, content);
        return path;
    }

private Q_SLOTS:
    // QTest calls this before each test function, so every test starts with the same temporary
    // root and cleared automation state.
    void init()
    {
        // The trailing slash matters: WorkingDirectory appends its hash directly to TmpDir.
        App().TmpDir = tmp_.path() + QLatin1Char('/');
        App().automation.reset();
    }

    // The kind comes from the extension alone, compared without regard to case.
    void kinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<bool>("text");
        QTest::newRow("xls") << QStringLiteral("/p/a.xls") << true << false;
        QTest::newRow("XLSX") << QStringLiteral("/p/a.XLSX") << true << false;
        QTest::newRow("xlsm") << QStringLiteral("/p/a.xlsm") << true << false;
        QTest::newRow("csv") << QStringLiteral("/p/a.csv") << false << true;
        // Blanks around the path are trimmed before the extension is taken, so " /p/a.Txt " still
        // counts as text.
        QTest::newRow("Txt, blank after") << QStringLiteral(" /p/a.Txt ") << false << true;
        QTest::newRow("dbf") << QStringLiteral("/p/a.dbf") << false << false;
        // The extension is read from the last path component only; a dot in a directory name gives
        // no kind.
        QTest::newRow("dot in directory only") << QStringLiteral("/p.csv/a") << false << false;
    }
    void kinds()
    {
        QFETCH(QString, file);
        QFETCH(bool, excel);
        QFETCH(bool, text);
        const TFileData data(file, QVariant());
        QCOMPARE(data.IsExcel(), excel);
        QCOMPARE(data.IsText(), text);
    }

    // Only the value 1, as a number or as a string, marks the file as an update; NULL and other
    // numbers such as 17 do not.
    void updateMark_data()
    {
        QTest::addColumn<QVariant>("isupdate");
        QTest::addColumn<bool>("mark");
        QTest::newRow("NULL") << QVariant() << false;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("\"1\"") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("price list 17") << QVariant(17) << false;
    }
    void updateMark()
    {
        QFETCH(QVariant, isupdate);
        QFETCH(bool, mark);
        QCOMPARE(TFileData(QStringLiteral(" /p/a.xls "), isupdate).IsUpdate(), mark);
        // FileName returns the path with its surrounding blanks trimmed.
        QCOMPARE(TFileData(QStringLiteral(" /p/a.xls "), isupdate).FileName(), QStringLiteral("/p/a.xls"));
    }

    // .xlsx and .xlsm get the newer provider with Excel 12.0 properties; .xls gets the older one
    // with Excel 8.0.
    void excelConnectionStrings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("properties");
        QTest::newRow("xlsx") << QStringLiteral("price.xlsx") << QStringLiteral("Microsoft.ACE.OLEDB.12.0")
                              << QStringLiteral("\"Excel 12.0;HDR=No;IMEX=1;CHARSET=utf8;CODEPAGE=UTF8;\"");
        QTest::newRow("XLSM") << QStringLiteral("price.XLSM") << QStringLiteral("Microsoft.ACE.OLEDB.12.0")
                              << QStringLiteral("\"Excel 12.0;HDR=No;IMEX=1;CHARSET=utf8;CODEPAGE=UTF8;\"");
        QTest::newRow("xls") << QStringLiteral("price.xls") << QStringLiteral("Microsoft.Jet.OLEDB.4.0")
                             << QStringLiteral("\"Excel 8.0;HDR=No;IMEX=1;CHARSET=utf8;CODEPAGE=UTF8;\"");
    }
    void excelConnectionStrings()
    {
        QFETCH(QString, name);
        QFETCH(QString, provider);
        QFETCH(QString, properties);
        const QString source = suppliers_.filePath(name);
        // .xls rows copy the .xls fixture and every other row the .xlsx fixture, so the .xlsm case
        // is read with .xlsx content.
        QVERIFY(QFile::copy(FixturePath(name.endsWith(QLatin1String("xls")) ? QStringLiteral("prices.xls")
                                                                             : QStringLiteral("prices.xlsx")),
                            source));
        const TFileData data(source, QVariant());
        const QString connection = data.GetConnectionString(false);
        // Workbook copies land in a directory named after the current second, so a time taken
        // right after the call rebuilds the copy's path.
        const QString copy = data.WorkingDirectory(QDateTime::currentDateTime()) + QLatin1Char('/') + name;
        QCOMPARE(connection, QStringLiteral("Provider=") + provider + QStringLiteral(";Data Source=") + copy +
                                 QStringLiteral(";Extended Properties=") + properties +
                                 QStringLiteral(";Persist Security Info=False;"));
        // Opening the built string and counting the rows of the "Прайс$" sheet proves that the
        // copy it names can actually be read.
        QCOMPARE(TSourceReader::Open(connection)->RowCount(QStringLiteral("Прайс$")), qint64(9));
        QFile::remove(source);
    }

    void connectionStringParts()
    {
        // The data source holds semicolons and even the word "Extended", so the parser must not
        // split at every semicolon; the properties value is unquoted on return.
        const TConnectionStringParts parts = ParseConnectionString(
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/a;b/Extended;x.xls;Extended "
                           "Properties=\"Excel 8.0;HDR=No;\";Persist Security Info=False;"));
        QCOMPARE(parts.provider, QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        QCOMPARE(parts.dataSource, QStringLiteral("/tmp/a;b/Extended;x.xls"));
        QCOMPARE(parts.extendedProperties, QStringLiteral("Excel 8.0;HDR=No;"));
        // A string without a provider part is rejected with TSourceError.
        QVERIFY_THROWS_EXCEPTION(TSourceError, ParseConnectionString(QStringLiteral("Data Source=/x")));
    }

    // Text and dBASE files keep their directory for the run; other kinds get one per second.
    void workingDirectories()
    {
        const QDateTime t(QDate(2024, 3, 15), QTime(13, 45, 30));
        const TFileData text(QStringLiteral("/p/a.csv"), QVariant());
        QCOMPARE(text.WorkingDirectory(t), text.WorkingDirectory(t.addSecs(5)));
        QCOMPARE(text.WorkingDirectory(t), App().TmpDir + Crc32Hex(QStringLiteral("/p/a.csv")));
        const TFileData excel(QStringLiteral("/p/a.xlsx"), QVariant());
        QCOMPARE(excel.WorkingDirectory(t), excel.WorkingDirectory(t));
        QVERIFY(excel.WorkingDirectory(t) != excel.WorkingDirectory(t.addSecs(1)));
        // A workbook's directory is the Crc32Hex of the timestamp written as fourteen digits:
        // year, month, day, hour, minute and second.
        QCOMPARE(excel.WorkingDirectory(t), App().TmpDir + Crc32Hex(QStringLiteral("20240315134530")));
    }

    // Our readers take any name the file system does: dots before the extension and long
    // names read like any other.
    void anyFileNameReads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("prices.csv");
        QTest::newRow("dots before the extension") << QStringLiteral("prais.12.2026.csv");
        QTest::newRow("extension twice") << QStringLiteral("prices.csv.csv");
        // 66 letters plus ".txt" make the 70-character name.
        QTest::newRow("70 characters") << QString(66, QLatin1Char('p')) + QStringLiteral(".txt");
    }
    void anyFileNameReads()
    {
        QFETCH(QString, name);
        TProgramHome home;
        TRecordingPrompts prompts;
        TRecordingChooser chooser;
        const QString path = Supplier(name, QByteArray("code;price\r\nA1;10\r\n"));
        const QString connection = TFileData(path, QVariant()).GetConnectionString(false);
        QVERIFY(!connection.isEmpty());
        // Preparing a plainly named file must not show any message box.
        QVERIFY(prompts.boxes.isEmpty());
        auto reader = TSourceReader::Open(connection);
        // A text file is queried as a table named after the file itself.
        auto cursor = reader->Query(QStringLiteral("SELECT * FROM [") + name + QStringLiteral("]"));
        // The header row gives the column names, so only the single data row comes back.
        QCOMPARE(ReadAll(*cursor), (QList<QStringList>{{QStringLiteral("A1"), QStringLiteral("10")}}));
        // Reading writes a schema.ini beside the supplier's file; removing it keeps the next row
        // from reusing the remembered format.
        QFile::remove(suppliers_.filePath(QStringLiteral("schema.ini")));
    }

    // A file in Unicode is read as such whatever code page its remembered format names;
    // the format's code page still reads a file that is not.
    void codePageOfTheCopy_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QString text = QStringLiteral("Код;Цена\r\nЖ-1;12,50\r\n");
        QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + text.toUtf8();
        QTest::newRow("UTF-8 without a mark") << text.toUtf8();
        // IBM866 is the DOS code page that the schema.ini entry's OEM character set is expected to
        // match.
        QStringEncoder dos("IBM866");
        QTest::newRow("DOS code page, as the format says") << QByteArray(dos.encode(text));
    }
    void codePageOfTheCopy()
    {
        QFETCH(QByteArray, content);
        TProgramHome home;
        TRecordingChooser chooser;
        // The remembered format declares an OEM character set, yet both UTF-8 rows must still
        // decode as Unicode.
        WriteFile(suppliers_.filePath(QStringLiteral("schema.ini")),
                  "[dos.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\nCharacterSet=OEM\r\n");
        const QString path = Supplier(QStringLiteral("dos.csv"), content);
        auto reader = TSourceReader::Open(TFileData(path, QVariant()).GetConnectionString(false));
        auto cursor = reader->Query(QStringLiteral("SELECT * FROM [dos.csv]"));
        QCOMPARE(cursor->ColumnNames(), (QStringList{QStringLiteral("Код"), QStringLiteral("Цена")}));
        QCOMPARE(ReadAll(*cursor), (QList<QStringList>{{QStringLiteral("Ж-1"), QStringLiteral("12,50")}}));
        // With a remembered format in place, the chooser is never asked.
        QCOMPARE(chooser.calls, 0);
        QFile::remove(suppliers_.filePath(QStringLiteral("schema.ini")));
    }

    // A UTF-16 supplier file: converted, its format detected and remembered, then read.
    void textFileEndToEnd()
    {
        TProgramHome home;
        TRecordingChooser chooser;
        QByteArray utf16("\xFF\xFE");
        const QString text = QStringLiteral("Код;Наименование;Цена\r\nЖ-1;Фильтр \"Ромашка\";12,50\r\n");
        // Builds little-endian UTF-16 by hand: the low byte of each character, then its high byte,
        // after the leading byte-order mark.
        for (const QChar c : text)
            utf16.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
        const QString path = Supplier(QStringLiteral("прайс.csv"), utf16);
        const TFileData data(path, QVariant());
        const QString connection = data.GetConnectionString(false);
        // For text files the data source is the working directory itself, not the copied file.
        QCOMPARE(ParseConnectionString(connection).dataSource, data.WorkingDirectory(QDateTime()));
        QVERIFY(connection.contains(QStringLiteral(";Extended Properties='text;HDR=YES;FMT=Delimited';")));
        QCOMPARE(chooser.lastProposed, 2);
        auto reader = TSourceReader::Open(connection);
        auto cursor = reader->Query(QStringLiteral("SELECT * FROM [прайс.csv]"));
        QCOMPARE(cursor->ColumnNames(),
                 (QStringList{QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Цена")}));
        QCOMPARE(ReadAll(*cursor), (QList<QStringList>{{QStringLiteral("Ж-1"), QStringLiteral("Фильтр \"Ромашка\""),
                                                         QStringLiteral("12,50")}}));
        // The supplier's own file is never changed.
        QCOMPARE(ReadFile(path), utf16);
        // Detecting the format leaves a schema.ini in the supplier's directory; the test deletes
        // it afterwards.
        QVERIFY(QFile::exists(suppliers_.filePath(QStringLiteral("schema.ini"))));
        QFile::remove(suppliers_.filePath(QStringLiteral("schema.ini")));
    }

    // Companions of a dBASE table are copied whatever the case of their extension; missing
    // ones are skipped. The file's identity counts them.
    void dbfCompanions()
    {
        // Each companion's content has a different length, so the summed size shows which
        // companions were counted.
        const QString table = Supplier(QStringLiteral("PRICE.DBF"), "dbf");
        Supplier(QStringLiteral("PRICE.DBT"), "memo");
        Supplier(QStringLiteral("PRICE.fpt"), "fox memo");
        // OTHER.mdx does not share the table's base name, so it is neither copied nor counted.
        Supplier(QStringLiteral("OTHER.mdx"), "not ours");
        const TFileData data(table, QVariant());
        const QString directory = data.WorkingDirectory(QDateTime());
        QCOMPARE(data.GetConnectionString(false),
                 QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + directory +
                     QStringLiteral(";Extended Properties=dBASE III;Persist Security Info=False;"));
        // The .DBT companion is copied under a lowercase extension, while the table keeps its own
        // name.
        QCOMPARE(QDir(directory).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("PRICE.DBF"), QStringLiteral("PRICE.dbt"), QStringLiteral("PRICE.fpt")}));
        QCOMPARE(ReadFile(directory + QStringLiteral("/PRICE.dbt")), QByteArray("memo"));
        // A resume compares the file as it is now with the copy: both count the companions.
        const TFileIdentity copied = data.CopiedFile();
        // Identity size sums the table and its companions present: "dbf" is 3 bytes, "memo" 4 and
        // "fox memo" 8, giving 15.
        QCOMPARE(copied.size, 3 + 4 + 8);
        // The current file's identity matches the copy's in size and time but has an empty third
        // field.
        QVERIFY(data.CurrentFile() == (TFileIdentity{copied.size, copied.modifiedMs, QString()}));
        Supplier(QStringLiteral("PRICE.DBT"), "memo, longer");
        // Rewriting the memo with "memo, longer" (12 bytes) raises the current size to 3 + 12 + 8
        // = 23.
        QCOMPARE(data.CurrentFile().size, 3 + 12 + 8);
        // Removes every supplier file so the later DBF rows start from an empty directory.
        for (const QString& name : QDir(suppliers_.path()).entryList(QDir::Files))
            QFile::remove(suppliers_.filePath(name));
    }

    // Working copies lie in a temporary directory every user can list: their directory
    // and the copies (converted or not, companions too) are the user's alone, whatever
    // the supplier's file allows.
    void workingCopiesArePrivate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("copies");
        // The text row must be converted from UTF-16, so the permissions of a freshly written copy
        // are checked as well.
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : QStringLiteral("Код;Цена\r\nЖ-1;12,50\r\n"))
            utf16.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
        QTest::newRow("text, converted") << QStringLiteral("прайс.csv") << utf16 << QStringList{QStringLiteral("прайс.csv")};
        QTest::newRow("dBASE with a companion") << QStringLiteral("PRICE.DBF") << QByteArray("dbf")
                                                << QStringList{QStringLiteral("PRICE.DBF"), QStringLiteral("PRICE.dbt")};
        // The workbook row holds only a few header bytes, so reading it may fail after the copy is
        // made.
        QTest::newRow("workbook") << QStringLiteral("prices.xlsx") << QByteArray("PK\x03\x04")
                                  << QStringList{QStringLiteral("prices.xlsx")};
    }
    void workingCopiesArePrivate()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, copies);
        TProgramHome home;
        TRecordingChooser chooser;
        const QString path = Supplier(name, content);
        if (name.endsWith(QLatin1String(".DBF")))
            Supplier(QStringLiteral("PRICE.DBT"), "memo");
        // Makes every supplier file readable by group and others, so that copies which merely kept
        // the source's permissions would fail the checks below.
        for (const QString& file : QDir(suppliers_.path()).entryList(QDir::Files))
            QFile::setPermissions(suppliers_.filePath(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                                 QFile::ReadOther);
        const TFileData data(path, QVariant());
        // A workbook's directory is named after the second of the copy.
        const QDateTime before = QDateTime::currentDateTime();
        try {
            data.GetConnectionString(false);
        } catch (const TError&) {
            // Refused after it was copied: the copy is what counts here.
        }
        QString directory = data.WorkingDirectory(before);
        // If the copy fell into the next second, the directory named after the current time is
        // used instead.
        if (!QFileInfo::exists(directory))
            directory = data.WorkingDirectory(QDateTime::currentDateTime());
        auto mode = [](const QString& file) {
            struct stat st {};
            // A failed stat yields 07777, which matches neither expected mode, so a missing
            // directory or copy fails the comparison.
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
        };
        // The working directory must be owner-only (0700) and each copy owner read/write only
        // (0600).
        QCOMPARE(mode(directory), mode_t(0700));
        for (const QString& copy : copies)
            QCOMPARE(mode(directory + QLatin1Char('/') + copy), mode_t(0600));
        for (const QString& file : QDir(suppliers_.path()).entryList(QDir::Files))
            QFile::remove(suppliers_.filePath(file));
        // The working directory is removed by hand because the per-second workbook directories
        // would otherwise pile up across rows.
        QDir(directory).removeRecursively();
    }

    // A file refused while its working copy is prepared, or when it is read, is named as
    // the operator chose it, never by its copy in the temporary directory.
    void messagesNameTheOperatorsFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");  // the start of the message, %1 the operator's file
        // The length is given explicitly because the content holds NUL bytes; this is a UTF-32
        // byte-order mark followed by one character.
        QTest::newRow("UTF-32 text") << QStringLiteral("прайс.csv") << QByteArray("\xFF\xFE\x00\x00" "a\0\0\0", 8)
                                     << QStringLiteral("Файл \"%1\" записан в кодировке UTF-32");
        QTest::newRow("damaged Access file")
            << QStringLiteral("база.mdb") << QByteArray(4096, 'x')
            << QStringLiteral("Ошибка при проверке имён колонок в mdb файле: Файл \"%1\" не является базой данных Access");
        // The damaged workbook fails only when read, and its message merely has to contain the
        // operator's path; "%1" marks that looser check.
        QTest::newRow("damaged workbook, read later") << QStringLiteral("книга.xlsx") << QByteArray("PK\x03\x04 broken")
                                                      << QStringLiteral("%1");
    }
    void messagesNameTheOperatorsFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        TProgramHome home;
        TRecordingChooser chooser;
        const QString path = Supplier(name, content);
        const TFileData data(path, QVariant());
        QString message;
        try {
            TSourceReader::Open(data.GetConnectionString(false));
        } catch (const TError& e) {
            // OperatorsFile rewrites the error message so that it names the supplier's path rather
            // than the working copy.
            message = data.OperatorsFile(e.Message());
        }
        // Either the message starts with the expected text, with the path substituted, or, for the
        // looser case, it contains the path somewhere.
        QVERIFY2(message.startsWith(expected.arg(path)) || (expected == QLatin1String("%1") && message.contains(path)),
                 qPrintable(message));
        // No part of the temporary directory's path may leak into the message.
        QVERIFY2(!message.contains(tmp_.path()), qPrintable(message));
    }

    // .ods and anything unknown is taken for an Access database, whose column check decides.
    void unknownExtensionIsADatabase()
    {
        const QString path = Supplier(QStringLiteral("book.ods"), "PK\x03\x04");
        // The .ods content is not a database, so the column check throws TError.
        QVERIFY_THROWS_EXCEPTION(TError, TFileData(path, QVariant()).GetConnectionString(false));
    }

    void sourceMissing()
    {
        const QString path = suppliers_.filePath(QStringLiteral("gone.xlsx"));
        try {
            TFileData(path, QVariant()).GetConnectionString(false);
            QFAIL("no error");
        } catch (const TSourceError& e) {
            // The copy error names the missing supplier file and ends with the not-found reason.
            QVERIFY2(e.Message().startsWith(QStringLiteral("Не удаётся скопировать файл \"") + path),
                     qPrintable(e.Message()));
            QVERIFY(e.Message().endsWith(QStringLiteral(": файл не найден.")));
        }
    }

    // An instance directory that vanished while the program ran is made again; one that
    // cannot be made is reported.
    void workingDirectoryCannotBeMade()
    {
        // The {instance} part lies under a directory that does not exist yet; the call must still
        // create the whole chain.
        App().TmpDir = tmp_.filePath(QStringLiteral("gone/{instance}/"));
        QVERIFY(!TFileData(Supplier(QStringLiteral("a.xlsx")), QVariant()).GetConnectionString(false).isEmpty());
        QVERIFY(QFileInfo(App().TmpDir).isDir());
        // Deleting the created tree and resetting tmpDirMark sets up the second half, where the
        // directory cannot be made at all.
        QDir(tmp_.filePath(QStringLiteral("gone"))).removeRecursively();
        App().tmpDirMark.reset();

        // A plain file named "none" blocks creating "none/deeper/", so making the working
        // directory must fail.
        QFile file(tmp_.filePath(QStringLiteral("none")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        App().TmpDir = tmp_.filePath(QStringLiteral("none/deeper/"));
        const TFileData data(Supplier(QStringLiteral("a.csv")), QVariant());
        try {
            data.GetConnectionString(false);
            QFAIL("no error");
        } catch (const TSourceError& e) {
            // The reported path is the text file's working directory, which does not depend on the
            // time.
            QCOMPARE(e.Message(), QStringLiteral("Не удаётся создать временную директорию \"") +
                                      data.WorkingDirectory(QDateTime()) + QStringLiteral("\"."));
        }
    }

    void sheetDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        // Surrounding quotes are dropped and each dollar sign becomes a space, so "'A$B$'" shows
        // as "A B ".
        QTest::newRow("quoted") << QStringLiteral("'Sheet 1$'") << QStringLiteral("Sheet 1 ");
        QTest::newRow("plain") << QStringLiteral("Прайс$") << QStringLiteral("Прайс ");
        QTest::newRow("dollar inside") << QStringLiteral("'A$B$'") << QStringLiteral("A B ");
        // A name with no quotes or dollar signs, such as a named range, is shown unchanged.
        QTest::newRow("named range") << QStringLiteral("Range") << QStringLiteral("Range");
    }
    void sheetDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, display);
        QCOMPARE(TFileData::GetSheetDisplayName(name), display);
    }

    void tableNamesOfAWorkbook()
    {
        const QString path = suppliers_.filePath(QStringLiteral("prices.xlsx"));
        QVERIFY(QFile::copy(FixturePath(QStringLiteral("prices.xlsx")), path));
        // The argument is the provider name of the current table; its index in the list comes back
        // as selected.
        const auto names = TFileData(path, QVariant()).FillTableNames(QStringLiteral("'Sheet 1$'"));
        // The copy is removed at once because the returned list is kept in memory and the checks
        // below do not touch the file.
        QFile::remove(path);
        QVERIFY(names);
        QCOMPARE(names->items.size(), 3);
        QCOMPARE(names->items[1].displayName, QStringLiteral("Sheet 1 "));
        QCOMPARE(names->items[1].providerName, QStringLiteral("'Sheet 1$'"));
        QCOMPARE(names->items[0].displayName, QStringLiteral("Прайс "));
        QCOMPARE(names->selected, 1);
        // A current name that matches no sheet leaves selected at -1.
        QCOMPARE(TFileData(FixturePath(QStringLiteral("prices.xlsx")), QVariant()).FillTableNames(QStringLiteral("x"))->selected,
                 -1);
    }

    void tableNameOfAFileTable_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("selected");
        QTest::newRow("current") << QStringLiteral("a.csv") << 0;
        QTest::newRow("other") << QStringLiteral("b.csv") << -1;
    }
    void tableNameOfAFileTable()
    {
        QFETCH(QString, current);
        QFETCH(int, selected);
        // A text file offers a single table, named after the file, whose display and provider
        // names are equal.
        const auto names = TFileData(QStringLiteral("/p/a.csv"), QVariant()).FillTableNames(current);
        QVERIFY(names);
        QCOMPARE(names->items.size(), 1);
        QCOMPARE(names->items[0].displayName, QStringLiteral("a.csv"));
        QCOMPARE(names->items[0].providerName, QStringLiteral("a.csv"));
        QCOMPARE(names->selected, selected);
    }

    void tableNamesOfABrokenWorkbook()
    {
        TRecordingPrompts prompts;
        const QString path = Supplier(QStringLiteral("broken.xlsx"), "not a workbook");
        // An unreadable workbook yields no list and shows exactly one warning box asking for the
        // path to be checked and the table chosen again.
        QVERIFY(!TFileData(path, QVariant()).FillTableNames(QString()));
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Ошибка при открытии файла"));
        QVERIFY(prompts.boxes[0].text.startsWith(QStringLiteral(
            "Не могу открыть файл исходного прайс-листа!\nПроверьте путь к файлу и заново выберите таблицу.\n\nФайл \"")));
        // Only the icon bits of the flags are compared, so other flag bits do not affect the
        // check.
        QCOMPARE(prompts.boxes[0].flags & mb::IconMask, mb::IconWarning);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("image");
        // Image 1 is for workbooks, 2 for text files and 0 for anything else, including .mdb.
        QTest::newRow("linux") << "/srv/PRICES/ABC.XLSX" << "/srv/PRICES" << "ABC.XLSX" << 1;
        QTest::newRow("windows") << "C:\\PRICES\\ABC.XLSX" << "C:\\PRICES" << "ABC.XLSX" << 1;
        // At a drive root the directory keeps its backslash, "C:\", just as the root "/" is kept
        // below.
        QTest::newRow("drive root") << "C:\\a.csv" << "C:\\" << "a.csv" << 2;
        // The trailing blank stays in the name, yet the file still gets the text image.
        QTest::newRow("root") << "/price.txt " << "/" << "price.txt " << 2;
        // A bare file name has an empty directory part.
        QTest::newRow("no directory") << "base.mdb" << "" << "base.mdb" << 0;
        QTest::newRow("macro workbook") << "/x/y.xlsm" << "/x" << "y.xlsm" << 1;
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(int, image);
        const TPathParts parts = SplitFilePath(path);
        QCOMPARE(parts.dir, dir);
        QCOMPARE(parts.name, name);
        QCOMPARE(DataFileImage(path, false), image);
        // Only a file of no known kind shows the web icon.
        QCOMPARE(DataFileImage(path, true), image == 0 ? 3 : image);
    }
};

// Runs the tests under a core application without a GUI.
QTEST_GUILESS_MAIN(TestFileData)
#include "tst_filedata.moc"
