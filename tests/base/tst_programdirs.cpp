/*
 * Checks how TProgramDirs picks its config, state and data directories from the program's
 * directory and the environment. It also checks how data files are found and listed, and how the
 * directories are created. Every test works inside one temporary directory. init makes prefix/bin
 * there, and cleanup gives write permission back and wipes every subdirectory. The environment
 * variables the tests touch are saved once before all tests and restored after them. Table rows
 * write paths with "@" for the temporary directory, and at() expands it before a path is put into
 * the environment or compared.
 */
#include "base/programdirs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velmar;

namespace {

// Every variable a test may change. setEnvironment clears all of them first, so a row sees only
// what it names. initTestCase and cleanupTestCase save and restore exactly this set.
const char* const kVariables[] = {"VELMAR_HOME",    "HOME",          "XDG_CONFIG_HOME",
                                  "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};

// Returns the permission bits in octal as text, such as "700" for a directory only its owner may
// read, write and enter. Returns "missing" when stat fails. The mask 07777 drops the file-type
// bits of st_mode.
QString Mode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QString::number(st.st_mode & 07777, 8);
}

}  // namespace

// "@" in the tables stands for the test's temporary directory, which holds an installed
// prefix (@/prefix/bin, with @/prefix/share/velmar where the row installs it), a home
// directory (@/home) and the directories the variables name.
class TestProgramDirs : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Values the listed variables had before the test case, keyed by name. A variable absent here
    // was unset and is unset again at the end.
    QMap<QByteArray, QByteArray> saved_;

    // Takes the text by value so replace works on the copy. Each "@" becomes the temporary
    // directory's path, so "@/home" becomes "<tmp>/home".
    QString at(QString text) const { return text.replace(QLatin1Char('@'), root_.path()); }
    QStringList at(const QStringList& list) const
    {
        QStringList out;
        for (const QString& s : list)
            out << at(s);
        return out;
    }
    // "NAME=value" sets the variable, "NAME=" leaves it unset.
    void setEnvironment(const QStringList& variables) const
    {
        // Clearing every known variable first keeps a value set by an earlier row, or by the shell
        // that started the test, out of this row.
        for (const char* name : kVariables)
            qunsetenv(name);
        for (const QString& v : variables) {
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            // The test holds only when something follows "=", so "NAME=" leaves the variable
            // unset. The value is expanded with at() and encoded for the file system.
            if (eq + 1 < v.size())
                qputenv(v.left(eq).toLatin1().constData(), QFile::encodeName(at(v.mid(eq + 1))));
        }
    }
    // The program directory handed to Resolve: <tmp>/prefix/bin.
    QString bin() const { return root_.filePath(QStringLiteral("prefix/bin")); }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char* name : kVariables) {
            if (qEnvironmentVariableIsSet(name))
                saved_.insert(name, qgetenv(name));
        }
    }
    // Made again before each test, because cleanup removes every subdirectory.
    void init() { QVERIFY(QDir().mkpath(bin())); }
    void cleanup()
    {
        // A row may have made the program directory read-only. The owner's write permission is
        // given back before every subdirectory of the temporary directory is removed, so the next
        // test starts empty.
        QFile::setPermissions(bin(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& entry : QDir(root_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(root_.filePath(entry)).removeRecursively();
    }
    void cleanupTestCase()
    {
        // Puts each listed variable back as saved_ recorded it, or unsets it if it was not set
        // before.
        for (const char* name : kVariables) {
            if (saved_.contains(name))
                qputenv(name, saved_.value(name));
            else
                qunsetenv(name);
        }
    }

    // Each row gives whether the program directory is read-only, whether share/velmar exists
    // beside it, and the environment. It also gives the expected config directory, state directory
    // and data search list, all still with "@" unexpanded.
    void resolve_data()
    {
        QTest::addColumn<bool>("readOnly");    // the executable's directory
        QTest::addColumn<bool>("installed");   // with @/prefix/share/velmar beside it
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("data");

        // A full XDG environment shared by the first three rows. The second XDG_DATA_DIRS entry
        // ends in a slash, and the expected list shows it without one ("@/sys2/velmar").
        const QStringList xdg{QStringLiteral("HOME=@/home"), QStringLiteral("XDG_CONFIG_HOME=@/xdg/config"),
                              QStringLiteral("XDG_STATE_HOME=@/xdg/state"), QStringLiteral("XDG_DATA_HOME=@/xdg/data"),
                              QStringLiteral("XDG_DATA_DIRS=@/sys1:@/sys2/")};
        // VELMAR_HOME takes precedence: config, state and the only data directory are all that
        // directory, even though the program is installed and its directory is read-only.
        QTest::newRow("VELMAR_HOME set, installed read-only program")
            << true << true << (xdg + QStringList{QStringLiteral("VELMAR_HOME=@/velmarhome")})
            << QStringLiteral("@/velmarhome") << QStringLiteral("@/velmarhome") << QStringList{QStringLiteral("@/velmarhome")};
        // A writable program directory with no share/velmar beside it holds config, state and data
        // itself, despite the full XDG environment.
        QTest::newRow("writable program directory") << false << false << xdg << QStringLiteral("@/prefix/bin")
                                                    << QStringLiteral("@/prefix/bin")
                                                    << QStringList{QStringLiteral("@/prefix/bin")};
        // Read-only and not installed: the XDG homes each get a velmar subdirectory. Data is
        // searched in the user's data home, then each XDG_DATA_DIRS entry in order, then the
        // program's ../share/velmar. That last one is expected even though this row does not
        // create it.
        QTest::newRow("read-only program directory")
            << true << false << xdg << QStringLiteral("@/xdg/config/velmar") << QStringLiteral("@/xdg/state/velmar")
            << QStringList{QStringLiteral("@/xdg/data/velmar"), QStringLiteral("@/sys1/velmar"),
                           QStringLiteral("@/sys2/velmar"), QStringLiteral("@/prefix/share/velmar")};
        // Root may write into /usr/bin; its files still go to its own directories, and
        // the shipped ones are searched once, where XDG_DATA_DIRS puts them.
        QTest::newRow("installed program in a directory the user may write")
            << false << true
            << QStringList{QStringLiteral("HOME=@/home"), QStringLiteral("XDG_DATA_DIRS=@/prefix/share:@/sys1")}
            << QStringLiteral("@/home/.config/velmar") << QStringLiteral("@/home/.local/state/velmar")
            << QStringList{QStringLiteral("@/home/.local/share/velmar"), QStringLiteral("@/prefix/share/velmar"),
                           QStringLiteral("@/sys1/velmar")};
        // Each relative XDG home is ignored and the HOME default is used instead (.config,
        // .local/state, .local/share). In XDG_DATA_DIRS only the relative "share" entry is
        // dropped, and @/sys1 stays before the installed directory.
        QTest::newRow("relative XDG paths are ignored")
            << true << true
            << QStringList{QStringLiteral("HOME=@/home"), QStringLiteral("XDG_CONFIG_HOME=config"),
                           QStringLiteral("XDG_STATE_HOME=./state"), QStringLiteral("XDG_DATA_HOME=data"),
                           QStringLiteral("XDG_DATA_DIRS=share:@/sys1")}
            << QStringLiteral("@/home/.config/velmar") << QStringLiteral("@/home/.local/state/velmar")
            << QStringList{QStringLiteral("@/home/.local/share/velmar"), QStringLiteral("@/sys1/velmar"),
                           QStringLiteral("@/prefix/share/velmar")};
        // With XDG_DATA_DIRS unset, the expected list holds /usr/local/share/velmar and
        // /usr/share/velmar, which lie outside the temporary directory.
        QTest::newRow("XDG_DATA_DIRS unset")
            << true << false << QStringList{QStringLiteral("HOME=@/home")} << QStringLiteral("@/home/.config/velmar")
            << QStringLiteral("@/home/.local/state/velmar")
            << QStringList{QStringLiteral("@/home/.local/share/velmar"), QStringLiteral("/usr/local/share/velmar"),
                           QStringLiteral("/usr/share/velmar"), QStringLiteral("@/prefix/share/velmar")};
    }
    void resolve()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, installed);
        QFETCH(QStringList, environment);
        QFETCH(QString, config);
        QFETCH(QString, state);
        QFETCH(QStringList, data);
        // The tree and the permissions are set before setEnvironment and Resolve, since Resolve
        // reads all of them.
        if (installed)
            QVERIFY(QDir().mkpath(root_.filePath(QStringLiteral("prefix/share/velmar"))));
        // r-x for owner, group and others, so the directory can be listed and entered but not
        // written.
        if (readOnly)
            QVERIFY(QFile::setPermissions(bin(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        setEnvironment(environment);

        const TProgramDirs dirs = TProgramDirs::Resolve(bin());
        QCOMPARE(dirs.config, at(config));
        QCOMPARE(dirs.state, at(state));
        QCOMPARE(dirs.data, at(data));
        // The expected flag is derived from the row: it is true only where config and state are
        // one directory. Those are the VELMAR_HOME row and the writable program directory row.
        QCOMPARE(dirs.programDirectory, config == state);
        // The log file name follows the state directory and the ini file name follows the config
        // directory.
        QCOMPARE(dirs.LogFile(), at(state) + QStringLiteral("/velmar.log"));
        QCOMPARE(dirs.IniFile(), at(config) + QStringLiteral("/velmar.ini"));
    }

    // The user's own file hides the shipped one of the same name; the shop's files for
    // every user lie in between; a file nobody has is named in the user's directory.
    void dataFiles_data()
    {
        QTest::addColumn<QStringList>("holders");  // data directories that have the file
        QTest::addColumn<int>("found");            // the one whose file is used
        // found indexes the names list in dataFiles: 0 user, 1 shop, 2 shipped. "nowhere" expects
        // 0, the user's directory, though no file exists there.
        QTest::newRow("shipped only") << QStringList{QStringLiteral("shipped")} << 2;
        QTest::newRow("the user's hides the shipped one")
            << QStringList{QStringLiteral("user"), QStringLiteral("shipped")} << 0;
        QTest::newRow("the shop's hides the shipped one")
            << QStringList{QStringLiteral("shop"), QStringLiteral("shipped")} << 1;
        QTest::newRow("nowhere") << QStringList() << 0;
    }
    void dataFiles()
    {
        QFETCH(QStringList, holders);
        QFETCH(int, found);
        // Data directories in search order user, shop, shipped, set directly without calling
        // Resolve.
        TProgramDirs dirs;
        const QStringList names{QStringLiteral("user"), QStringLiteral("shop"), QStringLiteral("shipped")};
        for (const QString& name : names)
            dirs.data << root_.filePath(name);
        const QString relative = QStringLiteral("SQLTemplates/Prices/after.sql");
        // Empty files are enough, because only their existence is looked up.
        for (const QString& holder : holders) {
            QVERIFY(QDir().mkpath(root_.filePath(holder + QStringLiteral("/SQLTemplates/Prices"))));
            QFile f(root_.filePath(holder + QLatin1Char('/') + relative));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(dirs.DataFile(relative), root_.filePath(names[found] + QLatin1Char('/') + relative));
        // A folder named by its full path is not looked up.
        const QString absolute = root_.filePath(QStringLiteral("elsewhere/after.sql"));
        // An absolute path comes back unchanged even though no file exists there.
        QCOMPARE(dirs.DataFile(absolute), absolute);
    }

    // DataFileNames is expected to gather matching names from every data directory, skip one that
    // does not exist, drop duplicates and return the names sorted. So b.sql, present twice,
    // appears once, notes.txt fails the filter, and a.sql comes first.
    void dataFileNamesJoinEveryDirectory()
    {
        TProgramDirs dirs;
        const QList<QPair<QString, QStringList>> files{
            {QStringLiteral("user"), {QStringLiteral("b.sql"), QStringLiteral("notes.txt")}},
            {QStringLiteral("missing"), {}},
            {QStringLiteral("shipped"), {QStringLiteral("b.sql"), QStringLiteral("a.sql")}},
        };
        for (const auto& [dir, names] : files) {
            dirs.data << root_.filePath(dir);
            for (const QString& name : names) {
                // mkpath runs inside the name loop, so "missing", which has no names, gets no
                // directory at all.
                QVERIFY(QDir().mkpath(root_.filePath(dir + QStringLiteral("/SQLTemplates/Details"))));
                QFile f(root_.filePath(dir + QStringLiteral("/SQLTemplates/Details/") + name));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        QCOMPARE(dirs.DataFileNames(QStringLiteral("SQLTemplates/Details"), QStringLiteral("*.sql")),
                 (QStringList{QStringLiteral("a.sql"), QStringLiteral("b.sql")}));
    }

    // The log and the profiles can be written on the first run: the directories are made,
    // parents included, private to the user.
    void createMakesPrivateDirectories()
    {
        // Only HOME is set, so config and state fall back under @/home.
        setEnvironment({QStringLiteral("HOME=@/home")});
        // r-x for the owner only: a directory Resolve must not pick for the program's files.
        QVERIFY(QFile::setPermissions(bin(), QFile::ReadOwner | QFile::ExeOwner));
        const TProgramDirs dirs = TProgramDirs::Resolve(bin());
        QVERIFY(!dirs.programDirectory);
        dirs.Create();
        // @/home/.local/state is a parent Create had to make, and it must be private too.
        for (const QString& dir : {dirs.config, dirs.state, root_.filePath(QStringLiteral("home/.local/state"))})
            QCOMPARE(Mode(dir), QStringLiteral("700"));
        // Create does not make the first data directory.
        QCOMPARE(Mode(dirs.data.front()), QStringLiteral("missing"));
        QFile log(dirs.LogFile());
        // The log can be opened for writing right after Create.
        QVERIFY(log.open(QIODevice::WriteOnly));
    }
};

QTEST_GUILESS_MAIN(TestProgramDirs)
#include "tst_programdirs.moc"
