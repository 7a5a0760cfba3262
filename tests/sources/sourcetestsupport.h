#pragma once

// What the reader tests share: fixture paths, files written on the spot, and recording
// stand-ins for the operator.

#include "app/operatorprompts.h"
#include "sources/textformatchooser.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

namespace velmar::test {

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
