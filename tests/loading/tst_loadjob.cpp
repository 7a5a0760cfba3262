/*
 * End-to-end tests of TLoadJob against a test database. Each slot registers a data file and a
 * detaillist row, builds a job through MakeJob with the TestList kind and a recording TestView,
 * and runs it with Load. It then checks the outcome, the rows merged into detail, the list
 * record's columns, the upload sessions and work tables left behind, and the boxes the operator
 * was shown. TestList's static switches, reset in init, let a slot add SQL to the work table, run
 * extra service operations before the merge, force the column check, or map header fields. Views
 * are created by the job and go with it, so what they saw is kept in a TViewLog owned by the
 * fixture.
 */
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/config.h"
#include "base/inifile.h"
#include "catalogue/mergechooser.h"
#include "catalogue/mergenewproducers.h"
#include "columns/listrecord.h"
#include "db/dbsession.h"
#include "loading/listdata.h"
#include "loading/loadjob.h"
#include "loading/loadthread.h"
#include "loading/progressview.h"
#include "loading/sessionhelper.h"
#include "loading/uploadslogger.h"
#include "recordingprompts.h"
#include "testdatabase.h"
#include "xlsxbook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace velmar;
using velmar::test::RecordingPrompts;
using velmar::test::TestDatabase;
using velmar::test::WriteXlsxBook;

namespace {

// A small list kind on the nomenclature table: code, producer, name and price from the
// file, merged into detail by one statement. What a test needs to provoke is switchable.
class TestList : public TListData {
public:
    // fileColumns is read here, when the job creates the list, so a slot must set it before the
    // load. WriteBook does this for workbooks.
    explicit TestList(TListRecord* record, std::unique_ptr<TFileData> file) : TListData(record, std::move(file))
    {
        code = AddColumn(QStringLiteral("code"), QStringLiteral("char(50) default NULL"), 3, fileColumns.value(0));
        // Rows with an empty code are skipped; skipsLeadingRowsAndRowsWithoutCode relies on this.
        code->SkipRowIfEmpty = true;
        AddColumn(QStringLiteral("producer"), QStringLiteral("char(40) default NULL"), 4, fileColumns.value(1));
        AddColumn(QStringLiteral("name"), QStringLiteral("char(80) default NULL"), 1, fileColumns.value(2));
        AddColumn(QStringLiteral("price_prov"), QStringLiteral("decimal(15,2) default NULL"), 1, fileColumns.value(3))
            ->DataType = TSelCol::NumberType;
        // weightColumn is empty unless a slot names a file column. The divisor turns grams into
        // kilograms, so a cell of 1500 is stored as 1.5.
        TSelCol* weight = AddColumn(QStringLiteral("weight"), QStringLiteral("FLOAT default NULL"), 1, weightColumn);
        weight->DataType = TSelCol::NumberType;
        weight->Divisor = 1000;
    }

    void LoadSettings() override
    {
        TListData::LoadSettings();
        // ListId comes from the record's detaillist_id after the base settings load, and the merge
        // statement inserts it into detail.
        ListId = int(ListRecord->Int(QStringLiteral("detaillist_id")));
    }
    void CreateTempTable(TDbConnection& connection) override
    {
        // The base table is created first, then the slot's extra SQL runs with %1 replaced by the
        // work table's name.
        TListData::CreateTempTable(connection);
        if (!tableExtra.isEmpty())
            connection.Execute(tableExtra.arg(GetTempTableName()));
    }
    // The slot's operations come before the merge statement. Each Sql is copied before replace,
    // because replace changes the string in place and extraOps is shared by every list.
    int AddServOps() override
    {
        for (const TServOp& op : extraOps)
            ServOps.Add(TServOp(op.Kind, op.Caption, QString(op.Sql).replace(QStringLiteral("%T"), GetTempTableName())));
        // The caption doubles as the stage text. Slots look for it in the stage log to tell
        // whether the merge ran.
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Добавление новых деталей..."),
                            QStringLiteral("INSERT INTO detail (detaillist_id, code, prd_id, name) SELECT ") +
                                QString::number(ListId) + QStringLiteral(", pft.code, 1, pft.name FROM ") +
                                GetTempTableName() + QStringLiteral(" pft")));
        return int(ServOps.Count());
    }
    QString GetListTableName() const override { return QStringLiteral("detaillist"); }
    // nullPriceCheck sets priceList, so the list is checked as a price list and the share of
    // missing prices is measured.
    bool ReplacesOwnPositions() const override { return priceList; }
    // With a loaded file date, the job writes loaded_file_date. loadsAndRecordsTheOutcome and
    // updateOnlySkipsAnUnchangedFile read it.
    bool HasLoadedFileDate() const override { return true; }
    bool IsProducerCountSuspicious(TDbConnection&) override { return suspicious; }

    TSelCol* AddColumn(const QString& tmpName, const QString& type, quint8 role, const QString& fileColumn)
    {
        auto col = std::make_unique<TSelCol>();
        col->TmpName = tmpName;
        col->TmpType = type;
        col->Role = role;
        col->FileColumn = fileColumn;
        // With mapFields, each column maps to a field named hdr_<tmpName>, and the header text of
        // the file is stored and compared per field.
        if (mapFields)
            col->MapField = QStringLiteral("hdr_") + tmpName;
        return Columns.Add(std::move(col));
    }

    TSelCol* code;
    // Run on the new work table ("%1" is its name).
    inline static QString tableExtra;
    // Run before the merge ("%T" is the work table).
    inline static QList<TServOp> extraOps;
    inline static bool priceList = false;  // checked as a price list
    inline static bool suspicious = false;
    // The columns name fields (none of the list table's), so that the file's header is compared.
    inline static bool mapFields = false;
    // The file column of a weight in grams, stored in kilograms; none by default.
    inline static QString weightColumn;
    // The file columns of code, producer, name and price.
    inline static QStringList fileColumns;
};

// What the load showed, kept by the test: the view itself goes with the load.
struct TViewLog {
    // stages, errorPages and positions are appended in the load thread and read by the test
    // thread, so they are guarded by the mutex. The page counter is atomic instead.
    QMutex mutex;
    QStringList stages;
    QStringList errorPages;
    QList<int> positions;
    std::atomic<int> mergePages{0};
};

// The hooks let a slot set CancelRequested or ContinueRequested from the load thread at a chosen
// stage or page.
class TestView : public IProgressView {
public:
    explicit TestView(TViewLog& log) : log_(log) {}

    // Called in the load thread with the stage about to run.
    std::function<void(TestView&, const QString&)> onStage;
    std::function<void(TestView&)> onErrorPage;
    std::function<void(TestView&)> onMergePage;

    void ShowMainPage() override {}
    // The text is recorded under the lock, and the hook runs only after the lock is released, so a
    // hook may call back into the view.
    void ShowErrorPage(const QString& text) override
    {
        {
            QMutexLocker lock(&log_.mutex);
            log_.errorPages << text;
        }
        if (onErrorPage)
            onErrorPage(*this);
    }
    void ShowMergePage() override
    {
        // Counted atomically because it is read from the test thread after the load.
        ++log_.mergePages;
        if (onMergePage)
            onMergePage(*this);
    }
    void SetProgress(int, int position) override
    {
        QMutexLocker lock(&log_.mutex);
        log_.positions << position;
    }
    void ShowProgressBar(bool) override {}
    void SetStage(const QString& text) override
    {
        {
            QMutexLocker lock(&log_.mutex);
            // A stage reported several times in a row is logged once, which keeps the stages.mid
            // comparison in loadsAndRecordsTheOutcome stable.
            if (log_.stages.isEmpty() || log_.stages.back() != text)
                log_.stages << text;
        }
        if (onStage)
            onStage(*this, text);
    }
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString&) override {}

private:
    TViewLog& log_;
};

// Records what the load offers for merging and chooses nothing.
class TestChooser : public IMergeChooser {
public:
    // Keeps the names of the producers in lists.Lishnie from the latest offer and counts the
    // offers.
    void Offer(const TMergeLists& lists) override
    {
        offered = QStringList();
        for (const TProducer& producer : lists.Lishnie)
            offered << producer.prd_name;
        ++offers;
    }
    // No pairs are returned, so nothing is merged and the new producer survives unless the load is
    // undone.
    TPairOfProducersList GetMergePairs() override { return {}; }
    std::atomic<int> offers{0};
    QStringList offered;
};

// The CSV files and the upload log are in Windows-1251.
QByteArray Cp1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// "CODE;PRODUCER;NAME;PRICE" then one line per row.
QByteArray CsvRows(int count, const std::function<QString(int)>& code = {})
{
    QString text = QStringLiteral("CODE;PRODUCER;NAME;PRICE\r\n");
    for (int i = 1; i <= count; ++i)
        text += (code ? code(i) : QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'))) +
                QStringLiteral(";ORVAN;Деталь %1;%2\r\n").arg(i).arg(i * 1.5);
    return Cp1251(text);
}

}  // namespace

class TestLoadJob : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // The home, lock and config directories are put into the environment in initTestCase, so each
    // run gets its own schema.ini, locks and stored config.
    QTemporaryDir home_;
    QTemporaryDir locks_;
    QTemporaryDir config_;
    // Recreated in init, so each slot writes its data file into an empty directory.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TDbSession> session_;
    // A connection of the test's own, separate from the job's session, used to set up rows and to
    // inspect the results.
    TDbConnection check_;
    std::unique_ptr<RecordingPrompts> prompts_;
    // Created in init and deleted in cleanup. The views the job creates hold a reference to it, so
    // it must outlive each job of the slot.
    TViewLog* log_ = nullptr;
    std::function<void(TestView&)> setUpView_;
    int listId_ = 0;
    QString file_;

    // A NULL or missing value reads as "<null>", so checks can compare strings directly.
    QString value(const QString& sql) { return check_.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    int count(const QString& from) { return value(QStringLiteral("SELECT COUNT(*) FROM ") + from).toInt(); }
    bool tableExists(const QString& name)
    {
        return count(QStringLiteral("information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '") +
                     name + QLatin1Char('\'')) == 1;
    }
    // The upload sessions and the work tables there are, as "sessions/tables".
    QString sessionsAndWorkTables()
    {
        // The escaped underscores match only tables named upload_session_<something>, not
        // upload_sessions itself. "0/0" means no session row and no work table are left.
        return QStringLiteral("%1/%2").arg(count(QStringLiteral("upload_sessions"))).arg(count(QStringLiteral(
            "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE 'upload\\_session\\_%'")));
    }
    QString listValue(const QString& column)
    {
        return value(QStringLiteral("SELECT %1 FROM detaillist WHERE detaillist_id = %2").arg(column).arg(listId_));
    }

    // A data file in a directory of the test with one nomenclature list on it.
    void Register(const QByteArray& content, int skipRows = 0)
    {
        // The file is always parts.csv in the slot's directory, and an existing one is
        // overwritten.
        file_ = files_->filePath(QStringLiteral("parts.csv"));
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        RegisterFile(QStringLiteral("parts.csv"), skipRows);
    }
    // The list on file_ as it is, its table named so.
    void RegisterFile(const QString& table, int skipRows = 0)
    {
        // A datafile row is inserted first, and its LAST_INSERT_ID links the detaillist row, which
        // maps the CODE and PRODUCER file columns.
        check_.Execute(QStringLiteral("INSERT INTO datafile (filename) VALUES ('%1')").arg(file_));
        const QString datafile = value(QStringLiteral("SELECT LAST_INSERT_ID()"));
        // The arg calls fill the lowest placeholder first: datafile goes to %1, skipRows to %2,
        // and table to %3.
        check_.Execute(QStringLiteral("INSERT INTO detaillist (datafile_id, name, tablename, skipstr_num, "
                                      "col_detail_code, col_producer) "
                                      "VALUES (%1, 'Тестовая номенклатура', '%3', %2, 'CODE', 'PRODUCER')")
                           .arg(datafile)
                           .arg(skipRows)
                           .arg(table));
        // listId_ is the new detaillist row; listValue and MakeJob use it.
        listId_ = value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }

    TListKind Kind() const
    {
        TListKind kind;
        kind.table = QStringLiteral("detaillist");
        kind.caption = QStringLiteral("Загрузка номенклатуры");
        // The job builds its list through this factory, so every job in these tests loads a
        // TestList.
        kind.create = [](TListRecord* record, std::unique_ptr<TFileData> file) {
            return std::make_unique<TestList>(record, std::move(file));
        };
        return kind;
    }

    std::unique_ptr<TLoadJob> MakeJob(std::unique_ptr<TSessionHelper> resumed = nullptr)
    {
        // Each view the job asks for records into log_, and setUpView_ (if set) attaches the
        // slot's hooks before the job gets the view.
        auto job = std::make_unique<TLoadJob>(*session_, Kind(), listId_, [this](const TLoadTitles&) {
            auto view = std::make_unique<TestView>(*log_);
            if (setUpView_)
                setUpView_(*view);
            return view;
        });
        // A resumed session must be handed to the job before Execute.
        if (resumed)
            job->SetResumedSession(std::move(resumed));
        return job;
    }

    // Runs the given job, or a fresh one when none is given. If WaitFinished reports the job
    // unfinished, Running is returned instead of an outcome.
    TLoadJob::TOutcome Load(TLoadJob* job = nullptr)
    {
        std::unique_ptr<TLoadJob> own;
        if (!job) {
            own = MakeJob();
            job = own.get();
        }
        job->Execute();
        if (!job->WaitFinished())
            return TLoadJob::TOutcome::Running;
        return job->Outcome();
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const auto& box : prompts_->boxes)
            texts << box.text;
        return texts;
    }

    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // These variables must be in place before anything reads configuration, locks or
        // schema.ini, which is why they are set once here.
        qputenv("VELMAR_LOCK_DIR", locks_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), home_.filePath(QStringLiteral("schema.ini"))));
        SetLogFileName(tmp_.filePath(QStringLiteral("velmar.log")));
        // TmpDir ends in a slash. Slots check that no .tsv batch file is left in it.
        App().TmpDir = tmp_.path() + QLatin1Char('/');
    }

    void init()
    {
        files_ = std::make_unique<QTemporaryDir>();
        // A fresh database per slot, so counts such as detail and upload_sessions start from zero.
        db_ = std::make_unique<TestDatabase>();
        check_.Open(db_->connectionString());
        session_ = std::make_unique<TDbSession>();
        session_->DBConnectionString = db_->connectionString();
        session_->DBUsername = db_->account().user;
        session_->IM_Base = db_->shopDatabase();
        // Full access mode. restrictedOperatorLoadsOnlyKnownParts narrows it to price_upload.
        session_->AccessMode = QStringLiteral("all");
        session_->Connection().Open(db_->connectionString());
        session_->Connection().Execute(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
        prompts_ = std::make_unique<RecordingPrompts>();
        log_ = new TViewLog;
        // Config is global, and slots change BulkUpload and the check limits, so it is reset to
        // defaults here.
        Config() = TConfig();
        TestList::tableExtra.clear();
        TestList::extraOps.clear();
        TestList::priceList = false;
        TestList::suspicious = false;
        TestList::mapFields = false;
        TestList::weightColumn.clear();
        // CsvRows writes these header names. WriteBook replaces them for workbooks.
        TestList::fileColumns = {QStringLiteral("CODE"), QStringLiteral("PRODUCER"), QStringLiteral("NAME"),
                                 QStringLiteral("PRICE")};
    }

    // Sessions and connections are closed before the test database is dropped, and the uploads
    // logger is cleared because loadsAndRecordsTheOutcome installs one.
    void cleanup()
    {
        setUpView_ = nullptr;
        delete log_;
        log_ = nullptr;
        prompts_.reset();
        session_.reset();
        check_.Close();
        db_.reset();
        files_.reset();
        App().automation.reset();
        SetUploadsLogger(nullptr);
    }

    void loadsAndRecordsTheOutcome()
    {
        const QString success = tmp_.filePath(QStringLiteral("success.log"));
        const QString failure = tmp_.filePath(QStringLiteral("failure.log"));
        QFile ini(tmp_.filePath(QStringLiteral("velmar.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The uploads log template yields lines of the form message|list table|list id|list name,
        // as the success line checked below shows.
        ini.write(QStringLiteral("[upload_log]\nuse_upload_log=1\nsuccess_file=%1\nerror_file=%2\n"
                                 "template=$MESSAGE$|$LIST_TYPE$|$LIST_ID$|$NAME$\n")
                      .arg(success, failure)
                      .toUtf8());
        ini.close();
        IniFile settings;
        QVERIFY(settings.Load(ini.fileName()));
        SetUploadsLogger(std::make_unique<TUploadsLogger>(settings));

        Register(CsvRows(5));
        auto job = MakeJob();
        // Five rows read, loaded and merged, with no message on success.
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Loaded);
        QCOMPARE(job->Rows(), 5);
        QCOMPARE(job->Message(), QString());

        QCOMPARE(count(QStringLiteral("detail")), 5);
        QCOMPARE(value(QStringLiteral("SELECT name FROM detail WHERE code = 'C00003'")), QStringLiteral("Деталь 3"));
        QVERIFY(listValue(QStringLiteral("refresh_date")) != QLatin1String("<null>"));
        QVERIFY(listValue(QStringLiteral("load_time")) != QLatin1String("<null>"));
        QCOMPARE(listValue(QStringLiteral("load_comment")), QStringLiteral("<null>"));
        // FormatSqlDateTime wraps the time in quotes, so the stored value is quoted the same way
        // before comparing. The stored date is the data file's write time.
        QCOMPARE(QLatin1Char('\'') + listValue(QStringLiteral("loaded_file_date")) + QLatin1Char('\''),
                 FormatSqlDateTime(GetFileWriteTime(file_)));
        // The first eight characters of NOW()+0 are the day as digits. The job's start timestamp
        // must begin with the same day.
        QCOMPARE(value(QStringLiteral("SELECT NOW() + 0")).left(8), StartTimeStamp().left(8));
        // The session is gone with its work table.
        QCOMPARE(sessionsAndWorkTables(), QStringLiteral("0/0"));
        // The success line is written in Windows-1251 and ends in CRLF, and no failure file is
        // created.
        QCOMPARE(FromCp1251(ReadAll(success)),
                 QStringLiteral("Загрузка завершена Строк в файле: 5, загружено во временную таблицу: 5.|detaillist|%1|"
                                "Тестовая номенклатура\r\n")
                     .arg(listId_));
        QVERIFY(!QFile::exists(failure));
        QCOMPARE(log_->stages.first(), QStringLiteral("Инициализация..."));
        // After initialisation, the stages run in this order: open the file, count rows, create
        // the work table, read, and wait for the inserter.
        QCOMPARE(log_->stages.mid(1, 5), (QStringList{QStringLiteral("Открытие файла прайс-листа..."),
                                                      QStringLiteral("Подсчет числа строк в файле..."),
                                                      QStringLiteral("Создание временной таблицы..."),
                                                      QStringLiteral("Чтение файла..."),
                                                      QStringLiteral("Ожидание окончания процесса вставки данных...")}));
        QVERIFY(log_->stages.contains(QStringLiteral("Проверка корректности разметки колонок...")));
        QVERIFY(log_->stages.contains(QStringLiteral("Добавление новых деталей...")));
        QCOMPARE(log_->stages.last(), QStringLiteral("Закрытие файла..."));
        // The start question is not asked in this run: nothing is unattended, so it is.
        QCOMPARE(prompts_->boxes.first().caption, QStringLiteral("Внимание"));
        // The start question ends with the update mode, which reads "all" here because the session
        // has full access.
        QVERIFY(prompts_->boxes.first().text.endsWith(QStringLiteral("Режим обновления Номенклатуры: все\n")));
        QCOMPARE(prompts_->boxes.last().caption, QStringLiteral("Завершение загрузки"));
        SetUploadsLogger(nullptr);
    }

    // Each batch records the rows consumed with it: one log line per batch. INSERTs take
    // 501 rows; LOAD DATA batches are bigger.
    void batches_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("bulk");
        QTest::addColumn<QList<int>>("progress");
        // INSERT batches hold 501 rows, so 1002 rows log 501 and 1002, and 1003 rows add a final
        // 1003. LOAD DATA batches hold 20000, so 1003 rows log once and 20001 log 20000 and 20001.
        QTest::newRow("1002 rows by INSERT") << 1002 << false << QList<int>{501, 1002};
        QTest::newRow("1003 rows by INSERT") << 1003 << false << QList<int>{501, 1002, 1003};
        QTest::newRow("1003 rows by LOAD DATA") << 1003 << true << QList<int>{1003};
        QTest::newRow("20001 rows by LOAD DATA") << 20001 << true << QList<int>{20000, 20001};
    }
    void batches()
    {
        QFETCH(int, rows);
        QFETCH(bool, bulk);
        QFETCH(QList<int>, progress);
        Config().BulkUpload = bulk;
        // The trigger logs every change of upload_sessions.loaded, so progress_log gets one row
        // per stored batch.
        check_.Execute(QStringLiteral("CREATE TABLE progress_log (seq INT AUTO_INCREMENT PRIMARY KEY, loaded INT)"));
        check_.Execute(QStringLiteral("CREATE TRIGGER progress_logger AFTER UPDATE ON upload_sessions FOR EACH ROW "
                                      "INSERT INTO progress_log (loaded) SELECT NEW.loaded FROM DUAL "
                                      "WHERE NEW.loaded <> OLD.loaded"));
        Register(CsvRows(rows));
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        QList<int> logged;
        TDbQuery q = check_.Query(QStringLiteral("SELECT loaded FROM progress_log ORDER BY seq"));
        while (q.Next())
            logged << int(q.Int(0));
        QCOMPARE(logged, progress);
        QCOMPARE(count(QStringLiteral("detail")), rows);
        // The rows' file lives only while the rows go up.
        QCOMPARE(QDir(App().TmpDir).entryList({QStringLiteral("*.tsv")}), QStringList());
    }

    // The same hostile file loaded by INSERTs and by LOAD DATA leaves the same bytes in the
    // work table: quotes, backslashes, control characters, characters the table's code
    // page lacks, Windows-1251 text, numbers of every shape and numbers divided on the server.
    void hostileCellsBothWays_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Each row tests one kind of cell. Q10's name gets %1, filled with text the chosen
        // encoding can carry.
        const QString rows = QStringLiteral(
            "CODE;PRODUCER;NAME;PRICE;WEIGHT\r\n"
            "Q1;O'NEIL;\"кавычки \"\"двойные\"\" и 'одинарные' '' \"\"\";1,5;1500\r\n"
            "Q2;BACK\\SLASH;\\N \\\\ \\' \\0 \\n \\t конец\\;-0;-0\r\n"
            "Q3;ТАБ;\"таб\tвнутри\tячейки\";007;007\r\n"
            "Q4;CRLF;\"строка 1\r\nстрока 2\rстрока 3\nстрока 4\";.5;.5\r\n"
            "Q5;NUL;\"ноль\x01\x1a\x7f\";5.;5.\r\n"
            "Q6;ЁЖИК;Щука ёжик ЪЬЭЮЯ № € «»;1 234 567,891;1 234 567,891\r\n"
            "Q7;;пустой производитель;;\r\n"
            "Q8;X;NULL;руб.;г\r\n"
            "Q9;X;\\N;99999999999999999999;99999999999999999999\r\n"
            "Q10;X;%1;0,0005;0,5\r\n"
            "Q11;X;\"  пробелы по краям  \";-12,345;1234,5\r\n");
        // A byte order mark leads the UTF-8 variant.
        QByteArray utf8 = QStringLiteral("\uFEFF").toUtf8() +
                          rows.arg(QStringLiteral("эмодзи \U0001F600 и иероглиф 漢 и ẞ")).toUtf8();
        // A NUL byte cannot be written in a QString literal's middle above: it goes in here.
        utf8.replace("\x01", QByteArray("\0\x01", 2));
        QTest::newRow("utf-8") << utf8;
        // The Windows-1251 variant fills Q10 with characters that code page has.
        QTest::newRow("windows-1251") << Cp1251(rows.arg(QStringLiteral("Ђ ђ Ѓ ѓ ‰ Љ Њ Ќ Ћ Џ")));
    }
    void hostileCellsBothWays()
    {
        QFETCH(QByteArray, file);
        // Enables the weight column, so the numbers divided on the server take part too.
        TestList::weightColumn = QStringLiteral("WEIGHT");
        // The cleanup would strip the control characters before they reach the server.
        Config().DeleteUnprintableSymbols = false;
        // The national-symbol and Cyrillic conversions are off as well, so the bytes reach the
        // work table as read.
        Config().AutoConvertNationalSymbols = false;
        Config().ConvertCyrillicSymbols = false;
        Register(file);
        const QString columns = QStringLiteral("code, producer, name, price_prov, weight");
        const QStringList ways = {QStringLiteral("insert"), QStringLiteral("bulk")};
        QMap<QString, QStringList> stored;
        for (const QString& way : ways) {
            Config().BulkUpload = way == QLatin1String("bulk");
            // Creates kept_insert or kept_bulk as a copy of the work table's structure. The
            // literal %1 passed as the second argument survives for CreateTempTable to replace
            // with the table name.
            TestList::tableExtra = QStringLiteral("CREATE TABLE kept_%1 LIKE %2").arg(way, QStringLiteral("%1"));
            // The parts of the first way go, so that the second merges its own rows.
            TestList::extraOps = {TServOp(TServOp::Statement, QStringLiteral("Копия"),
                                          QStringLiteral("INSERT INTO kept_%1 SELECT * FROM %T").arg(way)),
                                  TServOp(TServOp::Statement, QStringLiteral("Очистка"),
                                          QStringLiteral("DELETE FROM detail"))};
            // COM_LOAD counts LOAD DATA statements on the server. A rise across the bulk load
            // shows that the rows went up that way and not through the INSERT fallback.
            const qint64 loadsBefore = value(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                                            "WHERE VARIABLE_NAME = 'COM_LOAD'")).toLongLong();
            auto job = MakeJob();
            QVERIFY2(Load(job.get()) == TLoadJob::TOutcome::Loaded, qPrintable(job->Message()));
            const qint64 loadsAfter = value(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                                           "WHERE VARIABLE_NAME = 'COM_LOAD'")).toLongLong();
            if (Config().BulkUpload)
                QVERIFY2(loadsAfter > loadsBefore, "the rows did not go up by LOAD DATA");
            QStringList rows;
            // Each cell is compared as hex, with numbers cast to binary, so the comparison is byte
            // for byte. The readable CONCAT_WS after "#" only helps when a comparison fails.
            for (TDbQuery q = check_.Query(QStringLiteral("SELECT HEX(code), HEX(producer), HEX(name), "
                                                          "HEX(CAST(price_prov AS BINARY)), HEX(CAST(weight AS BINARY)), "
                                                          "CONCAT_WS('|', %1) FROM kept_%2").arg(columns, way));
                 q.Next();) {
                QStringList cells;
                for (int i = 0; i < 5; ++i)
                    cells << (q.IsNull(i) ? QStringLiteral("NULL") : q.Text(i));
                rows << cells.join(QLatin1Char('|')) + QStringLiteral("  # ") + q.Text(5);
            }
            stored[way] = rows;
        }
        // Q1 to Q11 are all stored, none skipped or merged away.
        QCOMPARE(stored[QStringLiteral("insert")].size(), 11);
        QCOMPARE(stored[QStringLiteral("bulk")], stored[QStringLiteral("insert")]);
        QStringList checksums;
        // The second column of CHECKSUM TABLE is the checksum; both copies must match.
        for (TDbQuery q = check_.Query(QStringLiteral("CHECKSUM TABLE kept_insert, kept_bulk")); q.Next();)
            checksums << q.Text(1);
        QCOMPARE(checksums.size(), 2);
        QCOMPARE(checksums[1], checksums[0]);
        // The hostile bytes did reach the table: the cases are not cleaned away.
        const auto name = [&](const QString& code) {
            return value(QStringLiteral("SELECT HEX(name) FROM kept_bulk WHERE code = '%1'").arg(code));
        };
        // Q5 must still hold the control bytes, with the NUL (0001) or without it (011A).
        QVERIFY2(name(QStringLiteral("Q5")).contains(QStringLiteral("0001")) ||
                     name(QStringLiteral("Q5")).contains(QStringLiteral("011A")),
                 qPrintable(name(QStringLiteral("Q5"))));
        QVERIFY2(name(QStringLiteral("Q3")).contains(QStringLiteral("09")), qPrintable(name(QStringLiteral("Q3"))));
        QVERIFY2(name(QStringLiteral("Q4")).contains(QStringLiteral("0D0A")), qPrintable(name(QStringLiteral("Q4"))));
        QVERIFY2(name(QStringLiteral("Q2")).contains(QStringLiteral("5C")), qPrintable(name(QStringLiteral("Q2"))));
    }

    // A server that refuses LOCAL INFILE costs the load its speed, not its rows: the rows go
    // up by INSERTs and the log says why.
    void refusedBulkUploadFallsBack()
    {
        // Turns local_infile off globally and back on in the destructor, which also runs when a
        // QCOMPARE returns early from the slot.
        struct LocalInfileOff {
            TDbConnection& c;
            explicit LocalInfileOff(TDbConnection& connection) : c(connection)
            {
                c.Execute(QStringLiteral("SET GLOBAL local_infile = 0"));
            }
            ~LocalInfileOff() { c.Execute(QStringLiteral("SET GLOBAL local_infile = 1")); }
        } off(check_);
        Config().BulkUpload = true;
        Register(CsvRows(1003));
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        QCOMPARE(count(QStringLiteral("detail")), 1003);
        const QString log = FromCp1251(ReadAll(tmp_.filePath(QStringLiteral("velmar.log"))));
        // The refusal is logged once, not once per batch, and all 1003 rows still arrive by
        // INSERT.
        QCOMPARE(log.count(QStringLiteral("LOAD DATA LOCAL INFILE недоступен")), 1);
        QCOMPARE(QDir(App().TmpDir).entryList({QStringLiteral("*.tsv")}), QStringList());
    }

    // A workbook of one sheet "Parts": a header row, then the rows with codes from code.
    void WriteBook(int rows, const QString& dimension, const std::function<QString(int)>& code = {})
    {
        // The callback writes the header at row 0 and data rows 1 to rows, then returns false. An
        // empty dimension writes no recorded range.
        file_ = files_->filePath(QStringLiteral("parts.xlsx"));
        int next = 0;
        WriteXlsxBook(
            file_, QStringLiteral("Parts"),
            [&](QStringList& cells) {
                if (next > rows)
                    return false;
                if (next == 0)
                    cells = {QStringLiteral("Код"), QStringLiteral("Производитель"), QStringLiteral("Наименование"),
                             QStringLiteral("Цена")};
                else
                    cells = {code ? code(next) : QStringLiteral("C%1").arg(next), QStringLiteral("ORVAN"),
                             QStringLiteral("Деталь %1").arg(next), QString::number(next * 1.5)};
                ++next;
                return true;
            },
            dimension);
        // Read from a sheet, the columns are named F1 to F4 by position, and TestList picks these
        // names up when the job creates it.
        TestList::fileColumns = {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("F4")};
    }

    // A workbook is read once: the count comes from the sheet's recorded range, and the
    // rows read give the real number when the range is wrong.
    void workbookRowCount_data()
    {
        QTest::addColumn<QString>("dimension");
        // The recorded ranges are right, too long, too short, a single cell, or absent; every case
        // must count the same 11 rows.
        QTest::newRow("right range") << QStringLiteral("A1:D11");
        QTest::newRow("range too long") << QStringLiteral("A1:D500");
        QTest::newRow("range too short") << QStringLiteral("A1:D3");
        QTest::newRow("a lone cell") << QStringLiteral("A1");
        QTest::newRow("no range") << QString();
    }
    void workbookRowCount()
    {
        QFETCH(QString, dimension);
        WriteBook(10, dimension);
        // A skip count of 1 passes over the header row of the sheet.
        RegisterFile(QStringLiteral("Parts$"), 1);
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Loaded);
        // Rows counts the header plus 10 data rows whatever range the sheet records, and the 10
        // data rows are merged.
        QCOMPARE(job->Rows(), 11);
        QCOMPARE(count(QStringLiteral("detail")), 10);
    }

    // A file whose header no longer matches the mapping is refused before a row is stored,
    // and the operator is offered the mapping dialog.
    void changedHeaderOffersTheMapping()
    {
        WriteBook(2, QString());
        TestList::mapFields = true;
        RegisterFile(QStringLiteral("Parts$"), 1);
        auto first = MakeJob();
        QVERIFY2(Load(first.get()) == TLoadJob::TOutcome::Loaded, qPrintable(first->Message()));
        // The signature is stored per mapped field and ordered by field name: hdr_code, hdr_name,
        // hdr_price_prov, hdr_producer. That gives this header order.
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(header_text ORDER BY field) FROM list_header_signature")),
                 QStringLiteral("Код,Наименование,Цена,Производитель"));

        // The name header is changed, so the stored «Наименование» is no longer found.
        test::WriteXlsxRows(file_, QStringLiteral("Parts"),
                            {{QStringLiteral("Код"), QStringLiteral("Производитель"), QStringLiteral("Описание"),
                              QStringLiteral("Цена")},
                             {QStringLiteral("NEW"), QStringLiteral("ORVAN"), QStringLiteral("Деталь"), QStringLiteral("1")}},
                            QString());
        prompts_->boxes.clear();
        // Ok answers the start question, and Yes accepts opening the mapping.
        prompts_->answers = {id::Ok, id::Yes};
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Failed);
        QVERIFY(job->MappingAsked());
        QVERIFY2(prompts_->boxes.last().text.startsWith(QStringLiteral(
                     "Файл изменился с тех пор, как были размечены колонки: не найдены заголовки «Наименование»")),
                 qPrintable(prompts_->boxes.last().text));
        QVERIFY(prompts_->boxes.last().text.endsWith(QStringLiteral("\n\nОткрыть разметку колонок?")));
        // Only the first load's rows are in detail, and no session or work table is left behind.
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(code ORDER BY code) FROM detail")), QStringLiteral("C1,C2"));
        QCOMPARE(sessionsAndWorkTables(), QStringLiteral("0/0"));
    }

    // An interrupted session holds rows of one state of its file. Changed meanwhile, the
    // file is loaded anew: never the old rows, never a mixture. Only a change that size and
    // time do not show reaches the resume question; the bytes tell it then.
    void changedFileIsLoadedAnew_data()
    {
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("sameSizeAndTime");
        QTest::newRow("text, other rows of the same count") << false << 1500 << false;
        QTest::newRow("text, same size and time, other bytes") << false << 1500 << true;
        QTest::newRow("workbook, other rows of the same count") << true << 1500 << false;
        QTest::newRow("workbook, a row more") << true << 1501 << false;
    }
    void changedFileIsLoadedAnew()
    {
        QFETCH(bool, workbook);
        QFETCH(int, rows);
        QFETCH(bool, sameSizeAndTime);
        Config().BulkUpload = false;
        const auto code = [](QChar letter, int i) { return letter + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); };
        // Row 700 carries BAD, which the work table's CHECK constraint refuses. With INSERT
        // batches of 501 the first batch is stored and the second fails.
        const auto first = [&](int i) { return i == 700 ? QStringLiteral("BAD") : code(u'C', i); };
        if (workbook) {
            WriteBook(1500, QStringLiteral("A1:D1501"), first);
            RegisterFile(QStringLiteral("Parts$"), 1);
        } else {
            Register(CsvRows(1500, first));
        }
        TestList::tableExtra = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT no_bad CHECK (code <> 'BAD')");
        QCOMPARE(Load(), TLoadJob::TOutcome::Failed);
        // The failed load leaves a session with stored rows to resume.
        QVERIFY(value(QStringLiteral("SELECT loaded FROM upload_sessions")).toInt() > 0);
        TestList::tableExtra.clear();

        // The original write time is kept so the same-size variant can restore it.
        const QDateTime written = QFileInfo(file_).lastModified();
        if (workbook) {
            WriteBook(rows, QStringLiteral("A1:D%1").arg(rows + 1), [&](int i) { return code(u'N', i); });
        } else {
            QFile f(file_);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (sameSizeAndTime) {
                // Only row 1 changes, from C00001 to N00001 of the same length, so the size is
                // unchanged, and the old write time is put back.
                f.write(CsvRows(1500, [&](int i) { return i == 1 ? code(u'N', i) : first(i); }));
                QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
            } else {
                f.write(CsvRows(rows, [&](int i) { return code(u'N', i); }));
            }
        }
        // Unanswered, the resume question keeps this once-tried session. Size or time changes drop
        // the session before the question is asked, so resumed is set only in the same-size case.
        prompts_->answers = {id::TimedOut};
        std::unique_ptr<TSessionHelper> resumed =
            ResumeInterruptedSession(*session_, QStringLiteral("detaillist"), listId_);
        QCOMPARE(bool(resumed), sameSizeAndTime);
        prompts_->answers.clear();
        // Resumed or not, the load must store only the new state of the file.
        QCOMPARE(Load(MakeJob(std::move(resumed)).get()), TLoadJob::TOutcome::Loaded);
        QCOMPARE(count(QStringLiteral("detail")), rows);
        if (sameSizeAndTime) {
            // In the same-size case the changed bytes are noticed and the file is loaded anew, so
            // the old C00001 is absent.
            QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(code) FROM detail WHERE code IN ('C00001', 'N00001')")),
                     QStringLiteral("N00001"));
        } else {
            QCOMPARE(count(QStringLiteral("detail WHERE code NOT LIKE 'N%'")), 0);
        }
        QCOMPARE(sessionsAndWorkTables(), QStringLiteral("0/0"));
    }

    void skipsLeadingRowsAndRowsWithoutCode()
    {
        // With a skip count of 2, K1 and K2 are passed over after the header, and K4 has no code.
        // That leaves K3, K5 and K6.
        Register(CsvRows(6, [](int i) { return i == 4 ? QString() : QStringLiteral("K%1").arg(i); }), 2);
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(code ORDER BY code) FROM detail")),
                 QStringLiteral("K3,K5,K6"));
    }

    void missingSourceFile()
    {
        Register(CsvRows(3));
        QVERIFY(QFile::remove(file_));
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Failed);
        // The message begins with the missing file's path followed by a colon.
        const QString prefix = QStringLiteral("Ошибка при получении строки подключения ") + file_ + QLatin1Char(':');
        QVERIFY2(job->Message().startsWith(prefix), qPrintable(job->Message()));
        // A failed load writes its message into load_comment and leaves load_time NULL.
        QCOMPARE(listValue(QStringLiteral("load_comment")), job->Message());
        QCOMPARE(listValue(QStringLiteral("load_time")), QStringLiteral("<null>"));
        QCOMPARE(count(QStringLiteral("detail")), 0);
        QVERIFY(prompts_->boxes.last().caption.startsWith(QStringLiteral("Ошибка при выполнении загрузки")));
        QCOMPARE(prompts_->boxes.last().text, job->Message());
        // Refused before a row was stored, it leaves nothing to resume.
        QCOMPARE(count(QStringLiteral("upload_sessions")), 0);
    }

    // A batch the server refuses ends the reading and the load; the rows stored before it
    // stay with the session, which a resume continues without reading them again.
    void failingBatchThenResume()
    {
        Config().BulkUpload = false;
        // Codes are C1 to C1500 with BAD at row 700, so the second INSERT batch of 501 fails.
        Register(CsvRows(1500, [](int i) { return i == 700 ? QStringLiteral("BAD") : QStringLiteral("C%1").arg(i); }));
        TestList::tableExtra = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT no_bad CHECK (code <> 'BAD')");
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Failed);
        QVERIFY2(job->Message().startsWith(QStringLiteral("Ошибка записи данных во временную таблицу: ")),
                 qPrintable(job->Message()));
        QVERIFY2(job->Message().contains(QStringLiteral("no_bad")), qPrintable(job->Message()));
        QCOMPARE(count(QStringLiteral("detail")), 0);
        // One batch of 501 rows is stored, after one attempt.
        QCOMPARE(value(QStringLiteral("SELECT CONCAT(loaded, '/', attempts) FROM upload_sessions")),
                 QStringLiteral("501/1"));
        const QString table = QStringLiteral("upload_session_") + value(QStringLiteral("SELECT id FROM upload_sessions"));
        QCOMPARE(count(table), 501);

        // The server takes the row now; the resume reads the same file from row 502 on.
        check_.Execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT no_bad").arg(table));
        TestList::tableExtra.clear();
        prompts_->answers = {id::TimedOut};
        std::unique_ptr<TSessionHelper> resumed =
            ResumeInterruptedSession(*session_, QStringLiteral("detaillist"), listId_);
        QVERIFY(resumed);
        QCOMPARE(prompts_->boxes.last().caption, QStringLiteral("Внимание!"));
        QCOMPARE(prompts_->boxes.last().text,
                 QStringLiteral("Была прервана загрузка: Номенклатура ") + file_ + QStringLiteral(" (parts.csv) \nВозобновить?"));
        // The resume question times out after 20 seconds.
        QCOMPARE(prompts_->boxes.last().timeoutMs, 20000);
        log_->positions.clear();
        QCOMPARE(Load(MakeJob(std::move(resumed)).get()), TLoadJob::TOutcome::Loaded);
        // Progress starts at 501, showing the stored rows are not read again.
        QCOMPARE(log_->positions.first(), 501);
        QCOMPARE(count(QStringLiteral("detail")), 1500);
        // No code appears twice, so the first 501 rows were not merged twice.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(DISTINCT code) FROM detail")), QStringLiteral("1500"));
        QCOMPARE(count(QStringLiteral("upload_sessions")), 0);
        QVERIFY(!tableExists(table));
    }

    // Unanswered, the resume question keeps a session tried once and drops one tried more
    // often; sessions of other lists are left alone.
    void resumeRule()
    {
        Register(CsvRows(3));
        TDbConnection& connection = session_->Connection();
        {
            // A session of another list, started once. Its helper goes out of scope while its row
            // stays.
            TSessionHelper other(connection, session_->DBUsername, QStringLiteral("detaillist"), listId_ + 100);
            other.StartAttempt();
        }
        check_.Execute(QStringLiteral("INSERT INTO detaillist (detaillist_id, name) VALUES (%1, 'other')").arg(listId_ + 100));
        int id = 0;
        {
            TSessionHelper twice(connection, session_->DBUsername, QStringLiteral("detaillist"), listId_);
            // Two attempts make this session one that an unanswered question drops.
            twice.StartAttempt();
            twice.StartAttempt();
            id = twice.Id();
            // The session's work table exists so that its removal can be checked.
            connection.Execute(QStringLiteral("CREATE TABLE upload_session_%1 (code char(50))").arg(id));
        }
        prompts_->answers = {id::TimedOut};
        QVERIFY(!ResumeInterruptedSession(*session_, QStringLiteral("detaillist"), listId_));
        // Only one question is asked, for this list's session. The other list's session keeps its
        // row.
        QCOMPARE(prompts_->boxes.size(), 1);
        QVERIFY(!tableExists(QStringLiteral("upload_session_%1").arg(id)));
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(listId) FROM upload_sessions")),
                 QString::number(listId_ + 100));
    }

    void cancelAtAStage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("reading") << QStringLiteral("Чтение файла...");
        QTest::newRow("waiting for the inserter") << QStringLiteral("Ожидание окончания процесса вставки данных...");
        QTest::newRow("checking") << QStringLiteral("Проверка корректности разметки колонок...");
    }
    void cancelAtAStage()
    {
        QFETCH(QString, stage);
        Register(CsvRows(2000));
        // The view asks to cancel when the slot's stage is shown, so the cancel arrives during
        // reading, waiting for the inserter, or checking.
        setUpView_ = [stage](TestView& view) {
            view.onStage = [stage](TestView& v, const QString& shown) {
                if (shown == stage)
                    v.CancelRequested = true;
            };
        };
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Cancelled);
        QCOMPARE(job->Message(), QStringLiteral("Загрузка отменена пользователем! \n"));
        QCOMPARE(listValue(QStringLiteral("load_comment")), job->Message());
        QCOMPARE(listValue(QStringLiteral("load_time")), QStringLiteral("<null>"));
        QCOMPARE(count(QStringLiteral("detail")), 0);
        // Closed: no resume is offered, the work table is gone.
        QCOMPARE(sessionsAndWorkTables(), QStringLiteral("0/0"));
        // No error box for a cancel.
        for (const auto& box : prompts_->boxes)
            QVERIFY(!box.caption.startsWith(QStringLiteral("Ошибка")));
    }

    // The connection the merge runs on dies half-way: its transaction is gone with it,
    // and the outcome still reaches the list record over a new connection.
    void connectionKilledDuringMerge()
    {
        Register(CsvRows(5));
        TestList::extraOps = {
            TServOp(TServOp::Statement, QStringLiteral("Первая запись"),
                    QStringLiteral("INSERT INTO detail (code, prd_id) VALUES ('BEFORE-KILL', 1)")),
            TServOp(TServOp::Statement, QStringLiteral("Долгая операция"), QStringLiteral("DO SLEEP(20)"))};
        std::atomic<bool> done{false};
        const OdbcAccount account = db_->account();
        // A separate admin connection polls the process list every 50 ms for the SLEEP statement
        // and kills the connection running it. done stops the polling if the load ends first.
        std::thread killer([&] {
            TDbConnection admin;
            admin.Open(account.connectionString());
            while (!done) {
                const std::optional<QString> victim = admin.QueryValue(QStringLiteral(
                    "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = 'DO SLEEP(20)'"));
                if (victim) {
                    admin.Execute(QStringLiteral("KILL CONNECTION ") + *victim);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        auto job = MakeJob();
        const TLoadJob::TOutcome outcome = Load(job.get());
        // The thread is stopped and joined before any check, so a failing QCOMPARE does not leave
        // it running.
        done = true;
        killer.join();
        QCOMPARE(outcome, TLoadJob::TOutcome::Failed);
        QVERIFY2(job->Message().startsWith(QStringLiteral("Не могу корректно записать данные!\nОШИБКА: ")),
                 qPrintable(job->Message()));
        QCOMPARE(listValue(QStringLiteral("load_comment")), job->Message());
        QCOMPARE(listValue(QStringLiteral("load_time")), QStringLiteral("<null>"));
        // The row inserted before the kill went with the killed transaction, so detail is empty.
        QCOMPARE(count(QStringLiteral("detail")), 0);
        // The session's connection answers again after the kill.
        QCOMPARE(session_->Connection().QueryValue(QStringLiteral("SELECT 1")), std::optional(QStringLiteral("1")));
    }

    void lockWaitTimeoutIsExplained()
    {
        Register(CsvRows(2));
        // SIGNAL raises an error carrying the lock-wait text, so the job's handling of that
        // message is tested without a real lock.
        TestList::extraOps = {TServOp(TServOp::Statement, QStringLiteral("Занято"),
                                      QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                                     "'Lock wait timeout exceeded; try restarting transaction'"))};
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Failed);
        // The operator is shown an explanation, while load_comment keeps the server's text.
        QVERIFY(prompts_->boxes.last().text.startsWith(QStringLiteral("Внимание! Ваше предыдущее действие")));
        const QString comment = listValue(QStringLiteral("load_comment"));
        QVERIFY2(comment.startsWith(QStringLiteral("Не могу корректно записать данные!\nОШИБКА: ")), qPrintable(comment));
        QVERIFY(comment.contains(QStringLiteral("Lock wait timeout exceeded")));
    }

    void columnCheck_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("answerContinue");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("comment");
        const QString warning = QStringLiteral("Число производителей превышает число кодов деталей !\nВозможно, "
                                               "перепутаны колонки производителя и кода детали.\nЖелательно проверить "
                                               "соответствие колонок файла.");
        // Continuing on the error page loads the rows with no comment. Cancelling stores the
        // cancel message followed by the warning. Unattended, the page is not shown and the load
        // fails with a short reason.
        QTest::newRow("continue") << false << true << int(TLoadJob::TOutcome::Loaded) << QStringLiteral("<null>");
        QTest::newRow("cancel") << false << false << int(TLoadJob::TOutcome::Cancelled)
                                << QStringLiteral("Загрузка отменена пользователем! \n") + warning;
        QTest::newRow("unattended") << true << false << int(TLoadJob::TOutcome::Failed)
                                    << QStringLiteral("Загрузка в командном режиме отменена:\nЧисло производителей "
                                                      "превышает число кодов деталей!");
    }
    void columnCheck()
    {
        QFETCH(bool, unattended);
        QFETCH(bool, answerContinue);
        QFETCH(int, outcome);
        QFETCH(QString, comment);
        if (unattended) {
            // YES=1 on the command line, with the run marked started and in progress, makes the
            // load unattended.
            App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=1,connection=Demo,YES=1"));
            App().automation->runStarted = true;
            App().automation->runInProgress = true;
        }
        Register(CsvRows(3));
        TestList::suspicious = true;
        setUpView_ = [answerContinue](TestView& view) {
            // The answer is given from the error page the column check shows.
            view.onErrorPage = [answerContinue](TestView& v) {
                (answerContinue ? v.ContinueRequested : v.CancelRequested) = true;
            };
        };
        QCOMPARE(int(Load()), outcome);
        QCOMPARE(log_->errorPages.size(), unattended ? 0 : 1);
        QCOMPARE(listValue(QStringLiteral("load_comment")), comment);
        // The three rows reach detail only when the load completes.
        QCOMPARE(count(QStringLiteral("detail")), outcome == int(TLoadJob::TOutcome::Loaded) ? 3 : 0);
    }

    // The share of rows without a price is asked about only above the limit, and an
    // unanswered question cancels the load.
    void nullPriceCheck_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("outcome");
        // Two of the four rows have no price, which is 50%. At a limit of 50 nothing is asked; at
        // 49 the question is asked, and a timeout cancels.
        QTest::newRow("at the limit") << 50 << 0 << false << int(TLoadJob::TOutcome::Loaded);
        QTest::newRow("above, yes") << 49 << id::Yes << true << int(TLoadJob::TOutcome::Loaded);
        QTest::newRow("above, timed out") << 49 << id::TimedOut << true << int(TLoadJob::TOutcome::Cancelled);
    }
    void nullPriceCheck()
    {
        QFETCH(int, limit);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, outcome);
        Config().PriceIncorrectDataMaxPercent = limit;
        TestList::priceList = true;
        QByteArray csv = "CODE;PRODUCER;NAME;PRICE\r\nA1;X;a;1\r\nA2;X;b;\r\nA3;X;c;2\r\nA4;X;d;\r\n";
        Register(csv);
        // The start question comes first, so the price question is boxes[1].
        prompts_->answers = {id::Ok};  // the start question
        if (asked)
            prompts_->answers << answer;
        auto job = MakeJob();
        QCOMPARE(int(Load(job.get())), outcome);
        const QString message =
            QStringLiteral("Количество некорректных данных в колонке \"Цена\" \nзагружаемого прайс-листа составляет 50.00%.");
        QCOMPARE(BoxTexts().contains(message + QStringLiteral("\n\nПродолжить загрузку?")), asked);
        if (asked) {
            const auto& box = prompts_->boxes[1];
            QCOMPARE(box.caption, QStringLiteral("Внимание!"));
            QCOMPARE(box.timeoutMs, 30000);
            // Yes and No buttons, with No (the second) as the default, and a 30-second timeout.
            QCOMPARE(box.flags & (mb::ButtonsMask | mb::DefaultMask), mb::YesNo | mb::DefButton2);
        }
        // The cancel message ends with the measured share.
        if (outcome == int(TLoadJob::TOutcome::Cancelled))
            QCOMPARE(job->Message(), QStringLiteral("Загрузка отменена пользователем! \n") + message);
    }

    // The producers a load creates are offered on the merge page, inside the load's
    // transaction; the operator's answer there goes on with the load or cancels it.
    void producerMergeStep_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("answerContinue");
        QTest::addColumn<int>("outcome");
        QTest::newRow("operator continues") << false << true << int(TLoadJob::TOutcome::Loaded);
        QTest::newRow("operator cancels") << false << false << int(TLoadJob::TOutcome::Cancelled);
        QTest::newRow("unattended") << true << false << int(TLoadJob::TOutcome::Loaded);
    }
    void producerMergeStep()
    {
        QFETCH(bool, unattended);
        QFETCH(bool, answerContinue);
        QFETCH(int, outcome);
        if (unattended) {
            App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=1,connection=Demo,YES=1"));
            App().automation->runStarted = true;
            App().automation->runInProgress = true;
        }
        // Producers 1 and 2 exist before the load, and the merge inserts parts with prd_id 1.
        check_.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name, isnew) VALUES (1, 'X', 0), "
                                      "(2, 'ORVAN', 0)"));
        Register(CsvRows(2));
        // An extra operation creates the new producer "ORVAN." flagged isnew, and the merge step
        // then offers it.
        TestList::extraOps = {TServOp(TServOp::Statement, QStringLiteral("Новый производитель"),
                                      QStringLiteral("INSERT INTO producers (prd_name, isnew) VALUES ('ORVAN.', 1)")),
                              TServOp(TServOp::MergeProducers, QString(), QString())};
        TestChooser chooser;
        setUpView_ = [answerContinue](TestView& view) {
            view.onMergePage = [answerContinue](TestView& v) {
                (answerContinue ? v.ContinueRequested : v.CancelRequested) = true;
            };
        };
        // The merge object must be attached before Execute, and it reports to the chooser.
        TNewProducersMerge merge(&chooser);
        auto job = MakeJob();
        job->SetProducersMerge(&merge);
        QCOMPARE(int(Load(job.get())), outcome);
        // Unattended, no offer is made and no merge page is shown, and the load goes on.
        QCOMPARE(chooser.offers.load(), unattended ? 0 : 1);
        QCOMPARE(log_->mergePages.load(), unattended ? 0 : 1);
        if (!unattended)
            QCOMPARE(chooser.offered, QStringList{QStringLiteral("ORVAN.")});
        // The new producer is kept only when the load completes; a cancel undoes it with the rest
        // of the transaction.
        QCOMPARE(count(QStringLiteral("producers WHERE prd_name = 'ORVAN.'")),
                 outcome == int(TLoadJob::TOutcome::Loaded) ? 1 : 0);
    }

    void updateOnlySkipsAnUnchangedFile()
    {
        // UpdateOnly=30 with a run in progress makes the load unattended and compares the file's
        // write time with the last loaded date.
        App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=1,connection=Demo,UpdateOnly=30"));
        App().automation->runInProgress = true;
        Register(CsvRows(2));
        const QDateTime written = GetFileWriteTime(file_);
        // The recorded date is 29 minutes 59 seconds before the write time, which is under the 30
        // minutes, so the load is skipped with nothing stored.
        check_.Execute(QStringLiteral("UPDATE detaillist SET loaded_file_date = %1")
                           .arg(FormatSqlDateTime(written.addSecs(-29 * 60 - 59))));
        QCOMPARE(Load(), TLoadJob::TOutcome::Skipped);
        QCOMPARE(count(QStringLiteral("detail")), 0);
        QCOMPARE(count(QStringLiteral("upload_sessions")), 0);
        // Exactly 30 minutes earlier is enough for the file to be loaded.
        check_.Execute(QStringLiteral("UPDATE detaillist SET loaded_file_date = %1")
                           .arg(FormatSqlDateTime(written.addSecs(-30 * 60))));
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        QCOMPARE(count(QStringLiteral("detail")), 2);
        // Unattended: no start question.
        QVERIFY(!BoxTexts().join(QString()).contains(QStringLiteral("Произвести загрузку данных?")));
    }

    void restrictedOperatorLoadsOnlyKnownParts()
    {
        // The price_upload access mode limits nomenclature updates to known parts, which is mode
        // 1.
        session_->AccessMode = QStringLiteral("price_upload");
        Register(CsvRows(1));
        // Cancel at the start question declines the load, but the mode is already set and saved to
        // the stored config.
        prompts_->answers = {id::Cancel};
        QCOMPARE(Load(), TLoadJob::TOutcome::Declined);
        QCOMPARE(Config().DetaliUpdateMode, 1);
        QVERIFY(prompts_->boxes.first().text.endsWith(QStringLiteral("Режим обновления Номенклатуры: только известные\n")));
        TConfig stored;
        stored.Load();
        QCOMPARE(stored.DetaliUpdateMode, 1);
    }

    void afterLoadCancelRollsBack()
    {
        Register(CsvRows(3));
        // Ok starts the load, and Cancel answers the question after loading, so the merge is
        // rolled back.
        prompts_->answers = {id::Ok, id::Cancel};
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Cancelled);
        QCOMPARE(count(QStringLiteral("detail")), 0);
        QVERIFY(listValue(QStringLiteral("load_comment")).startsWith(QStringLiteral("Загрузка отменена пользователем!")));
    }

    // A file that does not fit its mapping, or has nothing to load, fails before the merge:
    // it never "loads" zero rows over the list.
    void fileThatDoesNotMatchItsMapping_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QString noCode = QStringLiteral("В файле нет столбца CODE");
        const QString noRows = QStringLiteral("В файле нет строк с данными для загрузки.");
        // A renamed or unreadable header loses the CODE column. A file with a header only, or with
        // no code in any row, has no rows to load.
        QTest::newRow("renamed code column") << Cp1251(QStringLiteral("KOD;PRODUCER;NAME;PRICE\r\nC1;ORVAN;Деталь;1\r\n"))
                                             << noCode;
        QTest::newRow("random bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01\x02;\xff\xfe\r\nzz;yy\r\n", 27)
                                      << noCode;
        QTest::newRow("header only") << Cp1251(QStringLiteral("CODE;PRODUCER;NAME;PRICE\r\n")) << noRows;
        QTest::newRow("no row has a code") << Cp1251(QStringLiteral("CODE;PRODUCER;NAME;PRICE\r\n;ORVAN;Деталь;1\r\n"))
                                           << noRows;
    }
    void fileThatDoesNotMatchItsMapping()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Register(content);
        // The KEPT row shows that a failed file does not wipe the list's existing parts.
        check_.Execute(QStringLiteral("INSERT INTO detail (detaillist_id, code, prd_id) VALUES (%1, 'KEPT', 1)").arg(listId_));
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Failed);
        QVERIFY2(job->Message().contains(message), qPrintable(job->Message()));
        QVERIFY(!log_->stages.contains(QStringLiteral("Добавление новых деталей...")));
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(code) FROM detail")), QStringLiteral("KEPT"));
        // Nothing was stored: nothing is left to resume.
        QCOMPARE(sessionsAndWorkTables(), QStringLiteral("0/0"));
    }

    // A long merge statement is interrupted by the cancel, and what ran before it is undone.
    void cancelDuringAMergeStatement()
    {
        Register(CsvRows(5));
        TestList::extraOps = {
            TServOp(TServOp::Statement, QStringLiteral("Первая запись"),
                    QStringLiteral("INSERT INTO detail (code, prd_id) VALUES ('BEFORE-CANCEL', 1)")),
            TServOp(TServOp::Statement, QStringLiteral("Долгая операция"), QStringLiteral("DO SLEEP(60)"))};
        setUpView_ = [](TestView& view) {
            view.onStage = [](TestView& v, const QString& stage) {
                // The cancel is asked for when the sleeping statement's caption is shown as a
                // stage.
                if (stage == QStringLiteral("Долгая операция"))
                    v.CancelRequested = true;
            };
        };
        QElapsedTimer clock;
        clock.start();
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Cancelled);
        // Ten seconds against a 60-second sleep shows the running statement was interrupted and
        // not waited out.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(count(QStringLiteral("detail")), 0);
        QVERIFY(!log_->stages.contains(QStringLiteral("Добавление новых деталей...")));
        QCOMPARE(count(QStringLiteral("upload_sessions")), 0);
    }

    // A session whose stored rows are gone with its work table is not resumed: its rows
    // would be missing. Work tables that lost their session row are dropped.
    void sessionsWithoutTheirTables()
    {
        Register(CsvRows(3));
        TDbConnection& connection = session_->Connection();
        {
            TSessionHelper lost(connection, session_->DBUsername, QStringLiteral("detaillist"), listId_);
            lost.StartAttempt();
            // The session claims two stored rows but has no work table, so resuming it would lose
            // them.
            connection.Execute(lost.ProgressStatement(2));
        }
        // A work table with a numeric suffix and no session row is dropped. One with a non-numeric
        // suffix is left.
        check_.Execute(QStringLiteral("CREATE TABLE upload_session_99999 (code char(50))"));
        check_.Execute(QStringLiteral("CREATE TABLE upload_session_keep (code char(50))"));
        QVERIFY(!ResumeInterruptedSession(*session_, QStringLiteral("detaillist"), listId_));
        QCOMPARE(count(QStringLiteral("upload_sessions")), 0);
        QVERIFY(!tableExists(QStringLiteral("upload_session_99999")));
        QVERIFY(tableExists(QStringLiteral("upload_session_keep")));
        // With the session gone, a fresh load stores all three rows.
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        QCOMPARE(count(QStringLiteral("detail")), 3);
    }

    // The operator is told of the file he knows, not of the program's working copy.
    void messagesNameTheSuppliersFile()
    {
        // Content that is not a workbook, given an .xlsx name and a sheet, makes opening fail.
        Register(QByteArray("not a workbook"));
        const QString workbook = files_->filePath(QStringLiteral("prices.xlsx"));
        QVERIFY(QFile::rename(file_, workbook));
        check_.Execute(QStringLiteral("UPDATE datafile SET filename = '%1'").arg(workbook));
        check_.Execute(QStringLiteral("UPDATE detaillist SET tablename = 'Лист1$'"));
        auto job = MakeJob();
        QCOMPARE(Load(job.get()), TLoadJob::TOutcome::Failed);
        // The message quotes the supplier's path and not the working copy under TmpDir.
        QVERIFY2(job->Message().contains(QLatin1Char('"') + workbook + QLatin1Char('"')), qPrintable(job->Message()));
        QVERIFY2(!job->Message().contains(App().TmpDir), qPrintable(job->Message()));
    }

    void fileWriteTime()
    {
        const QString path = tmp_.filePath(QStringLiteral("stamp.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The write time is set in UTC, and the formatted result carries the same clock time, so
        // GetFileWriteTime is compared as UTC.
        const QDateTime stamp(QDate(2024, 3, 15), QTime(13, 45, 30), Qt::UTC);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(FormatSqlDateTime(GetFileWriteTime(path)), QStringLiteral("'2024-03-15 13:45:30'"));
        // A missing file gives the current time read as UTC, within five seconds.
        const QDateTime missing = GetFileWriteTime(tmp_.filePath(QStringLiteral("none")));
        QVERIFY(qAbs(missing.secsTo(QDateTime(QDateTime::currentDateTime().date(),
                                               QDateTime::currentDateTime().time(), Qt::UTC))) < 5);
    }
};

QTEST_GUILESS_MAIN(TestLoadJob)
#include "tst_loadjob.moc"
