/*
 * Defines the columns of a part list and builds the ordered server-side SQL steps (ServOps) that
 * merge a loaded file's work table into detail, producers and detail_names_lng. The constructor
 * sets the column set, in which role 3 is the part code and role 4 the producer. WorkColumns and
 * WorkKeys then shape the work table that those columns fill. AddServOps runs after LoadSettings
 * has set ListId and appends its steps to the base ones: it clears old row numbers, releases list
 * parts, prunes the work table by update mode, registers producers, and ends with
 * AddNomenclatureMergeSteps. RewritesKnownParts, ReleasesListParts and ClearsNumbersLater decide
 * which steps appear, and the temporary snapshot table links the merge steps that read it.
 */
#include "loaders/detaillistdata.h"

#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "db/sqltext.h"

namespace velmar {

namespace {

// A temporary table of the connection holding the known parts the file names.
// AddNomenclatureMergeSteps drops and creates it, and the rewrite, insert and number-clearing
// steps read it by the alias dtt.
const QString kSnapshot = QStringLiteral("detail_tmp");
// The column name shared by the work table and detail, so a work row's number can be matched to
// the part that row wrote.
const QString kLanguage = QStringLiteral("tmp_translate_id");
const QString kTranslation = QStringLiteral("translate");

TSelCol* AddColumn(TSelCols& columns, const QString& caption, const QString& mapField, const QString& tmpName,
                   const QString& tmpType, quint8 dataType, const QString& targetTable,
                   const QString& targetField, quint8 role)
{
    auto col = std::make_unique<TSelCol>();
    col->Caption = caption;
    col->MapField = mapField;
    col->TmpName = tmpName;
    col->TmpType = tmpType;
    col->DataType = dataType;
    col->TargetTable = targetTable;
    col->TargetField = targetField;
    col->Role = role;
    col->Importance = 1;
    return columns.Add(std::move(col));
}

// Lets the column be filled from a constant and records the field names under which the constant's
// flag, id and name are kept.
void SetConstant(TSelCol& col, const QString& flagField, const QString& idField, const QString& nameField)
{
    col.CanBeConstant = true;
    col.ConstFlagField = flagField;
    col.ConstIdField = idField;
    col.ConstNameField = nameField;
}

// A column counts as used when it is mapped to a file column or set to a constant. With neither,
// the list does not fill it.
bool InUse(const TSelCol& col)
{
    return !col.FileColumn.isEmpty() || col.UseConstant;
}

}  // namespace

TDetaillistData::TDetaillistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData)
    : TListData(listRecord, std::move(fileData))
{
    // Any columns the base constructor set are dropped, so the set below, after the placeholder,
    // is the whole column list.
    Columns.Clear();
    Columns.AddPlaceholder();
    const QString detail = QStringLiteral("detail");

    // Role 3, the part code that AddServOps and IsProducerCountSuspicious look up by FindByRole(3,
    // 0). A row without a code is skipped, and codes are checked against PartCodePattern.
    TSelCol* code = AddColumn(Columns, QStringLiteral("Код детали"), QStringLiteral("col_detail_code"),
                              QStringLiteral("code"), QStringLiteral("char(50) default NULL"), TSelCol::TextType,
                              detail, QStringLiteral("code"), 3);
    code->Mandatory = true;
    code->SkipRowIfEmpty = true;
    code->RegExprPattern = PartCodePattern;

    // Role 4, the producer. It is either read from the file by name or given as a constant
    // producer id, and its OemMode decides whether producers are looked up by part code.
    TSelCol* producer = AddColumn(Columns, QStringLiteral("Производитель"), QStringLiteral("col_producer"),
                                  QStringLiteral("producer"), QStringLiteral("char(40) default NULL"),
                                  TSelCol::TextType, detail, QStringLiteral("prd_id"), 4);
    producer->Mandatory = true;
    producer->SkipRowIfEmpty = true;
    SetConstant(*producer, QStringLiteral("for_producer"), QStringLiteral("prd_id"), QStringLiteral("PRD_NAME"));
    producer->OemModeField = QStringLiteral("UseOEM");
    producer->TrimValue = true;

    AddColumn(Columns, QStringLiteral("Наименование"), QStringLiteral("col_detail_name"), QStringLiteral("name"),
              QStringLiteral("varchar(80) default NULL"), TSelCol::TextType, detail, QStringLiteral("name"), 1);

    TSelCol* weight = AddColumn(Columns, QStringLiteral("Вес детали"), QStringLiteral("col_detail_weight"),
                                QStringLiteral("detail_weight"), QStringLiteral("FLOAT default NULL"),
                                TSelCol::NumberType, detail, QStringLiteral("weight"), 1);
    // Files in grams are stored in kilograms; an unreadable unit leaves weights as they are.
    if (ListRecord->Has(QStringLiteral("weight_units"))) {
        bool ok = false;
        // The unit is trimmed before parsing, so surrounding spaces do not make it unreadable.
        const double units = ListRecord->Text(QStringLiteral("weight_units")).trimmed().toDouble(&ok);
        // With weight_units "1000" the divisor is 1000 and a file weight of 2500 is stored as 2.5.
        // A value of "0" or "abc" leaves the divisor unset.
        if (ok && units != 0)
            weight->Divisor = units;
    }

    AddColumn(Columns, QStringLiteral("Объем детали"), QStringLiteral("col_detail_volume"),
              QStringLiteral("detail_volume"), QStringLiteral("FLOAT default NULL"), TSelCol::NumberType, detail,
              QStringLiteral("volume"), 1);

    AddColumn(Columns, QStringLiteral("Отображаемый код"), QStringLiteral("col_code_src"), QStringLiteral("code_src"),
              QStringLiteral("char(50) default NULL"), TSelCol::TextType, detail, QStringLiteral("code_src"), 1);

    TSelCol* univers = AddColumn(Columns, QStringLiteral("Признак универсальности"), QStringLiteral("col_univers"),
                                 QStringLiteral("univers_id"), QStringLiteral("BOOLEAN DEFAULT NULL"),
                                 TSelCol::FlagType, detail, QStringLiteral("univers_id"), 1);
    SetConstant(*univers, QStringLiteral("for_univers_id"), QStringLiteral("univers_id"),
                QStringLiteral("univers_name"));
    // A constant for this column is picked from detail_univers by univers_id with univers_name
    // shown, and the empty fourth field sets no filter.
    univers->SpravInfo = std::make_unique<TSelColSpravInfo>(
        TSelColSpravInfo{QStringLiteral("detail_univers"), QStringLiteral("univers_id"),
                         QStringLiteral("univers_name"), QString()});
    univers->TrimValue = true;

    // Never read from the file: the work table numbers its rows in this column, so that each
    // row's translation finds the part the same row produced.
    TSelCol* language = AddColumn(Columns, QStringLiteral("Язык перевода"), QString(), kLanguage,
                                  QStringLiteral("INTEGER NOT NULL"), TSelCol::TextType, detail, kLanguage, 1);
    // The column cannot be mapped to a file column. Only a constant (the language) or the work
    // table's numbering fills it.
    language->Mappable = false;
    SetConstant(*language, QStringLiteral("for_lng_id"), QStringLiteral("lng_id"), QStringLiteral("LNG_NAME"));
    // Languages are offered from _languages in the IM_Base database, only those with lng_default =
    // 0.
    language->SpravInfo = std::make_unique<TSelColSpravInfo>(
        TSelColSpravInfo{SqlIdentifier(DbSession().IM_Base) + QStringLiteral("._languages"), QStringLiteral("lng_id"),
                         QStringLiteral("lng_name"), QStringLiteral("lng_default = 0")});
    language->TrimValue = true;

    // The only column aimed at detail_names_lng. Its values reach detail_name through the
    // translation step that ends AddNomenclatureMergeSteps.
    AddColumn(Columns, QStringLiteral("Перевод"), QStringLiteral("col_translate"), kTranslation,
              QStringLiteral("CHAR(80) DEFAULT NULL"), TSelCol::TextType, QStringLiteral("detail_names_lng"),
              QStringLiteral("detail_name"), 1);
}

void TDetaillistData::LoadSettings()
{
    // The base settings load first, then ListId is read. The merge SQL embeds ListId, so this must
    // run before AddServOps.
    TListData::LoadSettings();
    ListId = int(ListRecord->Int(GetListIdFieldName()));
}

bool TDetaillistData::RewritesKnownParts() const
{
    // Only the exact class TDetaillistData rewrites known parts. A subclass reporting another
    // class name, such as the cross list, only adds new parts.
    return GetClassName() == QLatin1String("TDetaillistData");
}

bool TDetaillistData::ReleasesListParts() const
{
    // Parts are released only in update mode 1 and only for lists keyed by detaillist_id.
    return Config().DetaliUpdateMode == 1 && GetListIdFieldName() == QLatin1String("detaillist_id");
}

bool TDetaillistData::ClearsNumbersLater() const
{
    const TSelCol* language = Columns.FindByTmpName(kLanguage);
    // Clearing is deferred only when the language column is used and the rewrite will give known
    // parts fresh numbers.
    return language && InUse(*language) && RewritesKnownParts();
}

bool TDetaillistData::HasTranslations() const
{
    const TSelCol* language = Columns.FindByTmpName(kLanguage);
    const TSelCol* translation = Columns.FindByTmpName(kTranslation);
    // Translations are written only when both the language and the translation column are in use.
    return language && translation && InUse(*language) && InUse(*translation);
}

QList<TListData::TWorkColumn> TDetaillistData::WorkColumns() const
{
    QList<TWorkColumn> columns = TListData::WorkColumns();
    // With translations the work table numbers its rows, so that each row's translation
    // finds the part the same row produced.
    if (HasTranslations()) {
        for (TWorkColumn& col : columns) {
            // MySQL accepts AUTO_INCREMENT only on a key column, which WorkKeys supplies with the
            // matching PRIMARY KEY.
            if (col.name == kLanguage)
                col.type = QStringLiteral("INT(11) NOT NULL AUTO_INCREMENT");
        }
    }
    // The producers found by part code.
    const TSelCol* producer = Columns.FindByRole(4, 0);
    // This column is filled only by the lookup of producers by part code, which runs only when
    // OemMode is not 0.
    if (producer && producer->OemMode != 0)
        columns.append({QStringLiteral("prd_id"), QStringLiteral("int(11) default null")});
    return columns;
}

QStringList TDetaillistData::WorkKeys() const
{
    QStringList keys = TListData::WorkKeys();
    // Must stay in step with the AUTO_INCREMENT set in WorkColumns, under the same HasTranslations
    // condition.
    if (HasTranslations())
        keys << QStringLiteral("PRIMARY KEY (`") + kLanguage + QStringLiteral("`)");
    return keys;
}

int TDetaillistData::AddServOps()
{
    // The base steps come first, and every step below is appended after them.
    TListData::AddServOps();
    // Dereferenced without a check. The constructor adds columns with roles 3 and 4.
    const TSelCol& code = *Columns.FindByRole(3, 0);
    const TSelCol& producer = *Columns.FindByRole(4, 0);
    const QString temp = GetTempTableName();
    const QString listId = QString::number(GetListId(true));
    const int updateMode = Config().DetaliUpdateMode;

    // The row numbers the list's parts keep from the previous load are cleared: at once, or,
    // when the parts the file names get new ones, only on the others (see ClearsNumbersLater).
    if (Columns.FindByTmpName(kLanguage) && !ClearsNumbersLater())
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Очистка временных полей.."),
                            QStringLiteral("UPDATE detail SET ") + kLanguage +
                                QStringLiteral(" = NULL WHERE detaillist_id = ") + QString::number(ListId)));

    // Update mode 0 keeps the whole work table. Otherwise rows are pruned: mode 1 keeps only parts
    // already in detail, any other mode only parts not there yet.
    if (updateMode != 0) {
        // The list keeps only the parts the file still carries. Not with "only new parts":
        // the known rows leave the work table first, so their parts would never come back.
        if (ReleasesListParts())
            ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Восстановление detaillist_id..."),
                                QStringLiteral("UPDATE detail SET detaillist_id = NULL") +
                                    (ClearsNumbersLater() ? QStringLiteral(", ") + kLanguage + QStringLiteral(" = NULL")
                                                          : QString()) +
                                    QStringLiteral(" WHERE detaillist_id = ") + listId));
        // With a constant producer the match uses its id directly. Otherwise it goes from the
        // file's producer name through producer_names.
        const QString exists =
            producer.UseConstant
                ? QStringLiteral("SELECT  d.* FROM detail d WHERE ") + QStringLiteral("d.prd_id = ") +
                      SqlQuote(producer.ConstantId) + QStringLiteral(" AND d.code = ") + temp + QLatin1Char('.') +
                      code.TmpName
                : QStringLiteral("SELECT  d.* FROM detail d INNER JOIN producer_names pn ON pn.prd_id = d.prd_id  "
                                 "WHERE pn.name = ") +
                      temp + QLatin1Char('.') + producer.TmpName + QStringLiteral(" AND d.code = ") + temp +
                      QLatin1Char('.') + code.TmpName;
        // Mode 1 gives "DELETE FROM work WHERE NOT EXISTS (...)", dropping unknown parts. Mode 2
        // gives "WHERE EXISTS (...)", dropping known ones.
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Оптимизация временной таблицы Номенклатуры..."),
                            QStringLiteral("DELETE FROM ") + temp + QStringLiteral(" WHERE ") +
                                (updateMode == 1 ? QStringLiteral("NOT") : QString()) + QStringLiteral(" EXISTS (") +
                                exists + QStringLiteral(") ")));
    }

    // Run before new producers are added, so names of producers created outside producer_names
    // count as known.
    AddProducerNamesStep();
    // Registers the file's unknown producer names and then refreshes producer_names again, so the
    // merge joins find the new producers.
    AddNewProducerSteps(producer);
    // Merging producers applies only to names read from the file, never to a constant id.
    if (!producer.UseConstant)
        ServOps.Add(TServOp(TServOp::MergeProducers, QString(), QString()));
    // Four clean-up steps of the named kinds, queued after producers are registered and before the
    // merge reads the work table.
    for (quint8 kind : {TServOp::DeleteEmptyCodes, TServOp::DeleteNullCodes, TServOp::DeleteZeroProducers,
                        TServOp::DeleteNullProducers})
        ServOps.Add(TServOp(kind, QString(), QString()));

    const TSelCol* univers = Columns.FindByTmpName(QStringLiteral("univers_id"));
    // A constant universality flag is written onto every work row, so the merge carries it like a
    // mapped value.
    if (univers && univers->UseConstant)
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Назначение признака универсальности..."),
                            QStringLiteral("UPDATE ") + temp + QStringLiteral(" SET ") + univers->ConstIdField +
                                QStringLiteral(" =") + SqlQuote(univers->ConstantId) + QLatin1Char(';')));

    // The merge is queued last because it reads the work table as the steps above leave it.
    AddNomenclatureMergeSteps(code, producer);
    // The count includes the base steps added by TListData::AddServOps.
    return int(ServOps.Count());
}

void TDetaillistData::AddProducerNamesStep()
{
    // A producer name already in producer_names under any id is not added again, since the test is
    // on the name alone.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Обновление имен производителей для поиска..."),
                        QStringLiteral("insert into producer_names (prd_id, name) select p.prd_id, p.prd_name from "
                                       "producers p where p.prd_name not in (select name from producer_names)")));
}

void TDetaillistData::AddNewProducerSteps(const TSelCol& producer)
{
    // A constant producer is already an id, so there is no name to register.
    if (producer.UseConstant)
        return;
    const QString& name = producer.TmpName;
    // Each distinct name from the work table that is missing from producer_names becomes one new
    // producers row.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Обновление списка производителей..."),
                        QStringLiteral("insert into producers (prd_name) select distinct pft.") + name +
                            QStringLiteral(" from ") + GetTempTableName() + QStringLiteral(" pft where pft.") + name +
                            QStringLiteral(" not in (select name from producer_names)")));
    // Makes the producers just inserted reachable by name in the joins that follow.
    AddProducerNamesStep();
}

QString TDetaillistData::ProducerLookupFilter(int oemMode)
{
    switch (oemMode) {
    case 1:
        return QStringLiteral("and pr.prd_oem=\"1\"") + QString(31, QLatin1Char(' '));
    case 2:
        return QStringLiteral("and pr.prd_oem=\"0\"") + QString(31, QLatin1Char(' '));
    case 3:
        return QStringLiteral(" ");
    default:
        return QString();
    }
}

void TDetaillistData::AddNomenclatureMergeSteps(const TSelCol& code, const TSelCol& producer)
{
    const QString temp = GetTempTableName();
    // With an OEM mode the producer column holds looked-up names even when a constant is set, so
    // only mode 0 with a constant joins by the constant id.
    const bool constant = producer.UseConstant && producer.OemMode == 0;
    const auto add = [this](const QString& caption, const QString& sql) {
        ServOps.Add(TServOp(TServOp::Statement, caption, sql));
    };

    // First each work row takes the prd_id of some known part with its code, then its producer
    // name is overwritten from that id. A code no known part has leaves both NULL.
    if (producer.OemMode != 0) {
        add(QStringLiteral("Поиск производителей по артикулу..."),
            QStringLiteral("update ") + temp +
                QStringLiteral(" dest                 set dest.prd_id =                                  (select "
                               "d.prd_id from `detail` d                   inner join producers pr on pr.prd_id = "
                               "d.prd_id    where d.code = dest.code                           ") +
                ProducerLookupFilter(producer.OemMode) + QStringLiteral("LIMIT 1);                     "));
        add(QStringLiteral("Подстановка производителей..."),
            QStringLiteral("update ") + temp +
                QStringLiteral(" dest                 set dest.producer =                                  (select "
                               "p.prd_name from `producers` p                   where p.prd_id = dest.prd_id      "
                               "                     LIMIT 1);                     "));
    }

    const QString detail = QStringLiteral("detail");
    // The target and work column lists of the mapped columns, which the rewrite below splits on ",
    // ".
    const TColumnLists mapped = Columns.BuildColumnLists(detail, QStringLiteral("pft"), QString(), 0, 1);
    const QString& t1 = mapped.TargetColumns;
    const QString& s1 = mapped.TmpColumns;
    // Adds the mapped columns after the fixed ones, with no stray comma. Head "detaillist_id,
    // code, prd_id" with an empty tail stays as it is, and a tail "name" adds ", name".
    const auto andThen = [](const QString& head, const QString& tail) {
        return tail.isEmpty() ? head : head + QStringLiteral(", ") + tail;
    };
    const QString insertColumns = andThen(QStringLiteral("detaillist_id, code, prd_id"), t1);
    // Parts created by the other kinds belong to no nomenclature list.
    QString listValue = QStringLiteral("NULL");
    if (GetListIdFieldName() == QLatin1String("detaillist_id"))
        listValue = constant ? QString::number(ListId) + QStringLiteral(" detaillist_id") : QString::number(ListId);
    const bool rewrites = RewritesKnownParts();
    // For example "dtt.code = pft.code", since the code column's target and work names are both
    // code.
    const QString codeMatch = QStringLiteral("dtt.") + code.TargetField + QStringLiteral(" = pft.") + code.TmpName;
    const QString producerId = SqlQuote(producer.ConstantId);

    // The snapshot of the known parts the file names is a temporary table of this connection,
    // its keys declared with it: its making commits nothing, and two loads at once each have
    // their own. A part the file names twice is kept once by its primary key (IGNORE). It
    // holds the keys only: the rewrite below leaves the columns the list does not map as
    // they are.
    add(QStringLiteral("Удаление выборки из номенклатуры..."),
        QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + kSnapshot);
    // A rewrite needs only the keys, so it snapshots three columns. Otherwise the whole detail
    // rows are copied.
    const QString createSnapshot = QStringLiteral("CREATE TEMPORARY TABLE ") + kSnapshot +
                                   QStringLiteral(" (PRIMARY KEY (detail_id), INDEX Key") + kSnapshot +
                                   QStringLiteral("_code_prd_id (code, prd_id)) ENGINE=INNODB IGNORE SELECT ") +
                                   (rewrites ? QStringLiteral("d.detail_id, d.code, d.prd_id") : QStringLiteral("d.*"));
    // A constant producer matches detail by its id directly, with no name join.
    if (constant) {
        add(QStringLiteral("Создание выборки из номенклатуры..."),
            createSnapshot + QStringLiteral(" FROM detail d INNER JOIN ") + temp + QStringLiteral(" pft ON pft.") +
                code.TmpName + QStringLiteral(" = d.code AND d.prd_id = ") + producerId);
    } else {
        add(QStringLiteral("Создание выборки из номенклатуры..."),
            createSnapshot + QStringLiteral(" FROM ") + temp + QStringLiteral(" pft ") +
                QStringLiteral("INNER JOIN producer_names pn ON pn.name = pft.") + producer.TmpName +
                QLatin1Char(' ') + QStringLiteral("INNER JOIN detail d ON d.code = pft.") + code.TmpName +
                QStringLiteral(" AND d.prd_id = pn.prd_id "));
    }
    // Every part of the snapshot gets its row number from the rewrite: the numbers of the
    // previous load are cleared on the list's other parts only, sparing a pass over the list
    // when the file carries it whole.
    if (ClearsNumbersLater() && !ReleasesListParts())
        add(QStringLiteral("Очистка временных полей.."),
            QStringLiteral("UPDATE detail SET ") + kLanguage + QStringLiteral(" = NULL WHERE detaillist_id = ") +
                QString::number(ListId) + QStringLiteral(" AND ") + kLanguage +
                QStringLiteral(" IS NOT NULL AND NOT EXISTS (SELECT * FROM ") + kSnapshot +
                QStringLiteral(" dtt WHERE dtt.detail_id = detail.detail_id)"));

    // The value order must match insertColumns: list id, code, producer id, then the mapped work
    // columns.
    const QString newValues =
        andThen(listValue + QStringLiteral(", pft.") + code.TmpName + QStringLiteral(", ") +
                    (constant ? producerId + QStringLiteral(" prd_id") : QStringLiteral("pn.prd_id")),
                s1);
    // The producer names of the file reach their producers through producer_names.
    const QString producerJoin = constant ? QString()
                                          : QStringLiteral("INNER JOIN producer_names pn ON pn.name = pft.") +
                                                producer.TmpName + QLatin1Char(' ');
    // The work table is read in its own order (the file's), joined to the producers: the new
    // parts reach detail's indexes in the file's order of codes, and a part the file names
    // twice ends with its last row.
    const QString bigResult = constant ? QStringLiteral("SQL_BIG_RESULT ") : QStringLiteral("STRAIGHT_JOIN ");
    // A code column that keeps rows without a code (the cross codes) names no part there.
    const QString withCode =
        code.SkipRowIfEmpty ? QString() : QStringLiteral(" AND pft.") + code.TmpName + QStringLiteral(" IS NOT NULL");

    // Known parts are rewritten only when RewritesKnownParts holds. New parts are added in every
    // case.
    if (rewrites) {
        // Each row of the select names a known part by its detail_id and rewrites the mapped
        // columns in place, row after row, without the delete and re-insert in every index of
        // detail that a REPLACE costs. Foreign keys stay unchecked, as for the REPLACE this was.
        QString assignments;
        // "detaillist_id, code, prd_id, name" becomes "detail.detaillist_id =
        // VALUES(detaillist_id), ..., detail.name = VALUES(name)".
        for (const QString& column : insertColumns.split(QStringLiteral(", "))) {
            if (!assignments.isEmpty())
                assignments += QStringLiteral(", ");
            assignments += QStringLiteral("detail.") + column + QStringLiteral(" = VALUES(") + column +
                           QLatin1Char(')');
        }
        // Checks are switched off only around the rewrite and switched back on in the step right
        // after it.
        add(QStringLiteral("Отключение ключей..."), QStringLiteral("set foreign_key_checks = 0"));
        add(QStringLiteral("Обновление из номенклатуры..."),
            QStringLiteral("INSERT INTO detail (detail_id, ") + insertColumns + QStringLiteral(") ") +
                QStringLiteral("SELECT ") + bigResult + QStringLiteral("dtt.detail_id, ") + newValues +
                QLatin1Char(' ') + QStringLiteral("FROM ") + temp + QStringLiteral(" pft ") + producerJoin +
                QStringLiteral("INNER JOIN ") + kSnapshot + QStringLiteral(" dtt ON ") + codeMatch +
                (constant ? QStringLiteral(" ") : QStringLiteral(" AND dtt.prd_id = pn.prd_id ")) +
                QStringLiteral("ON DUPLICATE KEY UPDATE ") + assignments);
        add(QStringLiteral("Включение ключей..."), QStringLiteral("set foreign_key_checks = 1"));
    }
    // Only work rows whose part is not in the snapshot are inserted here, so known parts are never
    // written twice in one load.
    add(QStringLiteral("Добавление новых деталей..."),
        QStringLiteral("REPLACE INTO detail (") + insertColumns + QStringLiteral(") ") + QStringLiteral("SELECT ") +
            bigResult + newValues + QLatin1Char(' ') + QStringLiteral("FROM ") + temp + QStringLiteral(" pft ") +
            producerJoin + QStringLiteral("WHERE NOT EXISTS (SELECT * FROM ") + kSnapshot +
            QStringLiteral(" dtt WHERE ") + codeMatch +
            (constant ? QStringLiteral(")") : QStringLiteral(" AND dtt.prd_id = pn.prd_id)")) + withCode);

    // Each work row's number was written into detail's column of the same name by the merge, so
    // the join finds the part that row wrote in this list. The language is the constant id of the
    // language column.
    if (HasTranslations())
        add(QStringLiteral("Добавление перевода..."),
            QStringLiteral("REPLACE INTO detail_names_lng (detail_id, detail_name, lng) ") +
                QStringLiteral("SELECT d.detail_id, pft.translate, ") +
                SqlQuote(Columns.FindByTmpName(kLanguage)->ConstantId) + QLatin1Char(' ') + QStringLiteral("FROM ") +
                temp + QStringLiteral(" pft ") + QStringLiteral("INNER JOIN detail d ON d.") + kLanguage +
                QStringLiteral(" = pft.") + kLanguage + QLatin1Char(' ') + QStringLiteral("AND d.detaillist_id = ") +
                QString::number(ListId));
}

QString TDetaillistData::GetListTableName() const
{
    return QStringLiteral("detaillist");
}

QString TDetaillistData::GetClassName() const
{
    return QStringLiteral("TDetaillistData");
}

QString TDetaillistData::GetTemplatesDir() const
{
    // Part list templates live in the Details folder under the templates root.
    return TemplatesRoot() + QStringLiteral("/Details");
}

bool TDetaillistData::HasLoadedFileDate() const
{
    return true;
}

bool TDetaillistData::IsProducerCountSuspicious(TDbConnection& connection)
{
    // The check runs on the part code and producer columns, found by roles 3 and 4.
    return CountDistinctCheck(connection, Columns.FindByRole(3, 0), Columns.FindByRole(4, 0));
}

}  // namespace velmar
