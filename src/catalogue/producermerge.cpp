/*
 * Merges one producer into another by running fixed SQL stages in order, logging each statement
 * and reporting stage text and number to an optional merge thread. In load mode only names,
 * discount groups, list files and the producer row move. Otherwise the superfluous producer's
 * parts are first paired with the target's parts of the same code through temporary work tables;
 * crosses are repointed, replacements and twin parts deleted, and the remaining parts moved.
 * Nothing here commits or rolls back. Pairs run in list order, and the first failure stops the
 * rest.
 */
#include "catalogue/producermerge.h"

#include "base/applog.h"
#include "base/operatorprompts.h"
#include "catalogue/mergechooser.h"
#include "catalogue/producermergelock.h"
#include "catalogue/sliyanieprdthread.h"
#include "db/dbconnection.h"

#include <QStringList>

#include <optional>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// One step as the progress window shows it. Number is what SetMergeStage receives and may repeat
// across steps; Text is the caption and log title; Statements run in order.
struct TMergeStage {
    int Number;
    QString Text;
    QStringList Statements;
};

// Only builds text, writing both ids as decimal numbers. Load mode yields 8 stages (names plus 7
// common ones) and full mode 14.
QList<TMergeStage> MergeStages(bool loadMode, qint32 superfluous, qint32 target)
{
    const QString s = QString::number(superfluous);
    const QString t = QString::number(target);
    // UPDATE IGNORE skips names whose move would clash with a key the target already has. The
    // DELETE then removes whatever is left on the superfluous id.
    const TMergeStage names{
        0, u"Слияние производителей..."_s,
        {u"UPDATE IGNORE producer_names      SET prd_id = "_s + t +
             u"                                       WHERE prd_id = "_s + s + u"; "_s,
         u"DELETE FROM producer_names        WHERE prd_id = "_s + s + u"; "_s}};

    // The work tables are temporary: creating and dropping an ordinary table commits the
    // open transaction, and the operator's "Cancel" at the end must undo every pair. A
    // temporary table cannot be named twice in one statement, so each UNION ALL of two
    // look-ups is two INSERT IGNOREs in the same order, which keeps the same first row
    // per key.
    QList<TMergeStage> stages;
    if (loadMode) {
        stages << names;
    } else {
        // _delete_detail maps each superfluous part d to the target part of the same code, d_new.
        // With d as the key, INSERT IGNORE keeps the first target part when a code repeats.
        stages << TMergeStage{
            0, u"Подготовка..."_s,
            {u"DROP TEMPORARY TABLE IF EXISTS `_delete_detail`"_s,
             u"CREATE TEMPORARY TABLE `_delete_detail` (          `d` int(11) NOT NULL,             `d_new` int(11) NOT NULL,         PRIMARY KEY (`d`),                KEY (`d_new`)              );                                "_s,
             u"INSERT IGNORE INTO _delete_detail                                                                                              SELECT d1.detail_id, d2.detail_id                           FROM detail d1                                                   INNER JOIN detail d2 ON d2.code = d1.code                                                                          WHERE d1.prd_id = "_s +
                 s + u" AND d2.prd_id = "_s + t + u";   "_s}};
        // Crosses naming a part that goes are rewritten onto its target twin with crosslist_id
        // NULL, then written back over their old rows by REPLACE on cross_id.
        stages << TMergeStage{
            1, u"Слияние кроссов..."_s,
            {u"DROP TEMPORARY TABLE IF EXISTS _dc_replace;"_s,
             u"CREATE TEMPORARY TABLE _dc_replace (                      `cross_id` int(11) NOT NULL default '0',      `detail_id1` int(11) NOT NULL default '0',    `detail_id2` int(11) NOT NULL default '0',    `crosslist_id` int(11) default NULL,          PRIMARY KEY (`cross_id`)                    );                         "_s,
             u"INSERT IGNORE INTO _dc_replace                                                                                                 SELECT                                                            dc.cross_id, dd.d_new, dc.detail_id2, NULL                                                                        FROM detail_cross dc                                             INNER JOIN _delete_detail dd ON dc.detail_id1 = dd.d;  "_s,
             u"INSERT IGNORE INTO _dc_replace                                                                                                 SELECT                                                            dc.cross_id, dc.detail_id1, dd.d_new, NULL                                                                        FROM detail_cross dc                                             INNER JOIN _delete_detail dd ON dc.detail_id2 = dd.d;  "_s,
             u"REPLACE INTO detail_cross (cross_id, detail_id1, detail_id2, crosslist_id)  SELECT * FROM _dc_replace; "_s}};
        // Replacements touching a part that goes are deleted rather than repointed. Stage number 2
        // is never used.
        stages << TMergeStage{
            3, u"Удаление замен..."_s,
            {u"DROP TEMPORARY TABLE IF EXISTS _dr_replace; "_s,
             u"CREATE TEMPORARY TABLE _dr_replace (                    `replace_id` int(11) NOT NULL default '0',   PRIMARY KEY (`replace_id`)                  );                                           "_s,
             u"INSERT IGNORE INTO _dr_replace                                                                                                 SELECT                                                            dr.replace_id                                                                                                     FROM detail_replace dr                                           INNER JOIN _delete_detail dd ON dr.detail_id1 = dd.d;  "_s,
             u"INSERT IGNORE INTO _dr_replace                                                                                                 SELECT                                                            dr.replace_id                                                                                                     FROM detail_replace dr                                           INNER JOIN _delete_detail dd ON dr.detail_id2 = dd.d;  "_s,
             u"DELETE FROM detail_replace                                 USING detail_replace, _dr_replace                          WHERE detail_replace.replace_id = _dr_replace.replace_id;  "_s}};
        // Only parts with a twin at the target are deleted; the others keep their rows and are
        // moved by stage 6.
        stages << TMergeStage{
            4, u"Удаление деталей..."_s,
            {u"DELETE FROM detail                          USING detail, _delete_detail                WHERE detail.detail_id = _delete_detail.d;  "_s}};
        // The names stage runs here after the twin parts are gone.
        stages << TMergeStage{5, names.Text, names.Statements};
        stages << TMergeStage{
            6, u"Обновление деталей..."_s,
            {u"UPDATE detail                                 SET prd_id = "_s + t +
             u"                                          WHERE prd_id = "_s + s + u";      "_s}};
        // The work tables are dropped on success too, so the next pair starts without them.
        stages << TMergeStage{
            7, u"Завершение..."_s,
            {u"DROP TEMPORARY TABLE IF EXISTS _dc_replace;    "_s, u"DROP TEMPORARY TABLE IF EXISTS _dr_replace;    "_s,
             u"DROP TEMPORARY TABLE IF EXISTS _delete_detail; "_s}};
    }

    // All common stages share one number: 1 after the lone names stage in load mode, 8 after stage
    // 7 otherwise.
    const int common = loadMode ? 1 : 8;
    const QString where = u" WHERE prd_id = "_s + s;
    stages << TMergeStage{common, u"Обновление групп скидок..."_s,
                          {u"UPDATE IGNORE provprodgrp_rate SET prd_id = "_s + t + where}};
    stages << TMergeStage{common, u"Обновление файлов прайслистов..."_s,
                          {u"UPDATE pricelist SET prd_id = "_s + t + where}};
    stages << TMergeStage{common, u"Обновление файлов номенклатуры..."_s,
                          {u"UPDATE detaillist SET prd_id = "_s + t + where}};
    stages << TMergeStage{common, u"Обновление файлов замен..."_s,
                          {u"UPDATE replacelist SET prd_id = "_s + t + where}};
    // A list's constant producers: the main one, the three of a cross list's extra
    // columns and that of an article list. None may keep naming the deleted producer, or
    // the list's next load would create parts of a producer that does not exist.
    stages << TMergeStage{common, u"Обновление файлов кроссов..."_s,
                          {u"UPDATE crosslist SET prd_id = "_s + t + where,
                           u"UPDATE crosslist SET prd_id1 = "_s + t + u" WHERE prd_id1 = "_s + s,
                           u"UPDATE crosslist SET prd_id2 = "_s + t + u" WHERE prd_id2 = "_s + s,
                           u"UPDATE crosslist SET prd_id3 = "_s + t + u" WHERE prd_id3 = "_s + s}};
    stages << TMergeStage{common, u"Обновление файлов артикулов..."_s,
                          {u"UPDATE provider_article_lists SET prd_id = "_s + t + where}};
    // The producer row goes last, once every table naming it has been repointed.
    stages << TMergeStage{common, u"Удаление старого производителя..."_s,
                          {u"DELETE FROM producers WHERE prd_id = "_s + s + u";"_s}};
    return stages;
}

// The work tables of a pair that stopped half-way; dropping a temporary table leaves the
// transaction open. A failure is logged only: they go with the connection anyway.
void DropMergeWorkTables(TDbConnection& connection)
{
    const QString sql = u"DROP TEMPORARY TABLE IF EXISTS _dc_replace, _dr_replace, _delete_detail"_s;
    WriteAppLog(u"Завершение..."_s, sql);
    try {
        connection.Execute(sql);
    } catch (const std::exception& e) {
        WriteAppLog(u"Завершение..."_s, QString::fromUtf8(e.what()));
    }
}

}  // namespace

// Adds a producer_names row for each producer whose name is not yet listed, so every producer can
// be found by its own name.
void FillProducerNames(TDbConnection& connection)
{
    const QString sql =
        u"insert into producer_names (prd_id, name) select p.prd_id, p.prd_name from producers p where p.prd_name not in (select name from producer_names)"_s;
    WriteAppLog(u"Обновление имен производителей для поиска..."_s, sql);
    connection.Execute(sql);
}

// Runs one pair's stages in order. A cancel is checked before each statement and thrown as an
// exception, so a cancelled pair leaves by the same path as a failing one. It then returns false
// without a message. stageText and statement keep the step last begun, for the error text.
bool MergeProducerPair(const TPairOfProducers& pair, TDbConnection& connection, bool loadMode,
                       TSliyaniePrdThread* thread)
{
    QString stageText;
    QString statement;
    const auto checkCancel = [thread] {
        if (thread && thread->CancelRequested())
            throw TError(u"Cancel"_s);
    };
    try {
        checkCancel();
        // Nine stage numbers, 0 to 8, in either mode.
        if (thread)
            thread->SetStageCount(9);
        const QList<TMergeStage> stages =
            MergeStages(loadMode, pair.Superfluous.prd_id, pair.Target.prd_id);
        // Outside load mode the lock is taken once, before the first statement, and lives until
        // the function returns. statement is set first so that a failure while locking names its
        // SQL.
        std::optional<TProducerMergeLock> workTables;
        for (const TMergeStage& stage : stages) {
            stageText = stage.Text;
            if (thread)
                thread->SetMergeStage(stage.Text, stage.Number);
            // Two copies merging on one database at once would wait on each other's
            // rows half-way through: the second is told at once instead.
            if (!loadMode && !workTables) {
                checkCancel();
                statement = TProducerMergeLock::LockSql();
                workTables.emplace(connection);
            }
            for (const QString& sql : stage.Statements) {
                checkCancel();
                WriteAppLog(stage.Text, sql);
                statement = sql;
                connection.Execute(sql);
            }
        }
        return true;
    } catch (const std::exception& e) {
        // The work tables exist only outside load mode.
        if (!loadMode)
            DropMergeWorkTables(connection);
        if (thread && thread->CancelRequested())
            return false;
        const QString text = u"Слияние производителей не удалось!\n\nОШИБКА:"_s + QString::fromUtf8(e.what()) +
                             u"\nОперация отменена."_s + u"\n\nТекущая операция: "_s + stageText +
                             u"\nНеудачный SQL: "_s + statement;
        // A thread receives the error text for its own display; without one, a message box shows
        // it at once.
        if (thread)
            thread->SetError(text);
        else
            OperatorPrompts().MessageBox(text, u"Ошибка"_s, mb::IconError, 0);
        return false;
    }
}

bool MergeProducerPairs(const TPairOfProducersList& pairs, TDbConnection& connection, bool loadMode)
{
    for (qsizetype i = 0; i < pairs.Count(); ++i) {
        // No thread is passed, so nothing can cancel a pair here and any error appears in a
        // message box. Pairs already merged are not undone.
        if (!MergeProducerPair(pairs.Item(i), connection, loadMode))
            return false;
    }
    return true;
}

bool MergeChosenPairs(TDbConnection& connection, bool loadMode, IMergeChooser& chooser)
{
    // The search names are filled before any pair runs.
    FillProducerNames(connection);
    // The pairs are copies, so the chooser may change its lists while they run.
    const TPairOfProducersList pairs = chooser.GetMergePairs();
    return MergeProducerPairs(pairs, connection, loadMode);
}

}  // namespace velmar
