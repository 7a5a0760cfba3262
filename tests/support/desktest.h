#pragma once

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/config.h"
#include "db/dbsession.h"
#include "sessionprompts.h"
#include "settingsstore.h"
#include "testdatabase.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace velmar::test {

// What a test of the desk stands on: a private database, a session that logs in through a
// site of the test, a program directory with the text formats, its own lock directory and
// log, and a directory for the supplier files it writes.
class DeskTest : public QObject {
protected:
    QTemporaryDir locks_;
    QTemporaryDir home_;
    QTemporaryDir tmp_;
    std::unique_ptr<QTemporaryDir> files_;
    TestSettingsStore store_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<SessionPrompts> prompts_;
    std::unique_ptr<TDbSession> session_;
    TDbConnection check_;

    // Once per test program.
    bool SetUpProcess()
    {
        qputenv("VELMAR_LOCK_DIR", locks_.path().toLocal8Bit());
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        SetLogFileName(tmp_.filePath(QStringLiteral("velmar.log")));
        App().TmpDir = tmp_.path() + QLatin1Char('/');
        return store_.IsPrivate() &&
               QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), home_.filePath(QStringLiteral("schema.ini")));
    }
    // Before each test function: fresh settings, database, prompts and session.
    void SetUp()
    {
        TestSettingsStore::Clear();
        Config() = TConfig();
        files_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<TestDatabase>();
        check_.Open(db_->connectionString());
        prompts_ = std::make_unique<SessionPrompts>();
        session_ = std::make_unique<TDbSession>();
        session_->SetSiteAuthorizer(SiteOf(*db_));
    }
    void TearDown()
    {
        session_.reset();
        prompts_.reset();
        check_.Close();
        db_.reset();
        files_.reset();
        App().automation.reset();
        TestSettingsStore::Clear();
    }

    QString value(const QString& sql) { return check_.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    int insert(const QString& sql)
    {
        check_.Execute(sql);
        return value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }
    // A supplier's text file of the test, in Windows-1251; its path.
    QString WriteFile(const QString& name, const QString& text)
    {
        const QString path = files_->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(ToCp1251(text));
        return path;
    }
};

}  // namespace velmar::test
