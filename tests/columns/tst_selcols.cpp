/*
 * Tests TSelCols, an ordered set of import columns: its finders, the checks that constants and
 * mandatory columns are set, the choices offered when mapping a file column, the constants view,
 * the SQL column lists it builds, and saving and loading choices through a pricelist row.
 * PriceColumns builds a typical set for each test, with AddCol and MakeConstant filling the fields
 * the set reads. RecordingPrompts takes the place of operator message boxes, and the log is
 * written to a temporary file; init resets both, so a test can count what was reported. Only the
 * slots that need a database create one, and cleanup closes and drops it.
 */
#include "base/applog.h"
#include "base/codepage.h"
#include "base/operatorprompts.h"
#include "columns/listrecord.h"
#include "columns/selcolclrest.h"
#include "columns/selcols.h"
#include "db/dbconnection.h"
#include "testdatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::TestDatabase;

namespace {

// Records each box instead of showing it and answers Ok, so a test can check its text, caption,
// flags and timeout.
class RecordingPrompts : public IOperatorPrompts {
public:
    struct Box {
        QString text, caption;
        unsigned flags;
        int timeoutMs;
    };
    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        boxes.append({text, caption, flags, timeoutMs});
        return id::Ok;
    }
    QList<Box> boxes;
};

// Builds a column aimed at table price, with TargetField equal to TmpName, and hands it to the
// set. Tests compare finder results against the pointer Add returns.
TSelCol* AddCol(TSelCols& set, const QString& caption, const QString& mapField, const QString& tmpName,
                int role, int roleIndex = 0)
{
    auto col = std::make_unique<TSelCol>();
    col->Caption = caption;
    col->MapField = mapField;
    col->TmpName = tmpName;
    col->TargetTable = u"price"_s;
    col->TargetField = tmpName;
    col->Role = quint8(role);
    col->RoleIndex = roleIndex;
    return set.Add(std::move(col));
}

// Lets the column take a constant, naming the pricelist fields that hold its on/off flag, its id
// and its display name.
void MakeConstant(TSelCol* col, const QString& flag, const QString& id, const QString& name)
{
    col->CanBeConstant = true;
    col->ConstFlagField = flag;
    col->ConstIdField = id;
    col->ConstNameField = name;
}

// The columns of a price list, as its loader lays them out.
struct PriceColumns {
    TSelCols set;
    TSelCol* code;
    TSelCol* producer;
    TSelCol* price;
    TSelCol* group;
    TSelCol* provider;
    TSelCol* unmapped;
    TSelCol* clrest;

    // A new set already holds the placeholder, so combo lists and views follow this insertion
    // order after it.
    PriceColumns()
    {
        code = AddCol(set, u"Код детали"_s, u"col_detail_code"_s, u"code"_s, 3);
        code->Mandatory = true;
        producer = AddCol(set, u"Производитель"_s, u"col_producer"_s, u"producer"_s, 4);
        producer->Mandatory = true;
        MakeConstant(producer, u"for_producer"_s, u"prd_id"_s, u"PRD_NAME"_s);
        producer->OemModeField = u"UseOEM"_s;
        price = AddCol(set, u"Цена"_s, u"col_price_prov"_s, u"price_prov"_s, 1);
        group = AddCol(set, u"Группа скидок"_s, u"col_ppg_name"_s, u"ppg_name"_s, 2);
        provider = AddCol(set, u"Поставщик"_s, u"col_provider"_s, u"provider1"_s, 9);
        // The provider column is not mappable, so it can only take a constant. unmapped has
        // MapField 0, so nothing is stored for it in the pricelist row.
        provider->Mappable = false;
        MakeConstant(provider, u"for_provider"_s, u"provider_id"_s, u"PRV_NAME"_s);
        unmapped = AddCol(set, u"Без хранения"_s, u"0"_s, u"extra"_s, 1);
        // The clrest column is a TSelColClrest aimed at pricelist, with every one of its constant
        // fields named clrest.
        auto c = std::make_unique<TSelColClrest>();
        c->Caption = u"Обновление наличия"_s;
        c->Mappable = false;
        MakeConstant(c.get(), u"clrest"_s, u"clrest"_s, u"clrest"_s);
        c->Role = 10;
        c->TargetTable = u"pricelist"_s;
        clrest = set.Add(std::move(c));
    }
};

// Returns an empty array when the file cannot be opened, so a log that was never written reads the
// same as an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSelCols : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    RecordingPrompts prompts_;
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;

    // Writes one pricelist row: code mapped to ' F1 ' with padding; producer mapped to F2 but with
    // its constant on, id 5 and UseOEM 2; price mapped to F3; the group NULL; the provider mapped
    // to F9 with its constant off; and clrest on. Returns the new pricelist_id.
    qint64 InsertList()
    {
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (5, 'Bosch')"_s);
        conn_.Execute(u"INSERT INTO provider (provider_id, short_name) VALUES (7, 'Склад')"_s);
        conn_.Execute(u"INSERT INTO pricelist (col_detail_code, col_producer, for_producer, prd_id, UseOEM,"
                      " col_price_prov, col_ppg_name, col_provider, for_provider, provider_id, clrest)"
                      " VALUES (' F1 ', 'F2', 1, 5, 2, 'F3', NULL, 'F9', 0, NULL, 1)"_s);
        return conn_.QueryValue(u"SELECT LAST_INSERT_ID()"_s)->toLongLong();
    }
    // The extra query joins in the producer and provider names as PRD_NAME and PRV_NAME, the
    // fields PriceColumns names in ConstNameField.
    TListRecord Load(qint64 id)
    {
        TListRecord r;
        r.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, id,
               u"SELECT p.prd_name AS PRD_NAME, v.short_name AS PRV_NAME FROM pricelist l"
               " LEFT JOIN producers p ON p.prd_id = l.prd_id LEFT JOIN provider v ON v.provider_id = l.provider_id"
               " WHERE l.pricelist_id = "_s + QString::number(id));
        return r;
    }
    QString LogPath() const { return dir_.filePath(u"velmar.log"_s); }

private Q_SLOTS:
    // Each slot starts with no log file and no recorded boxes, and routes both logging and prompts
    // to this object.
    void init()
    {
        QFile::remove(LogPath());
        SetLogFileName(LogPath());
        prompts_.boxes.clear();
        SetOperatorPrompts(&prompts_);
    }
    void cleanup()
    {
        // Detaches the log file and the prompts, so nothing written later goes through them.
        SetLogFileName(QString());
        SetOperatorPrompts(nullptr);
        // Database slots create their own TestDatabase, so each of them starts from fresh tables.
        conn_.Close();
        db_.reset();
    }

    // A new set holds only the placeholder. Clear removes even that, and AddPlaceholder puts it
    // back as the column found for role 0, index 0.
    void placeholderAndClear()
    {
        TSelCols set;
        QCOMPARE(set.Count(), 1);
        QCOMPARE(set.Item(0)->Caption, u"Нет"_s);
        QCOMPARE(int(set.Item(0)->Role), 0);
        AddCol(set, u"Код"_s, u"col_detail_code"_s, u"code"_s, 3);
        set.Clear();
        QCOMPARE(set.Count(), 0);
        set.AddPlaceholder();
        QCOMPARE(set.FindByRole(0, 0), set.Item(0));
    }

    void finders()
    {
        PriceColumns p;
        p.price->FileColumn = u"F3"_s;
        p.set.Item(0)->FileColumn = u"F3"_s;  // the placeholder is never found by its file column
        QCOMPARE(p.set.FindByFileColumn(u"F3"_s), p.price);
        // Unlike the cursor lookup in ReadValue, FindByFileColumn is case-sensitive.
        QCOMPARE(p.set.FindByFileColumn(u"f3"_s), nullptr);
        QCOMPARE(p.set.FindByTmpName(u"ppg_name"_s), p.group);
        QCOMPARE(p.set.FindByTmpName(u"nope"_s), nullptr);
        QCOMPARE(p.set.FindByRole(4, 0), p.producer);
        QCOMPARE(p.set.FindByRole(4, 1), nullptr);
        QCOMPARE(p.set.FindByRole(1, 0), nullptr);  // role-1 columns exist, but role 1 finds none
        p.set.ClearFileColumns();
        QCOMPARE(p.price->FileColumn, QString());
    }

    // AllConstantsSet is true only once every column that can take a constant uses one, and no
    // other column does. AllMandatoryMapped accepts a file column, a constant or Hidden for each
    // mandatory column.
    void constantsAndMandatory()
    {
        PriceColumns p;
        QVERIFY(!p.set.AllConstantsSet());
        p.producer->UseConstant = true;
        p.provider->UseConstant = true;
        QVERIFY(!p.set.AllConstantsSet());
        p.clrest->UseConstant = true;
        QVERIFY(p.set.AllConstantsSet());
        p.price->UseConstant = true;  // a constant where none may be
        QVERIFY(!p.set.AllConstantsSet());

        PriceColumns m;
        QVERIFY(!m.set.AllMandatoryMapped());
        m.code->FileColumn = u"F1"_s;
        QVERIFY(!m.set.AllMandatoryMapped());
        m.producer->UseConstant = true;
        QVERIFY(m.set.AllMandatoryMapped());
        m.producer->UseConstant = false;
        m.producer->Hidden = true;
        QVERIFY(m.set.AllMandatoryMapped());
    }

    void mappingCombo()
    {
        PriceColumns p;
        p.producer->UseConstant = true;
        p.group->Hidden = true;
        const auto captions = [](const TMappingChoices& c) {
            QStringList out;
            for (const TSelCol* col : c.Items)
                out << col->Caption;
            return out;
        };
        // The list holds the placeholder and every column a file column may map to, in set order.
        // Selected is the index of the column mapped to F7, or 0 when there is none.
        TMappingChoices c = p.set.FillMappingCombo(u"F7"_s);
        // Constants, columns that only take constants, and hidden ones are not offered.
        QCOMPARE(captions(c), (QStringList{u"Нет"_s, u"Код детали"_s, u"Цена"_s, u"Без хранения"_s}));
        QCOMPARE(c.Selected, 0);
        p.price->FileColumn = u"F7"_s;
        p.unmapped->FileColumn = u"F7"_s;
        QCOMPARE(p.set.FillMappingCombo(u"F7"_s).Selected, 3);  // the last one mapped there
        // FillMappingComboFor selects the given column itself, so price is at index 2; the hidden
        // group is not in the list and falls back to 0.
        QCOMPARE(p.set.FillMappingComboFor(p.price).Selected, 2);
        QCOMPARE(p.set.FillMappingComboFor(p.group).Selected, 0);
        p.set.Clear();
        // After Clear not even the placeholder is left, so Selected is -1.
        QCOMPARE(p.set.FillMappingCombo(u"F7"_s).Selected, -1);
    }

    void constantsView()
    {
        PriceColumns p;
        p.producer->UseConstant = true;
        p.producer->ConstantName = u"Bosch"_s;
        p.producer->OemMode = 2;
        p.provider->UseConstant = true;
        p.provider->ConstantName = u"Склад"_s;
        p.provider->OemMode = 1;  // not a producer: its name shows
        p.clrest->UseConstant = true;
        p.clrest->Hidden = true;
        TSelCol* cross = AddCol(p.set, u"1-й производитель-кросс"_s, u"col_producer1"_s, u"producer1"_s, 6);
        cross->UseConstant = true;
        cross->ConstantName = u"Mann"_s;
        cross->OemMode = 3;

        // There is one row for each column that uses a constant and is not hidden, so the hidden
        // clrest leaves three. A producer column with a non-zero OemMode shows that mode's text
        // instead of its constant name.
        QList<TConstantsViewRow> rows = p.set.FillConstantsView();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].Column, p.producer);
        QCOMPARE(rows[0].Caption, u"Производитель"_s);
        QCOMPARE(rows[0].Value, u"Найти по артикулу среди не ОЕМ-производителей"_s);
        QCOMPARE(rows[1].Value, u"Склад"_s);
        QCOMPARE(rows[2].Value, u"Найти по артикулу среди любых производителей"_s);

        p.producer->OemMode = 0;
        cross->OemMode = 1;
        // Recomputes Value for the existing rows from their columns, so OemMode 0 brings back the
        // producer's constant name.
        TSelCols::RefreshConstantsView(rows);
        QCOMPARE(rows[0].Value, u"Bosch"_s);
        QCOMPARE(rows[2].Value, u"Найти по артикулу среди ОЕМ-производителей"_s);
    }

    void columnLists_data()
    {
        // mode and filter are passed straight on. Per these rows, filter 0 lists unmapped
        // non-constant columns, 1 mapped or constant ones, and 2 both. Mode 0 leaves out roles 2
        // and 3, mode 10 includes them, and columns aimed at another table are left out in every
        // row. An empty alias gives bare names.
        QTest::addColumn<bool>("withGroup");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("tmpAlias");
        QTest::addColumn<QString>("targetAlias");
        QTest::addColumn<QString>("tmpColumns");
        QTest::addColumn<QString>("targetColumns");
        // price is mapped, min_quantity (role 8) is not, the group (role 2) is not, term is a
        // constant; code (role 3) is mapped; note belongs to another table.
        QTest::newRow("mode 0, all") << false << 0 << 2 << u"pft"_s << u"p"_s
                                     << u"pft.price_prov, pft.min_quantity, pft.term"_s
                                     << u"p.price_prov, p.min_quantity, p.term"_s;
        QTest::newRow("mode 0, unmapped") << false << 0 << 0 << u"pft"_s << u"p"_s << u"pft.min_quantity"_s
                                          << u"p.min_quantity"_s;
        QTest::newRow("mode 0, mapped or constant") << false << 0 << 1 << u""_s << u""_s
                                                    << u"price_prov, term"_s << u"price_prov, term"_s;
        QTest::newRow("mode 10 takes every role") << false << 10 << 2 << u"t"_s << u""_s
                                                  << u"t.code, t.price_prov, t.min_quantity, t.ppg_name, t.term"_s
                                                  << u"code, price_prov, min_quantity, prodgrp, term"_s;
        // The discount-group variant lists the group column only among the unmapped ones, under
        // its target name prodgrp.
        QTest::newRow("group variant, unmapped") << true << 0 << 0 << u"t"_s << u"p"_s
                                                 << u"t.min_quantity, t.ppg_name"_s << u"p.min_quantity, p.prodgrp"_s;
        QTest::newRow("group variant, all") << true << 0 << 2 << u"t"_s << u"p"_s
                                            << u"t.price_prov, t.min_quantity, t.term"_s
                                            << u"p.price_prov, p.min_quantity, p.term"_s;
    }
    void columnLists()
    {
        QFETCH(bool, withGroup);
        QFETCH(int, mode);
        QFETCH(int, filter);
        QFETCH(QString, tmpAlias);
        QFETCH(QString, targetAlias);
        QFETCH(QString, tmpColumns);
        QFETCH(QString, targetColumns);
        // Each row gets a fresh set: code and price mapped, min_quantity and group unmapped, group
        // renamed to prodgrp in the target, note aimed at detail, and term a constant.
        TSelCols set;
        AddCol(set, u"Код"_s, u"col_detail_code"_s, u"code"_s, 3)->FileColumn = u"F1"_s;
        AddCol(set, u"Цена"_s, u"col_price_prov"_s, u"price_prov"_s, 1)->FileColumn = u"F2"_s;
        AddCol(set, u"Мин. партия"_s, u"col_min_quantity"_s, u"min_quantity"_s, 8);
        AddCol(set, u"Группа"_s, u"col_ppg_name"_s, u"ppg_name"_s, 2)->TargetField = u"prodgrp"_s;
        TSelCol* note = AddCol(set, u"Заметка"_s, u"col_note"_s, u"note"_s, 1);
        note->TargetTable = u"detail"_s;
        AddCol(set, u"Срок"_s, u"col_term"_s, u"term"_s, 1)->UseConstant = true;
        const TColumnLists lists =
            withGroup ? set.BuildColumnListsWithDiscountGroup(u"price"_s, tmpAlias, targetAlias, mode, filter)
                      : set.BuildColumnLists(u"price"_s, tmpAlias, targetAlias, mode, filter);
        QCOMPARE(lists.TmpColumns, tmpColumns);
        QCOMPARE(lists.TargetColumns, targetColumns);
    }

    void userValuesRoundTrip()
    {
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        const qint64 id = InsertList();
        PriceColumns p;
        p.unmapped->FileColumn = u"keep me"_s;
        // LoadUserValues copies the stored choices into the columns; the checks below follow the
        // row InsertList wrote.
        p.set.LoadUserValues(Load(id));

        // The stored ' F1 ' comes back trimmed.
        QCOMPARE(p.code->FileColumn, u"F1"_s);
        QCOMPARE(p.producer->FileColumn, u"F2"_s);
        QVERIFY(p.producer->UseConstant);
        QCOMPARE(p.producer->ConstantId, u"5"_s);
        QCOMPARE(p.producer->ConstantName, u"Bosch"_s);
        QCOMPARE(p.producer->OemMode, 2);
        QCOMPARE(p.price->FileColumn, u"F3"_s);
        QCOMPARE(p.group->FileColumn, QString());
        // With for_provider 0, the provider gets no constant and no id.
        QVERIFY(!p.provider->UseConstant);
        QCOMPARE(p.provider->FileColumn, QString());  // it only takes constants
        QCOMPARE(p.provider->ConstantId, QString());
        QVERIFY(p.clrest->UseConstant);
        // clrest 1 turns the constant on and gives the fixed name.
        QCOMPARE(p.clrest->ConstantName, u"с очисткой"_s);
        QCOMPARE(p.unmapped->FileColumn, u"keep me"_s);  // nothing stored, nothing read
        // A load without errors shows no box and writes nothing to the log.
        QVERIFY(prompts_.boxes.isEmpty());
        QVERIFY(ReadFile(LogPath()).isEmpty());

        // Each kind of change is then saved: a padded file column, one constant switched off and
        // another on, and a file column name with an apostrophe, a colon and a backslash that must
        // reach the database unchanged.
        p.code->FileColumn = u" F4 "_s;
        p.producer->UseConstant = false;
        p.producer->FileColumn = u"F5"_s;
        p.producer->OemMode = 0;
        p.price->FileColumn = u"Цена 'опт': \\руб"_s;  // file column names come from the file
        p.provider->UseConstant = true;
        p.provider->ConstantId = u"7"_s;
        p.clrest->UseConstant = false;
        p.unmapped->FileColumn = u"F8"_s;
        TListRecord record = Load(id);
        // SaveUserValues only fills the record; Post writes it to the database.
        p.set.SaveUserValues(record);
        record.Post(conn_);

        const TListRecord back = Load(id);
        // The padded file column is saved trimmed.
        QCOMPARE(back.Text(u"col_detail_code"_s), u"F4"_s);
        QCOMPARE(back.Int(u"for_producer"_s), 0);
        QCOMPARE(back.Text(u"col_producer"_s), u"F5"_s);
        QCOMPARE(back.Int(u"prd_id"_s), 5);  // kept while the constant is off
        QCOMPARE(back.Int(u"UseOEM"_s), 0);
        QCOMPARE(back.Text(u"col_price_prov"_s), u"Цена 'опт': \\руб"_s);
        QCOMPARE(back.Int(u"for_provider"_s), 1);
        QCOMPARE(back.Int(u"provider_id"_s), 7);
        // PRV_NAME comes from the reload's join on the newly saved provider_id.
        QCOMPARE(back.Text(u"PRV_NAME"_s), u"Склад"_s);
        QCOMPARE(back.Text(u"col_provider"_s), u"F9"_s);  // the file column is left while a constant is used
        QCOMPARE(back.Int(u"clrest"_s), 0);

        // A fresh set loads the saved row, showing that the saved choices read back the same.
        PriceColumns again;
        again.set.LoadUserValues(back);
        QVERIFY(again.provider->UseConstant);
        QCOMPARE(again.provider->ConstantName, u"Склад"_s);
        QVERIFY(!again.producer->UseConstant);
        QCOMPARE(again.price->FileColumn, u"Цена 'опт': \\руб"_s);
    }

    // One unreadable column is logged, the others still load, and one box tells the operator.
    void missingColumnIsLoggedOnce()
    {
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        const qint64 id = InsertList();
        TSelCols set;
        TSelCol* code = AddCol(set, u"Код детали"_s, u"col_detail_code"_s, u"code"_s, 3);
        AddCol(set, u"Пропавшая"_s, u"col_missing"_s, u"missing"_s, 1);
        TSelCol* producer = AddCol(set, u"Производитель"_s, u"col_producer"_s, u"producer"_s, 4);
        MakeConstant(producer, u"for_producer"_s, u"prd_id"_s, u"PRD_NAME"_s);
        TSelCol* last = AddCol(set, u"Цена"_s, u"col_price_prov"_s, u"price_prov"_s, 1);
        last->TargetTable = u"price_raw"_s;

        // col_missing is not a pricelist column. Its failure is logged, and loading goes on with
        // the producer and price columns after it.
        set.LoadUserValues(Load(id));
        QCOMPARE(code->FileColumn, u"F1"_s);
        QVERIFY(producer->UseConstant);
        QCOMPARE(producer->ConstantName, u"Bosch"_s);
        QCOMPARE(last->FileColumn, u"F3"_s);

        const QByteArray log = ReadFile(LogPath());
        // The log is searched for the bytes ToCp1251 produces for the error text, which must
        // appear exactly once.
        QCOMPARE(log.count(ToCp1251(u"Ошибка при заполнениии значений колонок"_s)), 1);
        QVERIFY(log.contains("col_missing"));
        QCOMPARE(prompts_.boxes.size(), 1);
        QCOMPARE(prompts_.boxes[0].text, u"Обнаружены ошибки при чтении столбцов"_s);
        // The caption names price_raw, the TargetTable of the set's last column, not the price
        // table of the failing column.
        QCOMPARE(prompts_.boxes[0].caption, u"SelCols::LoadUserValues - Таблица price_raw"_s);
        QCOMPARE(prompts_.boxes[0].flags, mb::Ok);
        QCOMPARE(prompts_.boxes[0].timeoutMs, 0);
    }

    void savingAnUnknownColumnFails()
    {
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        TListRecord record = Load(InsertList());
        TSelCols set;
        AddCol(set, u"Пропавшая"_s, u"col_missing"_s, u"missing"_s, 1)->FileColumn = u"F1"_s;
        // On save, a MapField the record lacks raises TDbError instead of being logged as it is on
        // load.
        QVERIFY_THROWS_EXCEPTION(TDbError, set.SaveUserValues(record));
    }
};

// Runs the slots without a GUI application object; the moc include supplies the Q_OBJECT code for
// this class.
QTEST_GUILESS_MAIN(TestSelCols)
#include "tst_selcols.moc"
