#pragma once

// What the reader tests share: fixture paths, files written on the spot, and recording
// stand-ins for the operator.

#include "base/operatorprompts.h"
#include "sources/sourcereader.h"
#include "sources/textformatchooser.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace velmar::test {

using TRows = QList<QStringList>;

inline QString FixturePath(const QString& name)
{
    return QStringLiteral(VELMAR_TEST_DATA "/") + name;
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The connection string the file access builds for a workbook: "Excel 12.0" for xlsx,
// "Excel 8.0" for xls.
inline QString ExcelConnection(const QString& path, bool xlsx = true)
{
    return QStringLiteral("Provider=Microsoft.") + (xlsx ? QStringLiteral("ACE.OLEDB.12.0") : QStringLiteral("Jet.OLEDB.4.0")) +
           QStringLiteral(";Data Source=") + path + QStringLiteral(";Extended Properties=\"Excel ") +
           (xlsx ? QStringLiteral("12.0") : QStringLiteral("8.0")) +
           QStringLiteral(";HDR=No;IMEX=1;CHARSET=utf8;CODEPAGE=UTF8;\";Persist Security Info=False;");
}

// The column names, then every row of a table.
inline TRows ReadAll(TSourceReader& reader, const QString& table)
{
    auto cursor = reader.Query(QStringLiteral("SELECT * FROM [%1]").arg(table));
    TRows rows{cursor->ColumnNames()};
    while (cursor->Next()) {
        QStringList row;
        for (int i = 0; i < cursor->ColumnNames().size(); ++i)
            row.append(cursor->Value(i));
        rows.append(row);
    }
    return rows;
}

// The message of the TSourceError a step throws; empty when it throws none.
inline QString ErrorOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const TSourceError& e) {
        return e.Message();
    }
    return QString();
}

struct TRecordedBox {
    QString text;
    QString caption;
    unsigned flags = 0;
    int timeoutMs = 0;
};

class TRecordingPrompts : public IOperatorPrompts {
public:
    TRecordingPrompts() { SetOperatorPrompts(this); }
    ~TRecordingPrompts() override { SetOperatorPrompts(nullptr); }
    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        boxes.push_back({text, caption, flags, timeoutMs});
        return id::Ok;
    }
    QList<TRecordedBox> boxes;
};

class TRecordingChooser : public ITextFormatChooser {
public:
    explicit TRecordingChooser(int answer = -1) : answer_(answer) { SetTextFormatChooser(this); }
    ~TRecordingChooser() override { SetTextFormatChooser(nullptr); }
    int ChooseTextFormat(const QStringList& formats, int proposed, int selfCloseMs) override
    {
        ++calls;
        lastFormats = formats;
        lastProposed = proposed;
        lastSelfCloseMs = selfCloseMs;
        return answer_ < 0 ? proposed : answer_;
    }
    int calls = 0;
    QStringList lastFormats;
    int lastProposed = -1;
    int lastSelfCloseMs = -1;

private:
    int answer_;
};

// A program directory of the test's own, holding the shipped "schema.ini" (or the one
// given), named by VELMAR_HOME while the object lives.
class TProgramHome {
public:
    explicit TProgramHome(const QByteArray& schemaIni = QByteArray())
    {
        const QString target = dir_.filePath(QStringLiteral("schema.ini"));
        if (schemaIni.isNull())
            QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), target);
        else
            WriteFile(target, schemaIni);
        qputenv("VELMAR_HOME", dir_.path().toLocal8Bit());
    }
    ~TProgramHome() { qunsetenv("VELMAR_HOME"); }
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

}  // namespace velmar::test
