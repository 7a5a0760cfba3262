/*
 * Runs scripts/check-layers.sh with bash over a folder tree and checks its exit code and report.
 * One case runs it on the real src tree. The data-driven case builds a temporary tree from a
 * layers.txt table and a few source files, then looks for the given fragments in the output. Each
 * table line names a folder and, after the colon, the folders it may include.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Runs the check over root with its table; the exit code and everything it printed.
std::pair<int, QString> RunCheck(const QString& root)
{
    // Merging the channels keeps the messages and errors in one text, in the order they were
    // printed.
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("bash"), {QStringLiteral(VELMAR_SOURCE_DIR "/scripts/check-layers.sh"), root});
    // A run that has not ended within 60 seconds is reported as code -1, so no expected exit code
    // can match it.
    if (!check.waitForFinished(60000))
        return {-1, QStringLiteral("the check did not end")};
    return {check.exitCode(), QString::fromUtf8(check.readAll())};
}

using TFiles = std::map<QString, QString>;  // path under the root -> contents

}  // namespace

class TstCheckLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTreeKeepsToItsTable()
    {
        const auto [code, output] = RunCheck(QStringLiteral(VELMAR_SOURCE_DIR "/src"));
        QVERIFY2(code == 0, qPrintable(output));
    }

    void brokenLayers_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<TFiles>("files");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("reported");

        // low may include nothing, and high may include low.
        const QString lowHigh = QStringLiteral("low:\nhigh: low\n");
        // A folder may include its own headers. The angle include <QString> names no folder in the
        // table and raises no report.
        QTest::newRow("downwards only") << lowHigh
            << TFiles{{u"high/a.cpp"_s, u"#include \"low/b.h\"\n#include \"high/a.h\"\n"_s}, {u"low/b.h"_s, u"#include <QString>\n"_s}}
            << 0 << QStringList{};
        // The reported line is 3 because the blank line is counted too.
        QTest::newRow("an include upwards") << lowHigh
            << TFiles{{u"low/b.cpp"_s, u"#include \"low/b.h\"\n\n#include \"high/a.h\"\n"_s}, {u"high/a.h"_s, u""_s}}
            << 1 << QStringList{u"low/b.cpp:3: includes \"high/a.h\": low may not include high"_s};
        // The cycle is reported as a pair, on top of the per-line report.
        QTest::newRow("two folders include each other") << lowHigh
            << TFiles{{u"low/b.h"_s, u"#include \"high/a.h\"\n"_s}, {u"high/a.h"_s, u"#include \"low/b.h\"\n"_s}}
            << 1 << QStringList{u"low/b.h:1: includes \"high/a.h\""_s, u"high and low include each other"_s};
        // The subfolder low/ui is a layer of its own, above low. The include with blanks around
        // "#" is still found, and low/ui/w.h is taken as low/ui rather than low.
        QTest::newRow("a screen folder above its area") << QStringLiteral("low:\nlow/ui: low\n")
            << TFiles{{u"low/ui/w.cpp"_s, u"#include \"low/b.h\"\n"_s}, {u"low/b.cpp"_s, u"  #  include \"low/ui/w.h\"\n"_s}}
            << 1 << QStringList{u"low/b.cpp:1: includes \"low/ui/w.h\": low may not include low/ui"_s};
        QTest::newRow("a folder the table lacks") << lowHigh
            << TFiles{{u"other/c.cpp"_s, u"#include \"low/b.h\"\n"_s}}
            << 1 << QStringList{u"the folder other is not in"_s};
        // A folder's list may name only folders listed above it in the table, so "low: high" on
        // the first line is refused.
        QTest::newRow("a table line naming a folder below it") << QStringLiteral("low: high\nhigh: low\n")
            << TFiles{{u"high/a.cpp"_s, u"#include \"low/b.h\"\n"_s}}
            << 1 << QStringList{u"low may include high, which is not listed above it"_s};
    }

    void brokenLayers()
    {
        QFETCH(QString, table);
        QFETCH(TFiles, files);
        QFETCH(int, exitCode);
        QFETCH(QStringList, reported);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The table is written as layers.txt at the root, beside the source files.
        files.emplace(QStringLiteral("layers.txt"), table);
        for (const auto& [path, text] : files) {
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(path).path()));
            QFile file(root.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        }
        const auto [code, output] = RunCheck(root.path());
        // Only the listed fragments must appear; any other output is allowed.
        QVERIFY2(code == exitCode, qPrintable(output));
        for (const QString& text : reported)
            QVERIFY2(output.contains(text), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TstCheckLayers)
#include "tst_checklayers.moc"
