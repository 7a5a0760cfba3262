#include "sources/textformat.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/namedlock.h"
#include "base/programdirs.h"
#include "base/utils.h"
#include "sources/sourcereader.h"
#include "sources/textformatchooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace velmar {

namespace {

const QString kFormatKey = QStringLiteral("Format");
const QString kSchemaIni = QStringLiteral("schema.ini");

}  // namespace

TTextFormats::TTextFormats() : TTextFormats(ProgramSchemaIniPath()) {}

TTextFormats::TTextFormats(const QString& schemaIniPath)
{
    Load(schemaIniPath);
}

QString TTextFormats::ProgramSchemaIniPath()
{
    return ProgramDirs().DataFile(kSchemaIni);
}

void TTextFormats::Load(const QString& path)
{
    path_ = path;
    QString error;
    if (!QFileInfo::exists(path))
        error = QStringLiteral("файл не найден");
    else if (ini_.Load(path, &error))
        names_ = ini_.SectionNames();
    if (names_.isEmpty())
        throw TSourceError(QStringLiteral("Не удаётся получить список форматов текстовых файлов из \"%1\": %2")
                               .arg(path, error.isEmpty() ? QStringLiteral("в файле нет ни одного формата") : error));
}

char TTextFormats::Delimiter(const QString& formatValue)
{
    if (formatValue.contains(QLatin1String("TabDelimited")))
        return '\t';
    if (formatValue.contains(QLatin1String("CsvDelimited")))
        return ',';
    // Delimited(;), and any other single character the text driver takes the same way.
    const qsizetype open = formatValue.indexOf(QLatin1String("Delimited("));
    if (open >= 0 && open + 11 < formatValue.size() && formatValue[open + 11] == QLatin1Char(')') &&
        formatValue[open + 10].unicode() < 0x80 && formatValue[open + 10] != QLatin1Char('"'))
        return formatValue[open + 10].toLatin1();
    throw TSourceError(QStringLiteral("Неизвестный разделитель \"") + formatValue + QStringLiteral("\""));
}

int TTextFormats::FindFormatIndex(const QString& sourceFormatFile, const QString& fileName) const
{
    TSchemaIni source;
    QString error;
    if (!source.Load(sourceFormatFile, &error)) {
        WriteAppLog(QStringLiteral("Ошибка при получении формата текстового файла из schema.ini: ") + error, QString());
        return -1;
    }
    const QString format = source.Value(fileName, kFormatKey);
    if (format.isEmpty())
        return -1;
    for (int i = 0; i < names_.size(); ++i) {
        if (ini_.Value(names_[i], kFormatKey) == format)
            return i;
    }
    return -1;
}

namespace {

// The field count of every line of the sample when it is split at the delimiter. A quote
// at the start of a line or after any of the candidate delimiters opens a quoted field that
// runs to its closing quote ("" inside stands for one), line breaks and delimiters within
// it included: a ',' file's quoted "a; b" splits for no candidate. The last line is left
// out when the sample cut it short, unless it is the only one; blank lines are skipped.
std::vector<int> FieldCounts(const QByteArray& sample, bool cutShort, char delimiter,
                             const std::vector<char>& candidates)
{
    std::vector<int> counts;
    int fields = 1;
    bool fieldStart = true;
    bool quoted = false;
    bool blank = true;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        const char c = sample[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < sample.size() && sample[i + 1] == '"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!blank)
                counts.push_back(fields);
            fields = 1;
            fieldStart = true;
            blank = true;
            continue;
        }
        blank = false;
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
            continue;
        }
        if (c == delimiter)
            ++fields;
        fieldStart = std::find(candidates.begin(), candidates.end(), c) != candidates.end();
    }
    if (!blank && (!cutShort || counts.empty()))
        counts.push_back(fields);
    return counts;
}

// How many lines share the commonest field count above one.
int ConsistentLines(const std::vector<int>& counts)
{
    std::vector<int> sorted(counts);
    std::sort(sorted.begin(), sorted.end());
    int best = 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        if (sorted[i] > 1)
            best = std::max(best, static_cast<int>(j - i));
        i = j;
    }
    return best;
}

}  // namespace

int TTextFormats::DetectFormat(const QString& file) const
{
    std::vector<char> delimiters;
    for (const QString& name : names_)
        delimiters.push_back(Delimiter(ini_.Value(name, kFormatKey)));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(file, f.errorString()));
    const QByteArray head = f.read(2048);
    const bool cutShort = !f.atEnd();

    // A delimiter is right when it splits at least half the lines into the same number of
    // fields: a ';' file with decimal commas gives one count for ';' on every line, while
    // its commas give one field on the header and two or more elsewhere. Among the
    // delimiters that do so, the one that does so on the most lines wins, then the one
    // that occurs most often, then the earlier format (also when two formats share a
    // delimiter).
    int lines = 0;
    std::vector<int> consistent(delimiters.size(), 0);
    std::vector<qsizetype> occurrences(delimiters.size(), 0);
    for (size_t i = 0; i < delimiters.size(); ++i) {
        const std::vector<int> counts = FieldCounts(head, cutShort, delimiters[i], delimiters);
        lines = static_cast<int>(counts.size());
        consistent[i] = ConsistentLines(counts);
        occurrences[i] = head.count(delimiters[i]);
    }
    int best = -1;
    for (size_t i = 0; i < delimiters.size(); ++i) {
        if (consistent[i] * 2 < lines || consistent[i] == 0)
            continue;
        if (best < 0 || consistent[i] > consistent[static_cast<size_t>(best)] ||
            (consistent[i] == consistent[static_cast<size_t>(best)] &&
             occurrences[i] > occurrences[static_cast<size_t>(best)]))
            best = static_cast<int>(i);
    }
    if (best >= 0)
        return best;
    // No delimiter splits half the lines alike. When none splits even half of them, the
    // file is the one column it looks like: a delimiter that does not occur keeps it whole.
    // Otherwise (ragged rows) the most frequent delimiter.
    bool splitsMost = false;
    for (const char delimiter : delimiters) {
        const std::vector<int> counts = FieldCounts(head, cutShort, delimiter, delimiters);
        const auto split = std::count_if(counts.begin(), counts.end(), [](int n) { return n > 1; });
        splitsMost = splitsMost || (lines > 0 && split * 2 >= lines);
    }
    for (size_t i = 0; i < delimiters.size() && !splitsMost; ++i) {
        if (occurrences[i] == 0)
            return static_cast<int>(i);
    }
    best = 0;
    for (size_t i = 1; i < delimiters.size(); ++i) {
        if (occurrences[i] > occurrences[static_cast<size_t>(best)])
            best = static_cast<int>(i);
    }
    return best;
}

void TTextFormats::WriteFormatSection(const QString& targetIni, const QString& fileName, int index) const
{
    TSchemaIni target;
    QString error;
    if (!target.Load(targetIni, &error))
        throw TSourceError(error);
    // An existing section takes the format's delimiter; the keys an admin set there (no
    // header row, a code page, column names) stay, and the format adds only what it lacks.
    TIniKeys keys = target.Keys(fileName);
    for (const auto& [key, value] : ini_.Keys(names_.value(index))) {
        const auto same = std::find_if(keys.begin(), keys.end(), [&key](const auto& k) {
            return k.first.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (same == keys.end())
            keys.push_back({key, value});
        else if (key.compare(kFormatKey, Qt::CaseInsensitive) == 0)
            same->second = value;
    }
    target.ReplaceSection(fileName, keys);
    if (!target.Save(targetIni, &error))
        throw TSourceError(error);
}

void ResolveTextFormat(const QString& sourcePath, const QString& workingDirectory, const QString& copyPath,
                       bool interactive)
{
    const TTextFormats formats;
    const QString fileName = QFileInfo(sourcePath).fileName();
    const QString source = QFileInfo(sourcePath).dir().filePath(kSchemaIni);
    const QString working = QDir(workingDirectory).filePath(kSchemaIni);
    const auto copySourceOverWorking = [&] {
        if (!CopyFileContents(source, working))
            throw TSourceError(QStringLiteral("Не удаётся скопировать файл \"%1\" в \"%2\".").arg(source, working));
    };

    const int remembered = formats.FindFormatIndex(source, fileName);
    int index = remembered;
    if (index >= 0 && !interactive) {
        copySourceOverWorking();
        return;
    }
    if (index < 0)
        index = formats.DetectFormat(copyPath);
    if (!interactive && QFileInfo::exists(working))
        return;

    const bool unattended = App().automation && App().automation->automaticConfirmation;
    index = TextFormatChooser().ChooseTextFormat(formats.Names(), index, unattended ? 15000 : 0);
    if (index < 0 || index >= formats.Names().size())
        index = 0;
    TNamedLockGuard lock(MutexNameFromPath(source));
    try {
        if (index != remembered)
            formats.WriteFormatSection(source, fileName, index);
        copySourceOverWorking();
    } catch (const TSourceError& e) {
        WriteAppLog(QStringLiteral("Ошибка при записи секции \"") + fileName + QStringLiteral("\" в файл \"") + source +
                        QStringLiteral("\": ") + e.Message(),
                    QString());
        formats.WriteFormatSection(working, fileName, index);
    }
}

}  // namespace velmar
