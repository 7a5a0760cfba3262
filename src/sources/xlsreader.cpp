#include "sources/xlsreader.h"

#include "sources/cellformat.h"
#include "sources/xlsxreader.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace velmar {

namespace {

QString FreeXlError(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("недостаточно памяти");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return QStringLiteral("это не книга Excel 97-2003 (xls)");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("файл обрывается раньше времени");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("в файле нет книги Excel");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("текст в неизвестной кодировке");
    default:
        return QStringLiteral("структура файла нарушена (код FreeXL %1)").arg(code);
    }
}

// An encrypted Excel 2007 book is a compound file holding an "EncryptedPackage" stream
// instead of a workbook.
bool HoldsEncryptedPackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    QByteArray carry;
    for (;;) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            return false;
        if ((carry + chunk).contains(name))
            return true;
        carry = chunk.right(name.size());
    }
}

QString EncryptedText(const QString& path)
{
    return QStringLiteral("Книга \"%1\" зашифрована (защищена паролем). Снимите пароль и сохраните книгу "
                          "заново.")
        .arg(path);
}

}  // namespace

// One FreeXL handle on the book; used only inside the child process below.
class TXlsBook {
public:
    explicit TXlsBook(const QString& path) : path_(path)
    {
        if (!QFileInfo(path).isFile())
            throw TSourceError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
        const void* handle = nullptr;
        const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
        // FreeXL wants its handle closed even when the open failed.
        handle_.reset(handle);
        if (rc != FREEXL_OK) {
            if (HoldsEncryptedPackage(path))
                throw TSourceError(EncryptedText(path));
            Fail(rc);
        }
        unsigned int password = 0;
        if (freexl_get_info(handle_.get(), FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
            password == FREEXL_BIFF_OBFUSCATED)
            throw TSourceError(EncryptedText(path));
        unsigned int count = 0;
        if (freexl_get_info(handle_.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            count = 0;
        for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_.get(), static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
                sheets_.push_back(QString::fromUtf8(name));
            else
                sheets_.push_back(QStringLiteral("Sheet%1").arg(i + 1));
        }
    }

    const QStringList& Sheets() const { return sheets_; }

    // Makes the sheet of that provider name the one read; its dimensions come back.
    void Select(const QString& table, unsigned int* rows, unsigned short* columns)
    {
        const QString name = SheetNameOfProviderName(table);
        qsizetype index = sheets_.indexOf(name);
        for (qsizetype i = 0; index < 0 && i < sheets_.size(); ++i) {
            if (sheets_[i].compare(name, Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0)
            throw TSourceError(QStringLiteral("Лист \"%1\" не найден в книге \"%2\".").arg(table, path_));
        int rc = freexl_select_active_worksheet(handle_.get(), static_cast<unsigned short>(index));
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle_.get(), rows, columns);
        if (rc != FREEXL_OK)
            Fail(rc);
    }

    QString Cell(unsigned int row, unsigned short column) const
    {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle_.get(), row, column, &value) != FREEXL_OK)
            return QString();
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return FormatCellNumber(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return QString::fromUtf8(value.value.text_value);
        default:
            return QString();
        }
    }

    bool RowHasValue(unsigned int row, unsigned short columns) const
    {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle_.get(), row, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL &&
                !((value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT) &&
                  !*value.value.text_value))
                return true;
        }
        return false;
    }

    // Rows up to the last one holding a value.
    unsigned int UsedRows(unsigned int rows, unsigned short columns) const
    {
        while (rows > 0 && !RowHasValue(rows - 1, columns))
            --rows;
        return rows;
    }

private:
    [[noreturn]] void Fail(int code) const
    {
        throw TSourceError(QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": %2.").arg(path_, FreeXlError(code)));
    }

    struct THandleCloser {
        void operator()(const void* handle) const { freexl_close(handle); }
    };

    QString path_;
    std::unique_ptr<const void, THandleCloser> handle_;
    QStringList sheets_;
};

namespace {

// FreeXL is not safe against crafted files: fuzzing found memory errors inside it. It
// therefore runs in a child process that hands back the text of the cells, so a broken
// file can end nothing but that process.

void Put(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const quint32 n = static_cast<quint32>(utf8.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n).append(utf8);
}

void PutNumber(QByteArray& out, quint32 n)
{
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

// Reads back what Put and PutNumber wrote; false past the end.
class TReader {
public:
    explicit TReader(const QByteArray& data) : data_(data) {}
    bool Number(quint32* n)
    {
        if (data_.size() - pos_ < qsizetype(sizeof *n))
            return false;
        memcpy(n, data_.constData() + pos_, sizeof *n);
        pos_ += sizeof *n;
        return true;
    }
    bool Text(QString* text)
    {
        quint32 n = 0;
        if (!Number(&n) || data_.size() - pos_ < qsizetype(n))
            return false;
        *text = QString::fromUtf8(data_.constData() + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Runs work in a child process: its result, or the TSourceError it threw, comes back.
QByteArray RunIsolated(const QString& path, const std::function<QByteArray()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw TSourceError(QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw TSourceError(QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    if (pid == 0) {
        close(fds[0]);
        QByteArray out;
        try {
            out = 'O' + work();
        } catch (const TSourceError& e) {
            out = 'E' + e.Message().toUtf8();
        }
        _exit(WriteAll(fds[1], out.constData(), out.size()) ? 0 : 1);
    }
    close(fds[1]);
    QByteArray result;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || result.isEmpty())
        throw TSourceError(QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": структура файла нарушена.").arg(path));
    if (result.front() == 'E')
        throw TSourceError(QString::fromUtf8(result.mid(1)));
    return result.mid(1);
}

// A sheet as the child read it: its columns and its rows up to the last with a value.
struct TXlsSheet {
    int columns = 0;
    std::vector<std::vector<QString>> rows;
};

TXlsSheet LoadSheet(const QString& path, const QString& table)
{
    const QByteArray data = RunIsolated(path, [&] {
        TXlsBook book(path);
        unsigned int rows = 0;
        unsigned short columns = 0;
        book.Select(table, &rows, &columns);
        rows = book.UsedRows(rows, columns);
        QByteArray out;
        PutNumber(out, columns);
        PutNumber(out, rows);
        for (unsigned int r = 0; r < rows; ++r) {
            unsigned short width = columns;
            while (width > 0 && book.Cell(r, static_cast<unsigned short>(width - 1)).isEmpty())
                --width;
            PutNumber(out, width);
            for (unsigned short c = 0; c < width; ++c)
                Put(out, book.Cell(r, c));
        }
        return out;
    });
    TXlsSheet sheet;
    TReader in(data);
    quint32 columns = 0;
    quint32 rows = 0;
    bool ok = in.Number(&columns) && in.Number(&rows);
    sheet.columns = static_cast<int>(columns);
    for (quint32 r = 0; ok && r < rows; ++r) {
        quint32 width = 0;
        ok = in.Number(&width);
        std::vector<QString> row(width);
        for (quint32 c = 0; ok && c < width; ++c)
            ok = in.Text(&row[c]);
        sheet.rows.push_back(std::move(row));
    }
    if (!ok)
        throw TSourceError(QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": структура файла нарушена.").arg(path));
    return sheet;
}

class TXlsCursor : public TSourceCursor {
public:
    explicit TXlsCursor(TXlsSheet sheet) : sheet_(std::move(sheet))
    {
        for (int i = 1; i <= sheet_.columns; ++i)
            columns_.push_back(QLatin1Char('F') + QString::number(i));
    }

    bool Next() override
    {
        if (next_ >= sheet_.rows.size())
            return false;
        row_ = &sheet_.rows[next_++];
        return true;
    }

    QString Value(int column) const override
    {
        return row_ && column >= 0 && static_cast<size_t>(column) < row_->size() ? (*row_)[static_cast<size_t>(column)]
                                                                                  : QString();
    }

private:
    TXlsSheet sheet_;
    size_t next_ = 0;
    const std::vector<QString>* row_ = nullptr;
};

}  // namespace

TXlsReader::TXlsReader(const QString& path) : path_(path)
{
    const QByteArray data = RunIsolated(path, [&] {
        QByteArray out;
        const TXlsBook book(path);
        PutNumber(out, static_cast<quint32>(book.Sheets().size()));
        for (const QString& s : book.Sheets())
            Put(out, s);
        return out;
    });
    TReader in(data);
    quint32 count = 0;
    bool ok = in.Number(&count);
    for (quint32 i = 0; ok && i < count; ++i) {
        QString name;
        ok = in.Text(&name);
        sheets_.push_back(name);
    }
    if (!ok)
        throw TSourceError(QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": структура файла нарушена.").arg(path));
}

QStringList TXlsReader::TableNames()
{
    QStringList names;
    for (const QString& s : sheets_)
        names.push_back(SheetProviderName(s));
    return names;
}

std::unique_ptr<TSourceCursor> TXlsReader::OpenTable(const QString& table)
{
    return std::make_unique<TXlsCursor>(LoadSheet(path_, table));
}

qint64 TXlsReader::RowCount(const QString& table)
{
    return static_cast<qint64>(LoadSheet(path_, table).rows.size());
}

}  // namespace velmar
