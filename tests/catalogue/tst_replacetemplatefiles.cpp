// The shipped numbering templates, read as the driver reads them: nothing in them may end
// the run's transaction, and the two repeated steps are one statement each.
#include "catalogue/replacerecalcthread.h"
#include "db/dbconnection.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;

namespace {

QStringList Lines(const QString& name)
{
    QFile file(QDir(QStringLiteral(VELMAR_REPLACE_TEMPLATES_DIR)).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

// The text without its comments and string literals, where keywords are looked for.
QString CodeOnly(QString sql)
{
    static const QRegularExpression noise(QStringLiteral(R"(/\*.*?\*/|(?:--|#)[^\n]*|'(?:[^'\\]|\\.|'')*')"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return sql.replace(noise, u" "_s);
}

}  // namespace

class TestReplaceTemplateFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statementsKeepTheTransaction_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"0.sql", "1.sql", "2.sql", "3.sql", "4.sql", "5.sql", "6.sql", "drop_invalid.sql"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void statementsKeepTheTransaction()
    {
        QFETCH(QString, name);
        const QStringList lines = Lines(name);
        QVERIFY2(!lines.isEmpty(), qPrintable(name));
        // 4.sql and 5.sql go to the server whole, the others chunk by chunk.
        const bool whole = name == u"4.sql"_s || name == u"5.sql"_s;
        const QStringList chunks = whole ? QStringList{lines.join(u'\n')} : TReplaceRecalcThread::SplitTemplate(lines);
        static const QRegularExpression forbidden(
            QStringLiteral(R"(\b(?:COMMIT|ROLLBACK|SAVEPOINT|AUTOCOMMIT|ALTER|TRUNCATE|RENAME|LOCK|INDEX\s+\w+\s+ON)\b|)"
                           R"(\b(?:CREATE|DROP)\s+(?!TEMPORARY\b)\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression createTemporary(QStringLiteral(R"(\bCREATE\s+TEMPORARY\s+TABLE\b)"),
                                                        QRegularExpression::CaseInsensitiveOption);
        int statements = 0;
        for (const QString& chunk : chunks) {
            if (TReplaceRecalcThread::IsEmptyStatement(chunk))
                continue;
            ++statements;
            QVERIFY2(!TDbConnection::CommitsImplicitly(chunk), qPrintable(name + u": "_s + chunk));
            const QString code = CodeOnly(chunk);
            const QRegularExpressionMatch bad = forbidden.match(code);
            QVERIFY2(!bad.hasMatch(), qPrintable(name + u": "_s + bad.captured() + u" in "_s + chunk));
            // One statement per chunk: a second one would be refused by the server.
            QVERIFY2(code.trimmed().count(u';') <= 1 && !code.trimmed().chopped(1).contains(u';'),
                     qPrintable(name + u": "_s + chunk));
            // A work table is temporary and brings its keys with it.
            if (createTemporary.match(code).hasMatch())
                QVERIFY2(code.contains(u"PRIMARY KEY"_s, Qt::CaseInsensitive), qPrintable(name + u": "_s + chunk));
        }
        if (whole)
            QCOMPARE(statements, 1);
        else
            QVERIFY(statements >= 1);
        // Only the template that is told the producer may be limited to it.
        if (name == u"6.sql"_s || whole)
            QVERIFY(!lines.join(u'\n').contains(u"$PRODUCER_ID$"_s));
    }
};

QTEST_GUILESS_MAIN(TestReplaceTemplateFiles)
#include "tst_replacetemplatefiles.moc"
