#pragma once

// What the failed-load tests share: loaders that fail at a chosen step, a quiet progress
// view, the session the loads run on, and the state of every table to compare.

#include "db/dbsession.h"
#include "loading/progressview.h"
#include "loading/servops.h"
#include "testdatabase.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace velmar::test {

// Where the failing loaders fail: before operation FailAt (after the last one when FailAt
// is the count); nowhere when it is negative.
struct FailPoint {
    inline static int FailAt = -1;
    inline static int Operations = 0;
};

// A loader of a kind with a statement that fails inserted at the fail point.
template <typename Base>
class Failing : public Base, public FailPoint {
public:
    using Base::Base;
    using Base::ServOps;

    int AddServOps() override
    {
        Base::AddServOps();
        Operations = int(ServOps.Count());
        if (FailAt < 0)
            return Operations;
        QList<TServOp> ops;
        for (qsizetype i = 0; i < ServOps.Count(); ++i)
            ops << ServOps.Item(i);
        ops.insert(qMin<qsizetype>(FailAt, ops.size()),
                   TServOp(TServOp::Statement, QStringLiteral("Сбой"), QStringLiteral("UPDATE detail SET no_such_column = 1")));
        ServOps.Clear();
        for (const TServOp& op : ops)
            ServOps.Add(op);
        return int(ServOps.Count());
    }
};

class QuietView : public TTextProgressView {
public:
    void SetStage(const QString&) override {}
    void SetProgress(int, int) override {}
};

// The program's session on the test's databases, with an operator of full rights and a
// shop that knows two languages.
inline std::unique_ptr<TDbSession> LoaderSession(TestDatabase& db)
{
    db.runScript(db.shopDatabase(), {QStringLiteral("INSERT INTO _languages (lng_id, lng_name, lng_default) VALUES "
                                                    "('ru', 'Русский', 1), ('en', 'English', 0)")});
    auto session = std::make_unique<TDbSession>();
    session->DBConnectionString = db.connectionString();
    session->DBUsername = db.account().user;
    session->IM_Base = db.shopDatabase();
    session->AccessMode = QStringLiteral("all");
    session->Connection().Open(db.connectionString());
    DbSession().IM_Base = db.shopDatabase();
    return session;
}

// Every table of both databases as CHECKSUM TABLE sees it, but the upload sessions and
// their work tables (which record the load by design) and the tables named in leftOut.
inline QMap<QString, QString> TableChecksums(TDbConnection& check, const TestDatabase& db, const QStringList& leftOut)
{
    QMap<QString, QString> state;
    for (const QString& database : {db.loaderDatabase(), db.shopDatabase()}) {
        QStringList tables;
        for (TDbQuery q = check.Query(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                     "TABLE_SCHEMA = '") +
                                      database +
                                      QStringLiteral("' AND TABLE_NAME <> 'upload_sessions' AND TABLE_NAME NOT LIKE "
                                                     "'upload\\_session\\_%'"));
             q.Next();) {
            if (!leftOut.contains(q.Text(0)))
                tables << q.Text(0);
        }
        for (const QString& table : std::as_const(tables)) {
            const QString name = database + QLatin1Char('.') + table;
            TDbQuery q = check.Query(QStringLiteral("CHECKSUM TABLE ") + name);
            state[name] = q.Next() ? q.Text(1) : QStringLiteral("?");
        }
    }
    return state;
}

}  // namespace velmar::test
