#include "sources/accessreader.h"

#include "sources/accesscolumncheck.h"
#include "sources/accessvalue.h"
#include "sources/sourcereaderopen.h"
#include "sources/valuetext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

// glib first: libmdb's header includes it inside extern "C", which C++ glib rejects.
#include <glib.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmar {

namespace {

// Column types newer than this libmdb's list.
constexpr int kBigInt = 0x13;
constexpr int kExtendedDate = 0x14;

QString ShownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// libmdb tells on stderr what it cannot read, before the reader can say it in the
// operator's words (and in a headless load among the progress lines). While one of these
// lives, file descriptor 2 goes to /dev/null; it is held around opening a file and
// reading definitions, where a damaged or encrypted file shows, not around row fetching,
// which would swallow the progress other threads print meanwhile.
class TQuietStderr {
public:
    TQuietStderr()
    {
        const std::lock_guard lock(Mutex());
        if (Depth()++ > 0)
            return;
        std::fflush(stderr);
        Saved() = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (Saved() >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~TQuietStderr()
    {
        const std::lock_guard lock(Mutex());
        if (--Depth() > 0)
            return;
        std::fflush(stderr);
        if (Saved() >= 0) {
            ::dup2(Saved(), STDERR_FILENO);
            ::close(Saved());
        }
    }
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static int& Depth()
    {
        static int depth = 0;
        return depth;
    }
    static int& Saved()
    {
        static int saved = -1;
        return saved;
    }
};

struct TTableDefDeleter {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TTableDef = std::unique_ptr<MdbTableDef, TTableDefDeleter>;

// The definition of a table with its columns, or nothing when it cannot be read. A table
// whose page map is empty is refused here: libmdb would read through a null map.
TTableDef ReadTableDef(MdbCatalogEntry* entry)
{
    TTableDef def(mdb_read_table(entry));
    if (!def || def->usage_map == nullptr || def->map_sz < 1)
        return nullptr;
    // A column list shorter than the definition says would send row reading past it.
    if (mdb_read_columns(def.get()) == nullptr || def->columns->len != def->num_cols)
        return nullptr;
    return def;
}

// The extended flags of each column of a definition read by ReadTableDef, in the order of
// its column list. libmdb does not keep them; they mark a calculated column, whose row
// data wraps the value in a header of its own. Jet 3 has no such byte. Reads pages into
// the handle's page buffer: call it before fetching rows.
std::vector<int> ColumnExtendedFlags(MdbHandle* mdb, MdbTableDef* def)
{
    constexpr int kExtendedFlagsOffset = 16;
    std::vector<int> flags(def->num_cols, 0);
    const MdbFormatConstants* fmt = mdb->fmt;
    if (IS_JET3(mdb) || fmt->tab_col_entry_size <= kExtendedFlagsOffset)
        return flags;
    // The column descriptors follow the index entries; a definition that outgrows its page
    // goes on in pages chained through offset 4, their data after an 8-byte header.
    const qsizetype start =
        qsizetype(fmt->tab_cols_start_offset) + qsizetype(def->num_real_idxs) * fmt->tab_ridx_entry_size;
    const qsizetype end = start + qsizetype(def->num_cols) * fmt->tab_col_entry_size;
    QByteArray bytes;
    unsigned long page = def->entry->table_pg;
    for (int pages = 0; bytes.size() < end && page != 0 && pages < 64; ++pages) {
        if (mdb_read_pg(mdb, page) != fmt->pg_size)
            return flags;
        const auto* buf = reinterpret_cast<const char*>(mdb->pg_buf);
        const int skip = pages == 0 ? 0 : 8;
        bytes.append(buf + skip, fmt->pg_size - skip);
        page = static_cast<unsigned long>(mdb_get_int32(mdb->pg_buf, 4));
    }
    if (start < 0 || bytes.size() < end)
        return flags;
    for (guint i = 0; i < def->num_cols; ++i) {
        const char* descriptor = bytes.constData() + start + qsizetype(i) * fmt->tab_col_entry_size;
        const int number = static_cast<unsigned char>(descriptor[fmt->col_num_offset]);
        for (guint c = 0; c < def->num_cols; ++c) {
            if (static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c))->col_num == number)
                flags[c] = static_cast<unsigned char>(descriptor[kExtendedFlagsOffset]);
        }
    }
    return flags;
}

bool IsUserTable(const MdbCatalogEntry* entry)
{
    return entry->object_type == MDB_TABLE && !mdb_is_system_table(const_cast<MdbCatalogEntry*>(entry))
           && !QString::fromUtf8(entry->object_name).startsWith(QLatin1String("MSys"));
}

template <typename T>
T LittleEndian(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The value of one column of the row libmdb has just fetched, taken from the page where
// libmdb found it. Numbers, money and dates are written here rather than by libmdb, whose
// printf formats follow the process locale.
QString CellText(MdbHandle* mdb, MdbColumn* col)
{
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    // A yes/no field has no data: libmdb leaves 0 in the length for "yes".
    if (col->col_type == MDB_BOOL)
        return BoolText(len == 0);
    if (len <= 0 || start < 0 || start + len > mdb->fmt->pg_size)
        return QString();
    const unsigned char* p = mdb->pg_buf + start;
    auto fits = [len](int size) { return len >= size; };

    switch (col->col_type) {
    case MDB_BYTE:
        return QString::number(p[0]);
    case MDB_INT:
        return fits(2) ? QString::number(LittleEndian<qint16>(p)) : QString();
    case MDB_LONGINT:
        return fits(4) ? QString::number(LittleEndian<qint32>(p)) : QString();
    case kBigInt:
        return AccessBigIntText(QByteArrayView(p, len));
    case kExtendedDate:
        return AccessExtendedDateText(QByteArrayView(p, len));
    case MDB_FLOAT:
        return fits(4) ? FloatText(LittleEndian<float>(p)) : QString();
    case MDB_DOUBLE:
        return fits(8) ? DoubleText(LittleEndian<double>(p)) : QString();
    case MDB_MONEY:
        return fits(8) ? ScaledIntegerText(LittleEndian<qint64>(p), 4) : QString();
    case MDB_DATETIME:
        return fits(8) ? AccessDateText(LittleEndian<double>(p)) : QString();
    case MDB_NUMERIC: {
        if (!fits(17))
            return QString();
        char* text = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
        const QString value = DecimalText(QString::fromUtf8(text));
        g_free(text);
        return value;
    }
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID: {
        if (col->col_type == MDB_REPID && !fits(16))
            return QString();
        // libmdb writes text into a buffer of its bind size; a memo gets one that holds
        // all of it (a stored byte may become three in UTF-8).
        const size_t normal = mdb->bind_size;
        if (col->col_type == MDB_MEMO && fits(4)) {
            const size_t stored = LittleEndian<quint32>(p) & 0x00FFFFFF;
            mdb_set_bind_size(mdb, qMax(stored, size_t(mdb->fmt->pg_size)) * 3 + 16);
        }
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, len);
        mdb_set_bind_size(mdb, normal);
        const QString value = QString::fromUtf8(text);
        g_free(text);
        return value;
    }
    default:
        // Columns of other types are refused before their values are asked for.
        return QString();
    }
}

}  // namespace

// One open database: libmdb's handle and its catalogue.
class TAccessDatabase {
public:
    explicit TAccessDatabase(const QString& file)
    {
        if (!QFileInfo(file).isFile())
            throw TSourceError(QStringLiteral("Не найден файл базы данных \"%1\".").arg(ShownPath(file)));
        const TQuietStderr quiet;
        mdb_ = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
        if (mdb_ == nullptr)
            throw TSourceError(
                QStringLiteral("Файл \"%1\" не является базой данных Access или повреждён.").arg(ShownPath(file)));
        if (!ReadCatalogue()) {
            mdb_close(mdb_);
            throw TSourceError(QStringLiteral("Не удаётся прочитать список таблиц базы данных \"%1\": файл "
                                              "повреждён или зашифрован.")
                                   .arg(ShownPath(file)));
        }
    }
    ~TAccessDatabase() { mdb_close(mdb_); }
    TAccessDatabase(const TAccessDatabase&) = delete;
    TAccessDatabase& operator=(const TAccessDatabase&) = delete;

    MdbHandle* Handle() const { return mdb_; }

    QList<MdbCatalogEntry*> Entries() const
    {
        QList<MdbCatalogEntry*> entries;
        for (guint i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type == MDB_TABLE || entry->object_type == MDB_LINKED_TABLE)
                entries.append(entry);
        }
        return entries;
    }

    MdbCatalogEntry* Entry(const QString& table) const
    {
        for (MdbCatalogEntry* entry : Entries()) {
            if (QString::fromUtf8(entry->object_name) == table)
                return entry;
        }
        return nullptr;
    }

    // The table's definition with its columns; throws when it cannot be read.
    TTableDef ReadTable(const QString& table) const
    {
        MdbCatalogEntry* entry = Entry(table);
        if (entry == nullptr)
            throw TSourceError(QStringLiteral("Таблица \"%1\" не найдена.").arg(table));
        if (entry->object_type == MDB_LINKED_TABLE)
            throw TSourceError(QStringLiteral("Таблица \"%1\" связана с таблицей другого файла, который "
                                              "недоступен.")
                                   .arg(table));
        const TQuietStderr quiet;
        TTableDef def = ReadTableDef(entry);
        if (!def)
            throw TSourceError(QStringLiteral("Не удаётся прочитать описание таблицы \"%1\".").arg(table));
        return def;
    }

private:
    // The catalogue is the table MSysObjects, its definition on page 2. libmdb's own
    // catalogue reader also parses every object's property blob, which loops without end
    // on some damaged files, and copies names into fixed buffers; names, types and pages
    // are all this reader needs.
    bool ReadCatalogue()
    {
        MdbCatalogEntry objects{};
        objects.mdb = mdb_;
        objects.object_type = MDB_TABLE;
        objects.table_pg = 2;
        std::strcpy(objects.object_name, "MSysObjects");
        TTableDef def = ReadTableDef(&objects);
        if (!def)
            return false;
        int id = -1, name = -1, type = -1, flags = -1;
        for (guint i = 0; i < def->num_cols; ++i) {
            const QByteArray column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->name;
            int* index = column == "Id" ? &id : column == "Name" ? &name : column == "Type" ? &type
                       : column == "Flags"                       ? &flags
                                                                 : nullptr;
            if (index != nullptr)
                *index = int(i);
        }
        if (id < 0 || name < 0 || type < 0 || flags < 0)
            return false;

        mdb_free_catalog(mdb_);
        mdb_->catalog = g_ptr_array_new();
        mdb_->num_catalog = 0;
        auto value = [&](int i) {
            return CellText(mdb_, static_cast<MdbColumn*>(g_ptr_array_index(def->columns, guint(i))));
        };
        mdb_rewind_table(def.get());
        while (mdb_fetch_row(def.get())) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_malloc0(sizeof(MdbCatalogEntry)));
            entry->mdb = mdb_;
            const QByteArray utf8 = value(name).toUtf8();
            qsizetype size = qMin<qsizetype>(utf8.size(), MDB_MAX_OBJ_NAME);
            while (size < utf8.size() && size > 0 && (quint8(utf8[size]) & 0xC0) == 0x80)
                --size;  // not in the middle of a character
            std::memcpy(entry->object_name, utf8.constData(), size_t(size));
            entry->object_type = value(type).toInt() & 0x7F;
            entry->table_pg = value(id).toLong() & 0x00FFFFFF;
            entry->flags = int(value(flags).toLong());
            g_ptr_array_add(mdb_->catalog, entry);
            ++mdb_->num_catalog;
        }
        return true;
    }

    MdbHandle* mdb_ = nullptr;
};

namespace {

class TAccessCursor : public TSourceCursor {
public:
    TAccessCursor(const QString& file, const QString& table, const QHash<QString, QString>& renames)
        : db_(file), table_(db_.ReadTable(table)), name_(table)
    {
        const std::vector<int> extendedFlags = ColumnExtendedFlags(db_.Handle(), table_.get());
        for (guint i = 0; i < table_->num_cols; ++i) {
            const QString stored = QString::fromUtf8(Column(i)->name);
            columns_.append(renames.value(stored, stored));
            unreadable_.append(AccessUnreadableColumnKind(Column(i)->col_type, extendedFlags[i]));
        }
        mdb_rewind_table(table_.get());
    }

    bool Next() override
    {
        if (!mdb_fetch_row(table_.get()))
            return false;
        row_.resize(columns_.size());
        for (guint i = 0; i < table_->num_cols; ++i) {
            if (unreadable_[i].isEmpty())
                row_[i] = CellText(db_.Handle(), Column(i));
        }
        return true;
    }

    // A column whose values cannot be read fails the load that asks for it rather than
    // load empty or made-up values; columns nobody maps do no harm.
    QString Value(int column) const override
    {
        if (!unreadable_.value(column).isEmpty())
            throw TSourceError(QStringLiteral("Столбец \"%1\" таблицы \"%2\" не может быть прочитан (%3). "
                                              "Уберите его из настройки загрузки или сохраните таблицу без него.")
                                   .arg(columns_[column], name_, unreadable_[column]));
        return row_.value(column);
    }

private:
    MdbColumn* Column(guint i) const { return static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i)); }

    TAccessDatabase db_;
    TTableDef table_;
    QString name_;
    QStringList unreadable_;
    QStringList row_;
};

}  // namespace

TAccessReader::TAccessReader(const QString& file)
    : file_(file), db_(std::make_unique<TAccessDatabase>(file)), renames_(LoadAccessColumnRenames(file))
{
}

TAccessReader::~TAccessReader() = default;

QStringList TAccessReader::TableNames()
{
    QStringList names;
    for (const MdbCatalogEntry* entry : db_->Entries()) {
        if (IsUserTable(entry))
            names.append(QString::fromUtf8(entry->object_name));
    }
    return names;
}

QString TAccessReader::StoredTableName(const QString& table)
{
    // Table names in Access do not depend on case.
    const QStringList names = TableNames();
    for (const QString& name : names) {
        if (name == table)
            return name;
    }
    for (const QString& name : names) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    throw TSourceError(
        QStringLiteral("Таблица \"%1\" не найдена в базе данных \"%2\".").arg(table, ShownPath(file_)));
}

std::unique_ptr<TSourceCursor> TAccessReader::OpenTable(const QString& table)
{
    const QString stored = StoredTableName(table);
    return std::make_unique<TAccessCursor>(file_, stored, renames_.value(stored));
}

qint64 TAccessReader::RowCount(const QString& table)
{
    const QString stored = StoredTableName(table);
    TAccessDatabase db(file_);
    TTableDef def = db.ReadTable(stored);
    mdb_rewind_table(def.get());
    qint64 n = 0;
    while (mdb_fetch_row(def.get()))
        ++n;
    return n;
}

QList<TAccessReader::TCatalogTable> TAccessReader::CatalogTables() const
{
    QList<TCatalogTable> tables;
    for (MdbCatalogEntry* entry : db_->Entries()) {
        QString type = QStringLiteral("TABLE");
        if (entry->object_type == MDB_LINKED_TABLE)
            type = QStringLiteral("LINK");
        else if (mdb_is_system_table(entry))
            type = QStringLiteral("SYSTEM TABLE");
        tables.append({QString::fromUtf8(entry->object_name), type});
    }
    return tables;
}

QStringList TAccessReader::StoredColumnNames(const QString& table) const
{
    TTableDef def = db_->ReadTable(table);
    QStringList names;
    for (guint i = 0; i < def->num_cols; ++i)
        names.append(QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->name));
    return names;
}

std::unique_ptr<TSourceReader> OpenAccessSource(const QString& file)
{
    return std::make_unique<TAccessReader>(file);
}

}  // namespace velmar
