#include "sources/xlsreader.h"

#include "sources/cellformat.h"
#include "sources/xlsxreader.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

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

// One FreeXL handle on the book.
class TXlsBook {
public:
    explicit TXlsBook(const QString& path) : path_(path)
    {
        if (!QFileInfo(path).isFile())
            throw TSourceError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
        const int rc = freexl_open(QFile::encodeName(path).constData(), &handle_);
        if (rc != FREEXL_OK) {
            if (HoldsEncryptedPackage(path))
                throw TSourceError(EncryptedText(path));
            Fail(rc);
        }
        unsigned int password = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
            password == FREEXL_BIFF_OBFUSCATED)
            throw TSourceError(EncryptedText(path));
        unsigned int count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            count = 0;
        for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
                sheets_.push_back(QString::fromUtf8(name));
            else
                sheets_.push_back(QStringLiteral("Sheet%1").arg(i + 1));
        }
    }
    ~TXlsBook() { freexl_close(handle_); }
    TXlsBook(const TXlsBook&) = delete;
    TXlsBook& operator=(const TXlsBook&) = delete;

    const QStringList& Sheets() const { return sheets_; }
    const QString& Path() const { return path_; }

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
        int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle_, rows, columns);
        if (rc != FREEXL_OK)
            Fail(rc);
    }

    QString Cell(unsigned int row, unsigned short column) const
    {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle_, row, column, &value) != FREEXL_OK)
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
            if (freexl_get_cell_value(handle_, row, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL &&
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

    QString path_;
    const void* handle_ = nullptr;
    QStringList sheets_;
};

namespace {

// Each cursor keeps a handle of its own: FreeXL reads one sheet of a handle at a time.
class TXlsCursor : public TSourceCursor {
public:
    TXlsCursor(const QString& path, const QString& table) : book_(path)
    {
        unsigned int rows = 0;
        book_.Select(table, &rows, &columnCount_);
        rows_ = book_.UsedRows(rows, columnCount_);
        for (int i = 1; i <= columnCount_; ++i)
            columns_.push_back(QLatin1Char('F') + QString::number(i));
    }

    bool Next() override
    {
        if (next_ >= rows_)
            return false;
        row_ = next_++;
        return true;
    }

    QString Value(int column) const override
    {
        if (column < 0 || column >= columnCount_ || next_ == 0)
            return QString();
        return book_.Cell(row_, static_cast<unsigned short>(column));
    }

private:
    TXlsBook book_;
    unsigned short columnCount_ = 0;
    unsigned int rows_ = 0;
    unsigned int next_ = 0;
    unsigned int row_ = 0;
};

}  // namespace

TXlsReader::TXlsReader(const QString& path) : book_(std::make_shared<TXlsBook>(path)) {}

TXlsReader::~TXlsReader() = default;

QStringList TXlsReader::TableNames()
{
    QStringList names;
    for (const QString& s : book_->Sheets())
        names.push_back(SheetProviderName(s));
    return names;
}

std::unique_ptr<TSourceCursor> TXlsReader::OpenTable(const QString& table)
{
    return std::make_unique<TXlsCursor>(book_->Path(), table);
}

qint64 TXlsReader::RowCount(const QString& table)
{
    unsigned int rows = 0;
    unsigned short columns = 0;
    book_->Select(table, &rows, &columns);
    return book_->UsedRows(rows, columns);
}

}  // namespace velmar
