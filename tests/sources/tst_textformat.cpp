/*
 * Tests choosing the delimiter format of a supplier's text file. `TTextFormats` loads the
 * program's named formats from the schema.ini in the program home, guesses which one fits a file
 * from the delimiters in its first 2048 bytes, and finds or writes a file's section in a
 * schema.ini. `ResolveTextFormat` combines these and decides whether the operator is asked.
 * `TSupplier` lays out a supplier's file with its copy in a work subdirectory, so a test can
 * compare the format remembered beside the supplier's file with the one in the working copy's
 * schema.ini. `TRecordingChooser` counts the times the operator is asked and keeps what was
 * offered.
 */
#include "sourcetestsupport.h"
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "sources/schemaini.h"
#include "sources/sourcereader.h"
#include "sources/textformat.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace velmar::test;

namespace {

// Name of the third shipped format, index 2, which the detection rows expect for semicolon files.
const QString kSemicolonFormat = QStringLiteral("Текст с разделителем точка с запятой");

// Builds runs of a delimiter of exact length, so a row can state how many of each the detector
// sees.
QByteArray Repeat(char c, int n)
{
    return QByteArray(n, c);
}

// A supplier directory with one text file and a working directory for its copy.
struct TSupplier {
    // Owns the supplier's directory; the file, the work subdirectory and the copy all live under
    // it and go when the object does.
    QTemporaryDir dir;
    QString file;
    QString work;
    QString copy;

    // Writes the file, makes the work subdirectory and copies the file into it; the results of
    // `mkdir` and `copy` are not checked.
    explicit TSupplier(const QByteArray& content, const QString& name = QStringLiteral("прайс.csv"))
    {
        file = dir.filePath(name);
        WriteFile(file, content);
        work = dir.filePath(QStringLiteral("work"));
        QDir().mkdir(work);
        copy = work + QLatin1Char('/') + name;
        QFile::copy(file, copy);
    }
    // The schema.ini beside the supplier's file, where a chosen format is remembered between runs.
    QString SourceIni() const { return dir.filePath(QStringLiteral("schema.ini")); }
    // The schema.ini of the working directory, the one the reader of the copy sees.
    QString WorkingIni() const { return work + QStringLiteral("/schema.ini"); }
    // Reads the `Format` key of the section named by the file's name without its directory.
    QString Format(const QString& ini) const
    {
        TSchemaIni s;
        s.Load(ini);
        return s.Value(QFileInfo(file).fileName(), QStringLiteral("Format"));
    }
};

}  // namespace

class TestTextFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt calls this before each test function; clearing `automation` keeps one test's unattended
    // setting from reaching the next.
    void init() { App().automation.reset(); }

    // A default program home ships three formats, the third being the semicolon one.
    void shippedFormats()
    {
        TProgramHome home;
        const TTextFormats formats;
        QCOMPARE(formats.Names().size(), 3);
        QCOMPARE(formats.Names()[2], kSemicolonFormat);
        // Every shipped format names one of the three delimiters, each a different one.
        QSet<char> delimiters;
        TSchemaIni ini;
        QVERIFY(ini.Load(TTextFormats::ProgramSchemaIniPath()));
        for (const QString& name : formats.Names())
            delimiters.insert(TTextFormats::Delimiter(ini.Value(name, QStringLiteral("Format"))));
        QCOMPARE(delimiters, (QSet<char>{'\t', ',', ';'}));
    }

    // Both a schema.ini with no sections and no schema.ini at all make the constructor throw.
    void missingProgramFormats()
    {
        TProgramHome home("; nothing here\r\n");
        QVERIFY_THROWS_EXCEPTION(TSourceError, TTextFormats());
        QFile::remove(home.Path() + QStringLiteral("/schema.ini"));
        QVERIFY_THROWS_EXCEPTION(TSourceError, TTextFormats());
    }

    // `format` is an index into the program's list: in the default list 0 is tab, 1 comma and 2
    // semicolon, as the rows show.
    void detectFormat_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("format");
        QTest::newRow("40 semicolons, 3 commas") << Repeat(';', 40) + "a,b,c,d" << 2;
        QTest::newRow("no delimiter: the first") << QByteArray("just words\n") << 0;
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("tabs") << QByteArray("a\tb\tc\n1;2\n") << 0;
        QTest::newRow("commas") << QByteArray("a,b,c\n1;2\n") << 1;
        // One comma and one semicolon tie, and the comma format wins because it comes first in the
        // list.
        QTest::newRow("a tie keeps the earlier") << QByteArray("a,b;c") << 1;
        // 2040 x's plus 5 semicolons fill 2045 bytes, leaving room for only 3 of the 100 commas,
        // so 5 semicolons beat 3 commas.
        QTest::newRow("only the first 2048 bytes") << Repeat('x', 2040) + ";;;;;" + Repeat(',', 100) << 2;
        // More commas than semicolons, but only ';' cuts every line alike.
        QTest::newRow("';' with decimal commas")
            << ToCp1251(u"Код;Наименование;Цена\r\n001;Труба 20x2;12,50\r\n002;Уголок 50,5x4, ст3;1 234,00\r\n"
                        u"003;Лист 1,5 мм, г/к, 1250x2500;3,20\r\n")
            << 2;
        // Semicolons inside quoted fields do not count, even though there are more of them than
        // commas.
        QTest::newRow("',' with quoted ';'")
            << ToCp1251(u"code,name,price\n1,\"Болт; М8; DIN 933\",12.5\n2,\"Гайка; М8; оцинк.; DIN 934\",3\n"
                        u"3,\"Шайба;;;;\",1\n")
            << 1;
        QTest::newRow("TAB with commas in the values")
            << ToCp1251(u"Код\tНаименование\tЦена\n1\tБолт М8, оцинк., DIN 933\t12,50\n"
                        u"2\tГайка М8, латунь\t3,20\n")
            << 0;
        // A quote in the middle of a field does not open a quoted field, so the semicolons after
        // it still count.
        QTest::newRow("a quote inside a field is an inch mark")
            << ToCp1251(u"a;b;c\n1;Труба 1/2\";5,5\n2;Муфта 3/4\";6,5\n3;Кран;7,25\n") << 2;
        // The first quoted field spans a line break; the semicolons in both quoted fields are
        // ignored.
        QTest::newRow("quoted line break")
            << QByteArray("a,b,c\n1,\"x\ny;z;w;v\",2\n3,\"p;q;r;s;t\",4\n") << 1;
        // One stray comma in a single-column file is not enough; the first format is chosen, as
        // for a file with no delimiter.
        QTest::newRow("one column with a stray comma")
            << ToCp1251(u"Наименование\nБолт М8, оцинк.\nГайка М8\nШайба 8\n") << 0;
        // Commas appear in four of the five lines and a semicolon in one, so the comma format
        // wins.
        QTest::newRow("ragged rows: the most frequent")
            << QByteArray("a,b,c,d,e\n1,2\n3,4,5\n6;7\n8,9,10,11\n") << 1;
        // The first line, 15 bytes, holds two semicolons. The second line, 100 x's and then
        // commas, is cut at byte 2048 and ignored, so its 1933 visible commas do not count.
        QTest::newRow("a line cut at 2048 bytes is left out")
            << Repeat('a', 10) + ";b;c\n" + Repeat('x', 100) + Repeat(',', 2000) << 2;
    }
    void detectFormat()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, format);
        TProgramHome home;
        TSupplier supplier(content);
        QCOMPARE(TTextFormats().DetectFormat(supplier.copy), format);
    }

    // A and C share the semicolon; the file has three semicolons and one tab, and the first format
    // with the winning delimiter, index 0, is returned.
    void sameDelimiterTwice()
    {
        TProgramHome home("[A]\r\nFormat=Delimited(;)\r\n[B]\r\nFormat=TabDelimited\r\n[C]\r\nFormat=Delimited(;)\r\n");
        TSupplier supplier("a;b;c;d\tx\n");
        QCOMPARE(TTextFormats().DetectFormat(supplier.copy), 0);
    }

    // A format of the program's own list with another delimiter is detected as well.
    void pipeDelimited_data()
    {
        // The program list here is tab, comma and pipe, so index 2 is the `|` format.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("format");
        QTest::newRow("'|' with decimal commas")
            << ToCp1251(u"Код|Наименование|Цена\n1|Болт М8, оцинк.|12,50\n2|Гайка|3,20\n") << 2;
        // A comma appears on every line and a pipe on one, so the comma format wins.
        QTest::newRow("',' beside it") << QByteArray("a,b|c\n1,2\n3,4\n") << 1;
    }
    void pipeDelimited()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, format);
        TProgramHome home("[Tab]\r\nFormat=TabDelimited\r\n[Csv]\r\nFormat=CsvDelimited\r\n"
                          "[Pipe]\r\nFormat=Delimited(|)\r\n");
        TSupplier supplier(content);
        QCOMPARE(TTextFormats().DetectFormat(supplier.copy), format);
    }

    // A format whose delimiter cannot be recognised makes detection throw, naming the format value
    // in quotes.
    void unknownDelimiter()
    {
        TProgramHome home("[A]\r\nFormat=Delimited(;)\r\n[B]\r\nFormat=FixedLength\r\n");
        TSupplier supplier("a;b\n");
        try {
            TTextFormats().DetectFormat(supplier.copy);
            QFAIL("no error");
        } catch (const TSourceError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Неизвестный разделитель \"FixedLength\""));
        }
    }

    // The index is found from the file's section in the supplier's schema.ini and matched against
    // the program's list. It is -1 when the section, the file or the format is missing, or the
    // format is not in the list.
    void findFormatIndex_data()
    {
        QTest::addColumn<QByteArray>("sourceIni");
        QTest::addColumn<int>("index");
        QTest::newRow("known") << ToCp1251(u"[прайс.csv]\r\nFormat=Delimited(;)\r\n") << 2;
        // Section names match whatever their letter case.
        QTest::newRow("section name in another case") << ToCp1251(u"[ПРАЙС.CSV]\r\nFormat=TabDelimited\r\n") << 0;
        QTest::newRow("other file only") << QByteArray("[other.csv]\r\nFormat=Delimited(;)\r\n") << -1;
        QTest::newRow("unknown format") << ToCp1251(u"[прайс.csv]\r\nFormat=Delimited(|)\r\n") << -1;
        QTest::newRow("empty format") << ToCp1251(u"[прайс.csv]\r\nFormat=\r\n") << -1;
        QTest::newRow("no file") << QByteArray() << -1;
    }
    void findFormatIndex()
    {
        QFETCH(QByteArray, sourceIni);
        QFETCH(int, index);
        TProgramHome home;
        TSupplier supplier("a;b\n");
        // An empty value means no schema.ini is written at all.
        if (!sourceIni.isEmpty())
            WriteFile(supplier.SourceIni(), sourceIni);
        QCOMPARE(TTextFormats().FindFormatIndex(supplier.SourceIni(), QStringLiteral("прайс.csv")), index);
    }

    // A directory standing where schema.ini should be cannot be read; lookup then returns -1 and
    // writes the error to the log instead of throwing.
    void unreadableSourceIniIsLogged()
    {
        TProgramHome home;
        TSupplier supplier("a;b\n");
        const QString log = home.Path() + QStringLiteral("/velmar.log");
        SetLogFileName(log);
        QVERIFY(QDir().mkdir(supplier.SourceIni()));  // a directory cannot be read as a file
        QCOMPARE(TTextFormats().FindFormatIndex(supplier.SourceIni(), QStringLiteral("прайс.csv")), -1);
        SetLogFileName(QString());
        QVERIFY(FromCp1251(ReadFile(log)).contains(
            QStringLiteral("Ошибка при получении формата текстового файла из schema.ini: ")));
    }

    // The file's section takes the format's delimiter and the keys it lacks; what an admin
    // set there, and everything else of the file, stays.
    void writeFormatSection()
    {
        // The file's section is moved after the others and its `Format` is replaced by that of
        // index 2. Keys already there, such as `Col1`, stay; the missing `ColNameHeader`,
        // `MaxScanRows` and `CharacterSet` are appended; the comment line and other sections are
        // untouched.
        TProgramHome home;
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("schema.ini"));
        WriteFile(ini, ToCp1251(u"; supplier notes\r\n[прайс.csv]\r\nFormat=TabDelimited\r\nCol1=x\r\n"
                                u"[other.csv]\r\nFormat=CSVDelimited\r\n"));
        TTextFormats().WriteFormatSection(ini, QStringLiteral("прайс.csv"), 2);
        QCOMPARE(ReadFile(ini), ToCp1251(u"; supplier notes\r\n[other.csv]\r\nFormat=CSVDelimited\r\n"
                                         u"[прайс.csv]\r\nFormat=Delimited(;)\r\nCol1=x\r\nColNameHeader=True\r\n"
                                         u"MaxScanRows=0\r\nCharacterSet=ANSI\r\n"));
        // An admin's "no header" survives another choice of delimiter.
        WriteFile(ini, ToCp1251(u"[прайс.csv]\r\nFormat=TabDelimited\r\nColNameHeader=False\r\n"));
        // `ColNameHeader=False` already present is kept, not replaced by `True`.
        TTextFormats().WriteFormatSection(ini, QStringLiteral("прайс.csv"), 2);
        QCOMPARE(ReadFile(ini), ToCp1251(u"[прайс.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=False\r\n"
                                         u"MaxScanRows=0\r\nCharacterSet=ANSI\r\n"));
    }

    void resolve_data()
    {
        // An empty value means no schema.ini beside the supplier's file. `interactive` is the last
        // argument of `ResolveTextFormat`; `unattended` sets the automation string.
        QTest::addColumn<QByteArray>("sourceIni");   // beside the supplier's file
        QTest::addColumn<bool>("workingIniExists");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<int>("proposed");          // -1: not asked
        QTest::addColumn<int>("selfCloseMs");
        QTest::addColumn<QString>("format");        // of the working schema.ini afterwards
        const QByteArray known = ToCp1251(u"[прайс.csv]\r\nFormat=TabDelimited\r\n");
        // A format known from the supplier's schema.ini is used without asking and copied to the
        // working schema.ini.
        QTest::newRow("known, load: not asked") << known << false << false << false << -1 << 0
                                                << QStringLiteral("TabDelimited");
        // With `interactive` the operator is asked even though the format is known, and the known
        // index 0 is offered.
        QTest::newRow("known, mapping dialog: asked with it") << known << true << true << false << 0 << 0
                                                              << QStringLiteral("TabDelimited");
        // With nothing known, detection offers index 2 for this file's 40 semicolons against 3
        // commas.
        QTest::newRow("unknown, load, first time: asked with the detected")
            << QByteArray() << false << false << false << 2 << 0 << QStringLiteral("Delimited(;)");
        // Under automation the question is still asked, but with a 15000 ms self-close.
        QTest::newRow("unattended: closes itself") << QByteArray() << false << false << true << 2 << 15000
                                                   << QStringLiteral("Delimited(;)");
        // A section already in the working schema.ini is used as it stands: no question, and its
        // `CsvDelimited` remains.
        QTest::newRow("unknown, load, working copy known: not asked")
            << QByteArray() << true << false << false << -1 << 0 << QStringLiteral("CsvDelimited");
    }
    void resolve()
    {
        QFETCH(QByteArray, sourceIni);
        QFETCH(bool, workingIniExists);
        QFETCH(bool, interactive);
        QFETCH(bool, unattended);
        QFETCH(int, proposed);
        QFETCH(int, selfCloseMs);
        QFETCH(QString, format);
        TProgramHome home;
        TSupplier supplier(Repeat(';', 40) + "a,b,c");
        if (!sourceIni.isEmpty())
            WriteFile(supplier.SourceIni(), sourceIni);
        if (workingIniExists)
            WriteFile(supplier.WorkingIni(), ToCp1251(u"[прайс.csv]\r\nFormat=CsvDelimited\r\n"));
        // "YES=1" switches automation on for the unattended rows; an empty string leaves it off.
        App().automation = std::make_unique<Automatize>(unattended ? QStringLiteral("YES=1") : QString());
        TRecordingChooser chooser;
        ResolveTextFormat(supplier.file, supplier.work, supplier.copy, interactive);
        // `proposed` doubles as the expectation of whether the chooser was called at all.
        QCOMPARE(chooser.calls, proposed < 0 ? 0 : 1);
        if (proposed >= 0) {
            QCOMPARE(chooser.lastProposed, proposed);
            QCOMPARE(chooser.lastSelfCloseMs, selfCloseMs);
            QCOMPARE(chooser.lastFormats, TTextFormats().Names());
            // Remembered beside the supplier's file.
            QCOMPARE(supplier.Format(supplier.SourceIni()), format);
        }
        QCOMPARE(supplier.Format(supplier.WorkingIni()), format);
    }

    // The chooser built with 0 answers with the tab format although the file detects as semicolon,
    // so `TabDelimited` beside the file proves the operator's answer was stored. The inner scope
    // ends that chooser before the next one is made.
    void operatorChoiceIsRemembered()
    {
        TProgramHome home;
        TSupplier supplier("a;b\n");
        {
            TRecordingChooser chooser(0);
            ResolveTextFormat(supplier.file, supplier.work, supplier.copy, true);
        }
        QCOMPARE(supplier.Format(supplier.SourceIni()), QStringLiteral("TabDelimited"));
        // A later load in another run takes it without asking.
        QFile::remove(supplier.WorkingIni());
        TRecordingChooser chooser;
        ResolveTextFormat(supplier.file, supplier.work, supplier.copy, false);
        QCOMPARE(chooser.calls, 0);
        QCOMPARE(supplier.Format(supplier.WorkingIni()), QStringLiteral("TabDelimited"));
    }

    // A supplier's schema.ini that cannot be written: the section goes to the working copy.
    void unwritableSourceIni()
    {
        // A directory standing at the supplier's schema.ini makes the write fail. The detected
        // semicolon format must still reach the working schema.ini, and the log must name the
        // section and the path.
        TProgramHome home;
        TSupplier supplier("a;b\n");
        const QString log = home.Path() + QStringLiteral("/velmar.log");
        SetLogFileName(log);
        QVERIFY(QDir().mkdir(supplier.SourceIni()));
        TRecordingChooser chooser;
        ResolveTextFormat(supplier.file, supplier.work, supplier.copy, false);
        SetLogFileName(QString());
        QCOMPARE(supplier.Format(supplier.WorkingIni()), QStringLiteral("Delimited(;)"));
        QVERIFY(FromCp1251(ReadFile(log)).contains(QStringLiteral("Ошибка при записи секции \"прайс.csv\" в файл \"") +
                                                   supplier.SourceIni() + QStringLiteral("\": ")));
    }
};

QTEST_GUILESS_MAIN(TestTextFormat)
#include "tst_textformat.moc"
