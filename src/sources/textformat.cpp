#include "sources/textformat.h"

#include "app/applog.h"
#include "app/namedlock.h"
#include "app/startup.h"
#include "app/utils.h"
#include "sources/sourcereader.h"
#include "sources/textformatchooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    return QDir(ProgramDirectory()).filePath(kSchemaIni);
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
    if (formatValue.contains(QLatin1String("Delimited(;)")))
        return ';';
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

int TTextFormats::DetectFormat(const QString& file) const
{
    // For each byte value, the first format that it delimits.
    std::vector<int> formatOfByte(256, -1);
    for (int i = 0; i < names_.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Delimiter(ini_.Value(names_[i], kFormatKey)));
        if (formatOfByte[byte] < 0)
            formatOfByte[byte] = i;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(file, f.errorString()));
    const QByteArray head = f.read(2048);
    std::vector<int> counts(static_cast<size_t>(names_.size()), 0);
    for (const char c : head) {
        const int format = formatOfByte[static_cast<unsigned char>(c)];
        if (format >= 0)
            ++counts[static_cast<size_t>(format)];
    }
    int best = 0;
    for (int i = 1; i < names_.size(); ++i) {
        if (counts[static_cast<size_t>(i)] > counts[static_cast<size_t>(best)])
            best = i;
    }
    return best;
}

void TTextFormats::WriteFormatSection(const QString& targetIni, const QString& fileName, int index) const
{
    TSchemaIni target;
    QString error;
    if (!target.Load(targetIni, &error))
        throw TSourceError(error);
    target.ReplaceSection(fileName, ini_.Keys(names_.value(index)));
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

    int index = formats.FindFormatIndex(source, fileName);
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
