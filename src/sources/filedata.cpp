/*
 * Copies a source price-list file into a temporary working directory and builds an OLE DB
 * connection string for the copy, choosing the provider and extended properties by the file's
 * extension. dBASE tables bring their companion files along. Text copies are converted and get a
 * settled format description. Error text from that work is rewritten so that working-copy paths
 * read as the operator's own file. GetConnectionString sets workingSource_ and copied_, so
 * OperatorsFile only maps paths after it has run. The file also lists tables for selection, gives
 * a file identity that covers companions, splits paths and picks an icon index.
 */
#include "sources/filedata.h"

#include "base/appglobals.h"
#include "base/error.h"
#include "base/fileidentity.h"
#include "base/operatorprompts.h"
#include "base/utils.h"
#include "sources/sourcereader.h"
#include "sources/sourcereaderopen.h"
#include "sources/schemaini.h"
#include "sources/textformat.h"
#include "sources/unicodereader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velmar {

namespace {

const QString kJet = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kAce = QStringLiteral("Microsoft.ACE.OLEDB.12.0");

// True only when automation settings exist and ask for automatic confirmation; the warning box in
// GetConnectionString passes this on.
bool Unattended()
{
    return App().automation && App().automation->automaticConfirmation;
}

// Copies a file and says why when it cannot.
void CopyOrThrow(const QString& from, const QString& to, TFileIdentityBuilder& identity)
{
    // The source is reopened only after a failed copy, to name a reason. A source that exists and
    // opens has the failure blamed on writing.
    if (CopyFileContents(from, to, &identity))
        return;
    QFile source(from);
    QString reason;
    if (!source.exists())
        reason = QStringLiteral("файл не найден");
    else if (!source.open(QIODevice::ReadOnly))
        reason = source.errorString();
    else
        reason = QStringLiteral("ошибка записи");
    throw TSourceError(QStringLiteral("Не удаётся скопировать файл \"%1\" в \"%2\": %3.").arg(from, to, reason));
}

// A companion of a dBASE table beside it, whatever the case of its extension.
QString FindCompanion(const QFileInfo& table, const QString& extension)
{
    // The extension carries its dot, as ".dbt". The exact name is tried first, then a
    // case-insensitive scan that includes hidden files; the first match wins.
    const QString wanted = table.completeBaseName() + extension;
    if (QFileInfo::exists(table.dir().filePath(wanted)))
        return table.dir().filePath(wanted);
    const QStringList names = table.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return table.dir().filePath(name);
    }
    return QString();
}

// Marks the working copy of a converted text file as Windows-1251 in its format section.
void SetWorkingCodePage(const QString& directory, const QString& fileName)
{
    const QString path = QDir(directory).filePath(QStringLiteral("schema.ini"));
    TSchemaIni ini;
    QString error;
    if (!ini.Load(path, &error))
        throw TSourceError(error);
    TIniKeys keys = ini.Keys(fileName);
    // Every CharacterSet key is dropped, whatever its case, before one is appended, so the section
    // ends with exactly one.
    keys.removeIf([](const auto& key) { return key.first.compare(QLatin1String("CharacterSet"), Qt::CaseInsensitive) == 0; });
    keys.push_back({QStringLiteral("CharacterSet"), QStringLiteral("1251")});
    ini.ReplaceSection(fileName, keys);
    if (!ini.Save(path, &error))
        throw TSourceError(error);
}

}  // namespace

// A null isUpdate means no price list is being updated. Otherwise its integer is the updated
// price-list id, and the value 1 also sets isUpdate_: 7 gives updatesPricelist_ true, id 7 and
// isUpdate_ false.
TFileData::TFileData(const QString& fileName, const QVariant& isUpdate)
    : fileName_(fileName.trimmed()),
      isUpdate_(!isUpdate.isNull() && isUpdate.toInt() == 1),
      updatesPricelist_(!isUpdate.isNull()),
      updatedPricelistId_(isUpdate.isNull() ? 0 : isUpdate.toInt())
{
}

QString TFileData::Extension() const
{
    // Only the file name is searched, so a dot in a directory name never counts: "a.b/price" gives
    // empty, "Price.xls" gives ".XLS".
    const QString name = QFileInfo(fileName_).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toUpper().trimmed();
}

bool TFileData::IsExcel() const
{
    const QString ext = Extension();
    return ext == QLatin1String(".XLS") || ext == QLatin1String(".XLSX") || ext == QLatin1String(".XLSM");
}

bool TFileData::IsText() const
{
    const QString ext = Extension();
    return ext == QLatin1String(".CSV") || ext == QLatin1String(".TXT");
}

QString TFileData::WorkingDirectory(const QDateTime& now) const
{
    const QString ext = Extension();
    // Text and dBASE files keep one directory for the run (their format description
    // lives there); every other kind gets a fresh copy per call.
    const bool kept = ext == QLatin1String(".TXT") || ext == QLatin1String(".CSV") || ext == QLatin1String(".DBF");
    // Kept kinds hash the file name, so repeated calls reuse one directory. Other kinds hash the
    // time to the second, so two calls within one second share a directory.
    const QString name = kept ? Crc32Hex(fileName_) : Crc32Hex(now.toString(QStringLiteral("yyyyMMddhhmmss")));
    return App().TmpDir + name;
}

QString TFileData::GetConnectionString(bool interactive) const
{
    const QString ext = Extension();
    const QString directory = WorkingDirectory(QDateTime::currentDateTime());
    EnsureTmpDir();
    // An existing directory is reused; a new one is readable, writable and searchable by its owner
    // only.
    if (!QFileInfo(directory).isDir() &&
        !QDir().mkdir(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw TSourceError(QStringLiteral("Не удаётся создать временную директорию \"") + directory +
                           QStringLiteral("\"."));
    const QFileInfo source(fileName_);
    const QString copy = directory + QLatin1Char('/') + source.fileName();
    TFileIdentityBuilder identity;
    CopyOrThrow(fileName_, copy, identity);

    // Jet is the default; ACE is chosen for .XLSX, .XLSM, .ACCDB and .ACCDE.
    QString provider = kJet;
    QString properties;
    QString dataSource = copy;
    if (ext == QLatin1String(".XLSX") || ext == QLatin1String(".XLSM")) {
        provider = kAce;
        properties = QStringLiteral("\"Excel 12.0;HDR=No;IMEX=1;CHARSET=utf8;CODEPAGE=UTF8;\"");
    } else if (ext == QLatin1String(".XLS")) {
        properties = QStringLiteral("\"Excel 8.0;HDR=No;IMEX=1;CHARSET=utf8;CODEPAGE=UTF8;\"");
    } else if (ext == QLatin1String(".DBF")) {
        properties = QStringLiteral("dBASE III");
        // Companions are copied under the copy's base name with their lower-case extension. The
        // data source becomes the directory, which holds the tables.
        const QString copyBase = directory + QLatin1Char('/') + QFileInfo(copy).completeBaseName();
        for (const auto& [found, extension] : Companions())
            CopyOrThrow(found, copyBase + extension, identity);
        dataSource = directory;
    }
    // Covers the main copy and every companion copied before this line.
    copied_ = identity.Result();
    const bool text = ext == QLatin1String(".CSV") || ext == QLatin1String(".TXT");
    if (text) {
        properties = QStringLiteral("'text;HDR=YES;FMT=Delimited'");
        dataSource = directory;
    } else if (ext == QLatin1String(".ACCDB") || ext == QLatin1String(".ACCDE")) {
        provider = kAce;
    }
    workingSource_ = dataSource;

    const QString connection = QStringLiteral("Provider=") + provider + QStringLiteral(";") +
                               QStringLiteral("Data Source=") + dataSource + QStringLiteral(";Extended Properties=") +
                               properties + QStringLiteral(";Persist Security Info=False;");
    // A failed check only warns, and only when interactive; it never stops the connection.
    bool linkedTablesFine = true;
    try {
        if (text) {
            // The conversion runs before the format is resolved. When the source was not
            // single-byte, the copy is now Windows-1251, so the section's code page is overwritten
            // whatever the format named.
            const TTextEncoding read = ConvertTextFileToAnsi(copy, copy);
            ResolveTextFormat(fileName_, directory, copy, interactive);
            // The copy is Windows-1251 now, whatever code page the format names.
            if (read != TTextEncoding::SingleByte)
                SetWorkingCodePage(directory, source.fileName());
        }
        // Empty properties means no branch above matched, which is .ACCDB, .ACCDE and any
        // unrecognised extension.
        if (properties.isEmpty())
            linkedTablesFine = RepairAccessColumnNames(connection);
    } catch (const TSourceError& e) {
        // Only TSourceError is caught here; it is rethrown with working-copy paths turned back
        // into the original's.
        throw TSourceError(OperatorsFile(e.Message()));
    }
    if (!linkedTablesFine && interactive)
        ShowErrorBox(QStringLiteral("Внимание! "),
                     QStringLiteral("Файл БД содержит связанные таблицы, работа с которыми может вызвать ошибки.\n"
                                    "Проверьте наличие файлов связанных таблиц и корректность имён столбцов.\n"
                                    "Выполните операцию \"Сжать и восстановить базу данных...\""),
                     Unattended(), ErrorIcon::Warning);
    return connection;
}

QString TFileData::OperatorsFile(QString text) const
{
    // Before a connection string has been built there is no working source, and the text is
    // returned unchanged.
    if (workingSource_.isEmpty())
        return text;
    // Directory sources (text and dBASE files) hold a copy under the file's own name.
    const QFileInfo original(fileName_);
    // The full copy path is replaced first, so it maps to the original file. What is left of the
    // working source then maps to the original's folder for directory sources, or to the original
    // file otherwise.
    text.replace(workingSource_ + QLatin1Char('/') + original.fileName(), original.filePath());
    return text.replace(workingSource_, QFileInfo(workingSource_).isDir() ? original.path() : original.filePath());
}

std::optional<TTableNames> TFileData::FillTableNames(const QString& currentTable) const
{
    TTableNames result;
    const QString ext = Extension();
    // dBASE and text sources hold one table named after the file; selected is -1 unless it is the
    // current table.
    if (ext == QLatin1String(".DBF") || IsText()) {
        const QString name = QFileInfo(fileName_).fileName();
        result.items.push_back({name, name});
        result.selected = name == currentTable ? 0 : -1;
        return result;
    }
    QStringList tables;
    try {
        // Other kinds open a reader on a new non-interactive connection. Any TError shows a timed
        // box and yields no list.
        tables = TSourceReader::Open(GetConnectionString(false))->TableNames();
    } catch (const TError& e) {
        ShowMessageBoxTimeout(QStringLiteral("Не могу открыть файл исходного прайс-листа!\nПроверьте путь к файлу и "
                                             "заново выберите таблицу.\n\n") +
                                  OperatorsFile(e.Message()),
                              QStringLiteral("Ошибка при открытии файла"), mb::Ok | mb::IconWarning, 0);
        return std::nullopt;
    }
    const bool excel = IsExcel();
    for (const QString& table : tables) {
        if (table == currentTable)
            result.selected = static_cast<int>(result.items.size());
        result.items.push_back({excel ? GetSheetDisplayName(table) : table, table});
    }
    return result;
}

QString TFileData::GetSheetDisplayName(const QString& name)
{
    // One quote is stripped from each end and every "$" becomes a blank: "'Price$'" shows as
    // "Price ".
    QString display = name;
    if (display.startsWith(QLatin1Char('\'')))
        display.remove(0, 1);
    if (display.endsWith(QLatin1Char('\'')))
        display.chop(1);
    display.replace(QLatin1Char('$'), QLatin1Char(' '));
    return display;
}

QList<QPair<QString, QString>> TFileData::Companions() const
{
    QList<QPair<QString, QString>> companions;
    if (Extension() != QLatin1String(".DBF"))
        return companions;
    const QFileInfo table(fileName_);
    // Only companions that exist are listed, in this order, each with the lower-case extension
    // that the copies take.
    for (const char* companion : {".cds", ".dbt", ".mdx", ".fpt"}) {
        const QString found = FindCompanion(table, QLatin1String(companion));
        if (!found.isEmpty())
            companions.append({found, QLatin1String(companion)});
    }
    return companions;
}

TFileIdentity TFileData::CurrentFile() const
{
    // The identity spans the table and every companion found, so a changed memo or index file
    // changes it too.
    QStringList parts{fileName_};
    for (const auto& companion : Companions())
        parts << companion.first;
    return TFileIdentity::OfFiles(parts);
}

TPathParts SplitFilePath(const QString& path)
{
    // Both separators count. "C:\x" cuts at 2 and keeps "C:\" as the directory, "/x" keeps "/",
    // "a/b/c" gives "a/b" and "c", and a bare name gets an empty directory.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return {QString(), path};
    // "/x" and "C:\x" keep their root as the directory.
    const bool root = cut == 0 || (cut == 2 && path[1] == QLatin1Char(':'));
    return {path.left(root ? cut + 1 : cut), path.mid(cut + 1)};
}

int DataFileImage(const QString& fileName, bool isWeb)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot).toUpper().trimmed();
    // The index is 1 for Excel, 2 for text, and otherwise 3 for web sources and 0 for the rest.
    if (ext == QLatin1String(".XLS") || ext == QLatin1String(".XLSX") || ext == QLatin1String(".XLSM"))
        return 1;
    if (ext == QLatin1String(".CSV") || ext == QLatin1String(".TXT"))
        return 2;
    return isWeb ? 3 : 0;
}

}  // namespace velmar
