// velmar-load: lists loaded without a screen, for cron jobs and systemd timers.
#include "automation/automatize.h"
#include "automation/startup.h"
#include "base/appglobals.h"
#include "base/config.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "base/terminationsignals.h"
#include "base/utils.h"
#include "base/version.h"
#include "columns/stringprocessor.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/listkinds.h"
#include "loading/loadjob.h"
#include "loading/progressview.h"
#include "loading/sessionhelper.h"
#include "programs/terminalprogressview.h"
#include "site/profilelist.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>

#include <unistd.h>

using namespace velmar;

namespace {

// Codes rise with severity, and Run keeps the highest one across lists with std::max. For example,
// lists ending Done, LoadFailed and NoConnection give exit status 3.
enum ExitCode { Done = 0, LoadFailed = 1, BadParameters = 2, NoConnection = 3 };

// Printed to stdout for --help or -h, and then the program ends with status 0.
const char kHelp[] =
    "usage: velmar-load [--password-file FILE] [--report FILE] PARAMETERS\n"
    "       velmar-load --help | --version\n"
    "\n"
    "Loads lists of the shop's database without a screen, as the desktop program does\n"
    "for an unattended run, and ends.\n"
    "\n"
    "PARAMETERS is the program's own parameter line: name=value items separated by commas,\n"
    "names without regard to case, for example\n"
    "    detaillist_id=5,connection=Demo,login=op,mode=1,UpdateOnly=30\n"
    "  pricelist_id=ID    a price list to load\n"
    "  pricelist_id_1=ID,pricelist_id_2=ID,...\n"
    "                     price lists loaded one after another, in this order, before\n"
    "                     pricelist_id=\n"
    "  updpricelist_id=ID an update list of the one price list given with pricelist_id=\n"
    "                     (the list its data file updates), loaded in that list's place\n"
    "  detaillist_id=ID   the nomenclature list to load\n"
    "  crosslist_id=ID    the cross list to load\n"
    "  replacelist_id=ID  the replacement list to load\n"
    "  articlelist_id=ID  the supplier article list to load\n"
    "  connection=NAME    the connection profile of connect.ini (\"~\" stands for a blank)\n"
    "  login=LOGIN        the operator's login at the shop's site\n"
    "  mode=N             nomenclature update mode: 0 all, 1 only known, 2 only new\n"
    "                     (of a cross list: whether its main parts may be added)\n"
    "  UpdateOnly=N       load only when the file's time differs from the one loaded last\n"
    "                     by N minutes or more; 0 loads always\n"
    "Several lists are loaded in the order above, each to its end, with one summary line\n"
    "each; one that fails or is skipped does not keep the next from loading, and the exit\n"
    "status is the worst of them.\n"
    "A list is loaded only when the desktop program would show it to the operator: lists of\n"
    "root's files and update files are not loaded as lists, and an operator without full\n"
    "access loads only price lists and updates of his own files. A list whose column mapping\n"
    "is not complete is not loaded. A list that is not found ends with status 1.\n"
    "\n"
    "The password is read from the environment variable VELMAR_PASSWORD or from the first\n"
    "line of --password-file FILE (a file only its owner can read); a password given in the\n"
    "parameters is refused, since any user of the machine can read a command line.\n"
    "\n"
    "--report FILE writes what each list's load changed as JSON, for monitoring: an array\n"
    "with one object per list: \"id\", \"kind\" (the list table), \"outcome\" (loaded,\n"
    "skipped, cancelled, held, failed, refused), \"rows\" (\"file\", \"stored\"),\n"
    "\"skipped\" (rows passed over, by reason), for a price list \"positions\" (\"new\",\n"
    "\"changed\", \"unchanged\", \"removed\", \"before\") and \"prices\" (\"priced\", \"up\",\n"
    "\"down\", \"share_over_10\", \"share_over_50\", \"share_over_90\" in %,\n"
    "\"median_change_percent\", \"median_ratio\", \"histogram\": eight counts from -90 % and\n"
    "more to +90 % and more), and \"guard\" (\"held\", \"reason\"). The same figures go to\n"
    "stderr. A price list whose load removes too many positions, changes too many prices by\n"
    "more than half, or has a median ratio of new to old prices that looks like other units\n"
    "(the limits of the settings dialog) is held: not saved, status 1.\n"
    "\n"
    "The run authorizes at the profile's site, connects, resumes an interrupted load of the\n"
    "same list, loads, checks and saves. Only the same file is resumed (same size, time and\n"
    "content); an interrupted load of a changed file, one interrupted more than once, and\n"
    "one older than the list's last saved load are dropped, and the file is loaded anew.\n"
    "Every question is answered as its time-out or the automatic confirmation\n"
    "answers it: a failed column or price check cancels the load.\n"
    "\n"
    "The program's files (connect.ini, velmar.ini, velmar.log, SQLTemplates, schema.ini,\n"
    "headerwords.txt) are those of the desktop program, and the application log and the\n"
    "upload logs are written as by it. They all lie in the directory named by VELMAR_HOME,\n"
    "else in the program's own directory when the user may write there and it is not the\n"
    "bin directory of an installed program. An installed program keeps connect.ini and\n"
    "velmar.ini in ~/.config/velmar, velmar.log and the upload logs in\n"
    "~/.local/state/velmar, and looks SQLTemplates, schema.ini and headerwords.txt up in\n"
    "~/.local/share/velmar, then in the velmar folder of each directory of XDG_DATA_DIRS\n"
    "(/usr/local/share, /usr/share), then in the share/velmar installed with it; XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_DATA_HOME\n"
    "move the first three. Progress goes to stderr (a bar on a terminal, stage lines\n"
    "otherwise); stdout gets one summary line per list.\n"
    "SIGTERM or Ctrl-C cancels the load at whatever stage it is: nothing of it is saved, the\n"
    "outcome is recorded and the summary printed within seconds; a second signal ends the\n"
    "program at once (the server then drops the load's transaction with the connection).\n"
    "\n"
    "Exit status:\n"
    "  0  every list loaded, or skipped by UpdateOnly\n"
    "  1  a load failed, was cancelled, or was refused by a check or for its file\n"
    "  2  bad parameters: an unknown parameter name, a value that is no number of its range,\n"
    "     a password on the command line, no list or no profile\n"
    "  3  no connection to the database: the site refused the login\n"
    "     (\"сайт отказал в авторизации\" with the site's HTTP status), the site or the\n"
    "     server cannot be reached, or the connection was lost during a load (the load\n"
    "     is undone)\n";

// Windows line ends and lone line feeds become spaces, then simplified() collapses whitespace runs
// and trims the ends. So "a\r\n  b" becomes "a b".
QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// Every summary is one stdout line with the program prefix, which lets scripts read one line per
// list. It returns code so callers can write return Summary(...); the connection-failure loop in
// Run ignores it.
int Summary(const QString& text, int code)
{
    QTextStream(stdout) << "velmar-load: " << OneLine(text) << '\n';
    return code;
}

// The first line of the file, without its line end. A file that group or others may
// read or change is refused, as ssh refuses such a key: the password is no secret there.
std::optional<QString> ReadPasswordFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives nullopt, and Run then reports that the password file
    // cannot be read.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Any group or other bit counts, execute included. A file with mode 640 or 604 is refused; 600
    // or 400 is accepted.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    if (file.permissions() & others) {
        QTextStream(stderr) << "velmar-load: the password file " << path
                            << " may be read or changed by other users; allow only its owner (chmod 600)\n";
        return std::nullopt;
    }
    // Only the first line is used, and trailing CR and LF are stripped. So "secret\r\n" yields
    // "secret", and an empty file yields an empty password, which Run refuses.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The result of ParseOptions. parameters keeps every argument that is not an option, in order, for
// Automatize and TAppStartup. The two file names stay empty when not given.
struct TOptions {
    QStringList parameters;
    QString passwordFile;
    QString reportFile;
    bool help = false;
    bool version = false;
};

// Options come as --name value or --name=value, and a later one overwrites an earlier one.
// --password-file or --report given last without a value ends as an unknown option. error is set
// only when nullopt is returned.
std::optional<TOptions> ParseOptions(const QStringList& args, QString* error)
{
    TOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            options.help = true;
        } else if (a == QLatin1String("--version")) {
            options.version = true;
        } else if (a == QLatin1String("--password-file") && i + 1 < args.size()) {
            options.passwordFile = args[++i];
        } else if (a.startsWith(QLatin1String("--password-file="))) {
            // "--password-file=" is 16 characters, so mid(16) keeps what follows the equals sign.
            // An empty value leaves the file name empty, as if the option were not given.
            options.passwordFile = a.mid(int(qstrlen("--password-file=")));
        } else if (a == QLatin1String("--report") && i + 1 < args.size()) {
            options.reportFile = args[++i];
        } else if (a.startsWith(QLatin1String("--report="))) {
            options.reportFile = a.mid(int(qstrlen("--report=")));
        } else if (a.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option ") + a;
            return std::nullopt;
        } else {
            options.parameters << a;
        }
    }
    return options;
}

// Questions are answered as by any headless run; the one after a successful load speaks
// of buttons a terminal does not have, so only its figures are shown.
class TLoadPrompts : public HeadlessPrompts {
public:
    // Only the after-load question is caught, recognised by its caption; every other question gets
    // the headless answer. Of its text, only the lines that start with the prefix checked below
    // reach stderr, trimmed.
    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        if (caption != TLoadJob::AfterLoadCaption())
            return HeadlessPrompts::MessageBox(text, caption, flags, timeoutMs);
        QTextStream err(stderr);
        err << "Загрузка прошла успешно.\n";
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("Позиций")))
                err << line.trimmed() << '\n';
        }
        // With a time-out the box counts as timed out. Without one, the default button of flags is
        // the answer.
        return timeoutMs > 0 ? id::TimedOut : DefaultButton(flags);
    }
};

// A bar that redraws its line is only useful on a terminal. When stderr is redirected to a file or
// a journal, plain stage lines are written instead.
std::unique_ptr<IProgressView> MakeProgressView()
{
    if (::isatty(STDERR_FILENO))
        return std::make_unique<TTerminalProgressView>();
    return std::make_unique<TTextProgressView>();
}

// One list of the run, in the order the parameters give them.
struct TRunList {
    // Chooses the list table through FindListKind; id is the list's row id in that table.
    TListKindId kind;
    int id;
    QString label;  // "pricelist_id=5", as the summary names it
};

// Zero entries are treated as absent and dropped, and the rest keep their order.
QList<int> PriceListIds(const TRunContext& given)
{
    QList<int> ids;
    for (const int id : given.priceListIds) {
        if (id != 0)
            ids << id;
    }
    return ids;
}

// With an update list, the one price list given is the list it updates (checked before):
// the update is loaded in its place.
QList<TRunList> ListsToLoad(const TRunContext& given)
{
    // Run loads the lists in the order built here: the price lists or the update, then the
    // nomenclature, cross, replacement and article lists. For example,
    // pricelist_id=5,detaillist_id=7 gives two entries with those labels.
    QList<TRunList> lists;
    // With an update id the price list itself is never loaded. Run has required exactly one price
    // list id, and it only serves to check the pair.
    if (given.updateListId != 0) {
        lists.append({TListKindId::PriceUpdate, given.updateListId,
                      QStringLiteral("updpricelist_id=") + QString::number(given.updateListId)});
    } else {
        for (const int id : PriceListIds(given))
            lists.append({TListKindId::Price, id, QStringLiteral("pricelist_id=") + QString::number(id)});
    }
    if (given.nomenclatureListId != 0)
        lists.append({TListKindId::Nomenclature, given.nomenclatureListId,
                      QStringLiteral("detaillist_id=") + QString::number(given.nomenclatureListId)});
    if (given.crossListId != 0)
        lists.append({TListKindId::Cross, given.crossListId,
                      QStringLiteral("crosslist_id=") + QString::number(given.crossListId)});
    if (given.replaceListId != 0)
        lists.append({TListKindId::Replacement, given.replaceListId,
                      QStringLiteral("replacelist_id=") + QString::number(given.replaceListId)});
    if (given.articleListId != 0)
        lists.append({TListKindId::Articles, given.articleListId,
                      QStringLiteral("articlelist_id=") + QString::number(given.articleListId)});
    return lists;
}

// Why the update list cannot be loaded as an update of the price list; empty when its data
// file names that price list as the one it updates.
QString UpdatePairError(TDbConnection& connection, int updateListId, int priceListId)
{
    const QString update = QStringLiteral("updpricelist_id=") + QString::number(updateListId);
    // isupdate of the update list's data file holds the id of the price list it updates. The LEFT
    // JOIN turns a missing file row into NULL instead of dropping the list.
    TDbQuery q = connection.Query(QStringLiteral("SELECT f.isupdate FROM pricelist l LEFT JOIN datafile f ON "
                                                 "f.datafile_id = l.datafile_id WHERE l.pricelist_id = ") +
                                  QString::number(updateListId));
    if (!q.Next())
        return update + QStringLiteral(": there is no such price list");
    // NULL, zero and negative values all mean the file updates nothing. For example, isupdate 5
    // with pricelist_id=5 passes, while isupdate 6 with pricelist_id=5 is refused.
    const qint64 updated = q.IsNull(0) ? 0 : q.Int(0);
    if (updated <= 0)
        return update + QStringLiteral(" is no update: its data file updates no price list");
    if (updated != priceListId)
        return update + QStringLiteral(" updates the price list ") + QString::number(updated) +
               QStringLiteral(", not pricelist_id=") + QString::number(priceListId);
    return QString();
}

// Why the operator may not load the list, as the desktop program would not show it to him;
// empty when he may. Files of root and update files are no lists of their own; an operator
// without full access loads only price lists and updates of his own files.
QString ListRefusal(TDbSession& session, const TRunList& list)
{
    const std::optional<TListKind> kind = FindListKind(list.kind);
    // Article lists are keyed by prl_id; any other list table named x is keyed by x_id.
    const QString idColumn = list.kind == TListKindId::Articles ? QStringLiteral("prl_id") : kind->table + QStringLiteral("_id");
    // An update's own file is an update; its price list's file decides whose it is.
    const QString file = list.kind == TListKindId::PriceUpdate
                             ? QStringLiteral("(SELECT p.datafile_id FROM pricelist p WHERE p.pricelist_id = u.isupdate)")
                             : QStringLiteral("u.datafile_id");
    // u is the list's own data file and f is the file whose owner decides: the price list's file
    // for an update, otherwise the same file as u. The third column is 1 when no such f row
    // exists.
    TDbQuery q = session.Connection().Query(
        QStringLiteral("SELECT u.isupdate, f.file_owner, f.datafile_id IS NULL FROM ") + kind->table +
        QStringLiteral(" l LEFT JOIN datafile u ON u.datafile_id = l.datafile_id LEFT JOIN datafile f ON f.datafile_id = ") +
        file + QStringLiteral(" WHERE l.") + idColumn + QStringLiteral(" = ") + QString::number(list.id));
    if (!q.Next())
        return QStringLiteral("not found");
    // This is checked before isupdate, so a list without its file is refused for that reason
    // alone.
    if (q.Int(2) != 0)
        return QStringLiteral("its data file is not found");
    // A non-NULL isupdate marks an update file whatever its value, and only a PriceUpdate list may
    // load one.
    const bool update = !q.IsNull(0);
    if (update && list.kind != TListKindId::PriceUpdate)
        return QStringLiteral("its data file is an update file; load it with updpricelist_id= and the price list it updates");
    const QString owner = q.IsNull(1) ? QString() : q.Text(1);
    // With full access, any file but root's may be loaded. Otherwise only Price and PriceUpdate
    // lists of files whose owner equals AccessUser may be: operator op may load a price list of
    // op's file, but no cross list.
    if (session.AccessMode == QLatin1String("all")) {
        if (owner == QLatin1String("root"))
            return QStringLiteral("its data file belongs to root");
        return QString();
    }
    if (list.kind != TListKindId::Price && list.kind != TListKindId::PriceUpdate)
        return QStringLiteral("the operator ") + session.AccessUser + QStringLiteral(" may load only price lists and updates");
    if (owner != session.AccessUser)
        return QStringLiteral("its data file is not one of the operator ") + session.AccessUser;
    return QString();
}

// The load's outcome as the report names it.
QString OutcomeName(const TLoadJob& job)
{
    switch (job.Outcome()) {
    case TLoadJob::TOutcome::Loaded:
        return QStringLiteral("loaded");
    case TLoadJob::TOutcome::Skipped:
        return QStringLiteral("skipped");
    case TLoadJob::TOutcome::Cancelled:
        // A cancelled load whose figures carry a held reason is named held. Any outcome other than
        // the three named here is named failed.
        return job.Figures().held.isEmpty() ? QStringLiteral("cancelled") : QStringLiteral("held");
    default:
        return QStringLiteral("failed");
    }
}

// Loads one list; its summary line is printed, the exit status returned, its figures
// printed to stderr and added to the report.
int LoadList(TDbSession& session, const TRunList& list, TTerminationSignals& termination, int updateOnlyMinutes,
             QList<QByteArray>& report)
{
    // The parameter's nomenclature mode goes into the global config each time, before the job for
    // this list is built.
    Config().DetaliUpdateMode = App().automation->nomenclatureMode;
    const std::optional<TListKind> kind = FindListKind(list.kind);
    // Each time the job calls this factory it gets a new progress view, already set to the caption
    // of the titles passed.
    TLoadJob job(session, *kind, list.id, [](const TLoadTitles& titles) {
        auto view = MakeProgressView();
        view->SetStage(titles.caption);
        return view;
    });
    try {
        // A failure while looking up an interrupted load ends this list as failed before it
        // executes, and adds no report entry. The next list still runs.
        job.SetResumedSession(ResumeInterruptedSession(session, kind->table, list.id));
    } catch (const std::exception& e) {
        return Summary(list.label + QStringLiteral(": failed: ") + QString::fromUtf8(e.what()), LoadFailed);
    }

    // A signal cancels the load, which still ends in order: rolled back, recorded, summed up.
    const QMetaObject::Connection cancel =
        QObject::connect(&termination, &TTerminationSignals::Requested, &job, &TLoadJob::Cancel);
    job.Execute();
    // Once WaitFinished returns the job has ended, so the outcome, figures and message read below
    // are final.
    job.WaitFinished();
    QObject::disconnect(cancel);
    const TLoadFigures& figures = job.Figures();
    QTextStream err(stderr);
    for (const QString& line : figures.Lines())
        err << list.label << ": " << line << '\n';
    // Each list that executes adds exactly one report object, named by OutcomeName.
    report << figures.Json(list.id, kind->table, OutcomeName(job));

    // Loaded and Skipped give 0, and Cancelled, held loads included, gives 1. Any other outcome
    // gives 3 when the connection was lost, otherwise 1.
    switch (job.Outcome()) {
    case TLoadJob::TOutcome::Loaded:
        return Summary(list.label + QStringLiteral(": loaded, ") + QString::number(job.Rows()) +
                           QStringLiteral(" rows in the file, ") + TimeOfDayText(job.DurationMs()),
                       Done);
    case TLoadJob::TOutcome::Skipped:
        return Summary(list.label + QStringLiteral(": skipped, the file changed less than ") +
                           QString::number(updateOnlyMinutes) + QStringLiteral(" minutes from the one loaded last"),
                       Done);
    case TLoadJob::TOutcome::Cancelled:
        return Summary(list.label + QStringLiteral(": cancelled: ") + job.Message(), LoadFailed);
    default:
        // The load is undone with the connection; the database is what is missing.
        if (job.ConnectionLost())
            return Summary(list.label + QStringLiteral(": the connection to the database was lost: ") + job.Message(),
                           NoConnection);
        return Summary(list.label + QStringLiteral(": failed: ") + job.Message(), LoadFailed);
    }
}

int Run(const TOptions& options)
{
    // The checks below run in a fixed order, and the first one that fails alone decides the
    // message and status 2.
    const Automatize given(options.parameters);
    // Refused even when the password is right, and before any connection is made, so a password
    // from the command line is never used.
    if (!given.password.isEmpty())
        return Summary(QStringLiteral("bad parameters: a password on the command line is refused; use "
                                      "VELMAR_PASSWORD or --password-file"),
                       BadParameters);
    if (!given.BadValues().isEmpty())
        return Summary(QStringLiteral("bad parameters: ") + given.BadValues().join(QStringLiteral(", ")) +
                           QStringLiteral(" (see --help)"),
                       BadParameters);
    if (!given.UnknownNames().isEmpty())
        return Summary(QStringLiteral("bad parameters: unknown parameter ") + given.UnknownNames().join(QStringLiteral(", ")) +
                           QStringLiteral("; the parameters are ") + Automatize::KnownNamesText().join(QStringLiteral(", ")),
                       BadParameters);
    if (!given.IsValid())
        return Summary(QStringLiteral("bad parameters: a list id and connection= are needed (see --help)"),
                       BadParameters);
    // updpricelist_id=9,pricelist_id=5 passes. Without a nonzero pricelist id, or with two of
    // them, the run is refused.
    if (given.updateListId != 0 && PriceListIds(given).size() != 1)
        return Summary(QStringLiteral("bad parameters: updpricelist_id= goes with exactly one pricelist_id=, the price "
                                      "list it updates; an update list id alone loads nothing"),
                       BadParameters);
    const QList<TRunList> lists = ListsToLoad(given);
    if (lists.isEmpty())
        return Summary(QStringLiteral("bad parameters: no list to load (see --help)"), BadParameters);
    if (given.login.isEmpty())
        return Summary(QStringLiteral("bad parameters: login= is needed"), BadParameters);

    std::optional<QString> password;
    // The environment variable wins. If it is set but empty, the file is not read, and the run is
    // refused below with the no-password message.
    if (qEnvironmentVariableIsSet("VELMAR_PASSWORD"))
        password = qEnvironmentVariable("VELMAR_PASSWORD");
    else if (!options.passwordFile.isEmpty())
        password = ReadPasswordFile(options.passwordFile);
    if (!password || password->isEmpty())
        return Summary(options.passwordFile.isEmpty() || qEnvironmentVariableIsSet("VELMAR_PASSWORD")
                           ? QStringLiteral("bad parameters: no password in VELMAR_PASSWORD or --password-file")
                           : QStringLiteral("bad parameters: cannot read the password file ") + options.passwordFile,
                       BadParameters);

    TLoadPrompts prompts;
    // From here on every question goes to TLoadPrompts. The guard, declared after prompts, clears
    // the pointer on every return before prompts is destroyed.
    SetOperatorPrompts(&prompts);
    const auto restorePrompts = qScopeGuard([] { SetOperatorPrompts(nullptr); });
    TAppStartup startup(options.parameters);
    // From here on startup is finished on every return path, this early one included.
    if (startup.Start() != TAppStartup::Outcome::Continue) {
        startup.Finish(false);
        return Summary(QStringLiteral("cannot start: see the messages above"), LoadFailed);
    }
    TRunContext& automation = *App().automation;
    // Nobody is at hand: every question takes the answer an unattended run would give.
    automation.password = *password;
    automation.automaticConfirmation = true;
    automation.runStarted = true;
    automation.runInProgress = true;

    TConfig& config = Config();
    // Settings are loaded and the string processor is rebuilt from their special symbols before
    // any list is read.
    config.Load();
    TStringProcessor::Rebuild(config.SpecSymbols);

    TProfileList profiles;
    try {
        // A profile list that cannot be loaded counts as bad parameters, like an unknown profile
        // name below.
        profiles.Load();
    } catch (const TError& e) {
        startup.Finish();
        return Summary(QStringLiteral("bad parameters: ") + e.Message(), BadParameters);
    }
    const int profile = profiles.IndexOf(automation.connection);
    if (profile < 0) {
        startup.Finish();
        return Summary(QStringLiteral("bad parameters: no connection profile \"") + automation.connection +
                           QStringLiteral("\" in ") + profiles.Path(),
                       BadParameters);
    }

    TDbSession& session = DbSession();
    session.DBSelectedUrl = profiles.profiles[profile].Url;
    // On failure each list gets its own summary line with the same reason, so scripts still see
    // one line per list. A nonzero SiteRefusalStatus is the site's HTTP answer; zero gives the
    // generic reason.
    if (!session.OpenSession()) {
        startup.Finish();
        const QString why = session.SiteRefusalStatus != 0
                                ? QStringLiteral("сайт отказал в авторизации (HTTP ") +
                                      QString::number(session.SiteRefusalStatus) + QLatin1Char(')')
                                : QStringLiteral("no connection to the database");
        for (const TRunList& list : lists)
            Summary(list.label + QStringLiteral(": ") + why, NoConnection);
        return NoConnection;
    }

    // An update of another list than the one named would merge its rows into that list.
    if (given.updateListId != 0) {
        QString refused;
        int status = BadParameters;
        try {
            refused = UpdatePairError(session.Connection(), given.updateListId, PriceListIds(given).first());
        } catch (const std::exception& e) {
            refused = lists.first().label + QStringLiteral(": failed: ") + QString::fromUtf8(e.what());
            status = LoadFailed;
        }
        if (!refused.isEmpty()) {
            session.CloseSessionAtExit();
            startup.Finish();
            return Summary(status == BadParameters ? QStringLiteral("bad parameters: ") + refused : refused, status);
        }
    }

    // Each list is loaded in turn; one that fails does not keep the next from loading. A
    // signal ends the run: the list loading then is cancelled, the rest are not started.
    TTerminationSignals termination(TTerminationSignals::TMode::NotifyOnly);
    bool stopped = false;
    QObject::connect(&termination, &TTerminationSignals::Requested, [&stopped] { stopped = true; });
    int status = Done;
    QList<QByteArray> report;
    for (const TRunList& list : lists) {
        // Lists after a signal are summed up as not loaded and count as failures, so a cancelled
        // run never ends with 0.
        if (stopped) {
            status = std::max(status, Summary(list.label + QStringLiteral(": not loaded, the run was cancelled"), LoadFailed));
            continue;
        }
        QString refusal;
        // An exception while checking is treated as a refusal that carries its message.
        try {
            refusal = ListRefusal(session, list);
        } catch (const std::exception& e) {
            refusal = QString::fromUtf8(e.what());
        }
        if (!refusal.isEmpty()) {
            const std::optional<TListKind> kind = FindListKind(list.kind);
            // A refused list still gets a report object, with empty figures and outcome refused. A
            // kind that is not found gives an empty table name.
            report << TLoadFigures().Json(list.id, kind ? kind->table : QString(), QStringLiteral("refused"));
        }
        const int code = refusal.isEmpty() ? LoadList(session, list, termination, automation.updateOnlyMinutes, report)
                                           : Summary(list.label + QStringLiteral(": not loaded: ") + refusal, LoadFailed);
        status = std::max(status, code);
    }
    if (!options.reportFile.isEmpty()) {
        // QSaveFile replaces the report only on commit, so a half-written report never takes the
        // old one's place. Objects are joined by comma and line feed; with none, the file holds an
        // empty array.
        QSaveFile file(options.reportFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("[\n" + report.join(",\n") + "\n]\n") < 0 || !file.commit()) {
            QTextStream(stderr) << "velmar-load: cannot write the report " << options.reportFile << ": "
                                << file.errorString() << '\n';
            // A report that cannot be written raises the status to at least 1, even when every
            // list loaded.
            status = std::max<int>(status, LoadFailed);
        }
    }
    // Reached only after every list has had its turn. The session is closed and startup finished
    // as on the early returns.
    session.CloseSessionAtExit();
    startup.Finish();
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Automatize::AcceptReplacementLists();
    QCoreApplication::setOrganizationName(QStringLiteral("Norvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmar"));
    QCoreApplication::setApplicationVersion(AppVersion());

    QString error;
    // --help and --version are looked at only after the whole line parses, so an unknown option
    // next to --help still ends with 2. --help wins over --version.
    const std::optional<TOptions> options = ParseOptions(QCoreApplication::arguments().mid(1), &error);
    if (!options)
        return Summary(QStringLiteral("bad parameters: ") + error + QStringLiteral(" (see --help)"), BadParameters);
    if (options->help) {
        QTextStream(stdout) << kHelp;
        return Done;
    }
    if (options->version) {
        QTextStream(stdout) << "velmar-load " << AppVersion() << " (" << BuildDate() << ")\n";
        return Done;
    }
    return Run(*options);
}
