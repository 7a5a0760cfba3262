/*
 * Turns one file cell into the SQL text a load statement stores, according to the descriptor's
 * data type. Text goes through the shared string processor and is quoted, numbers are normalised
 * and optionally divided, and flags become '0' or '1'. The cleanup options and processor are built
 * into a cached ReadState. That state is rebuilt whenever the descriptor's type, role, trim or
 * pattern, or the program's cleanup settings, differ from what it was built from. It also
 * remembers where FileColumn sits in the last cursor's column list. The rest serves the mapping
 * dialog: constant choices, OEM mode captions and importance colours.
 */
#include "columns/selcol.h"

#include "base/config.h"
#include "columns/listrecord.h"
#include "columns/stringprocessor.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "sources/sourcereader.h"

#include <QLocale>

namespace velmar {

namespace {

// File text is stored with apostrophes as double quotes and colons as spaces: the merges
// compare it with what earlier loads stored that way, and the database client would read
// a colon as a parameter marker.
QString FileValueContent(QString text)
{
    for (QChar& c : text) {
        if (c == u'\'')
            c = u'"';
        else if (c == u':')
            c = u' ';
    }
    return text;
}

// The table a constant is chosen from: the descriptor's SpravInfo, except that roles 4 and 6 take
// the producers table and role 9 the provider table, keeping only SpravInfo's condition.
struct Reference {
    QString table;
    QString idField;
    QString nameField;
    QString where;
};

Reference ReferenceOf(const TSelCol& col)
{
    Reference r;
    if (col.SpravInfo)
        r = {col.SpravInfo->Table, col.SpravInfo->IdField, col.SpravInfo->NameField, col.SpravInfo->Where};
    if (col.Role == 4 || col.Role == 6) {
        r.table = QStringLiteral("producers");
        r.idField = QStringLiteral("prd_id");
        r.nameField = QStringLiteral("prd_name");
    } else if (col.Role == 9) {
        r.table = QStringLiteral("provider");
        r.idField = QStringLiteral("provider_id");
        r.nameField = QStringLiteral("short_name");
    }
    return r;
}

}  // namespace

struct TSelCol::ReadState {
    // What the cleanup options were built from.
    quint8 dataType = 0;
    quint8 role = 0;
    bool trimValue = false;
    QString pattern;
    QString replace;
    TConfig settings;

    CleanupOptions options;
    std::shared_ptr<const TStringProcessor> processor;

    // The source column last looked up: the cursor's column list (kept, so its storage
    // cannot be reused by another cursor) and the index of FileColumn in it.
    QStringList columns;
    QString fileColumn;
    int column = -1;

    // Divisor as the statements write it, for the Divisor it was made from.
    double divisor = 1.0;
    QString divisorText;

    // Every input the options were built from is compared, so a changed descriptor field or
    // setting is picked up on the next read without anything to invalidate.
    bool Matches(const TSelCol& c, const TConfig& now) const
    {
        return dataType == c.DataType && role == c.Role && trimValue == c.TrimValue &&
               pattern == c.RegExprPattern && replace == c.RegExprReplace &&
               settings.AutoConvertNationalSymbols == now.AutoConvertNationalSymbols &&
               settings.DeleteUnprintableSymbols == now.DeleteUnprintableSymbols &&
               settings.TrimSpecSymbols == now.TrimSpecSymbols &&
               settings.RemoveDoubleSpecSymbols == now.RemoveDoubleSpecSymbols &&
               settings.ConvertCyrillicSymbols == now.ConvertCyrillicSymbols &&
               settings.SpecSymbols == now.SpecSymbols;
    }
};

TSelCol::TSelCol() = default;
TSelCol::~TSelCol() = default;

const TSelCol::ReadState& TSelCol::State() const
{
    const TConfig& now = Config();
    // The first read builds the state; later reads reuse it while Matches holds.
    if (state_ && state_->Matches(*this, now))
        return *state_;

    auto s = std::make_unique<ReadState>();
    s->dataType = DataType;
    s->role = Role;
    s->trimValue = TrimValue;
    s->pattern = RegExprPattern;
    s->replace = RegExprReplace;
    s->settings = now;

    CleanupOptions& o = s->options;
    o.TrimValue = TrimValue;
    o.ColumnRegExpr.setPattern(RegExprPattern);
    o.RegExprReplace = RegExprReplace;
    o.CodeColumn = TStringProcessor::IsCodeRole(Role);
    if (DataType == FlagType) {
        // A flag only trims and applies its pattern; the text cleanup is not for it.
        o.AutoConvertNationalSymbols = false;
        o.DeleteUnprintableSymbols = false;
        o.TrimSpecSymbols = false;
        o.RemoveDoubleSpecSymbols = false;
        o.ConvertCyrillicSymbols = false;
    } else {
        o.AutoConvertNationalSymbols = now.AutoConvertNationalSymbols;
        o.DeleteUnprintableSymbols = now.DeleteUnprintableSymbols;
        o.TrimSpecSymbols = now.TrimSpecSymbols;
        o.RemoveDoubleSpecSymbols = now.RemoveDoubleSpecSymbols;
        o.ConvertCyrillicSymbols = now.ConvertCyrillicSymbols;
    }
    // The settings dialog rebuilds the processor whenever it changes the special symbols,
    // which the check above notices.
    s->processor = TStringProcessor::Instance();
    // A new state also drops the remembered column lookup, so FileColumnIndex looks the column up
    // again after any rebuild.
    state_ = std::move(s);
    return *state_;
}

const QRegularExpression& TSelCol::ColumnRegExpr() const
{
    return State().options.ColumnRegExpr;
}

int TSelCol::FileColumnIndex(const TSourceCursor& row) const
{
    // Called only to make sure state_ exists before its lookup cache is used.
    State();
    ReadState& s = *state_;
    // The lookup is redone only when the cursor hands out a different column list storage or
    // FileColumn changed; comparing the storage instead of the names keeps the per-row check
    // cheap.
    if (row.ColumnNames().constData() != s.columns.constData() || s.fileColumn != FileColumn) {
        s.columns = row.ColumnNames();
        s.fileColumn = FileColumn;
        // ReadValue takes a negative index as a column the file lacks.
        s.column = row.ColumnIndex(FileColumn);
    }
    return s.column;
}

QString TSelCol::ReadValue(const TSourceCursor& row) const
{
    const int column = FileColumnIndex(row);
    if (column < 0)
        throw TSourceError(QStringLiteral("В файле нет столбца ") + FileColumn);
    return CellValue(row.Value(column));
}

QString TSelCol::CellValue(const QString& cell) const
{
    State();
    switch (DataType) {
    case TextType: {
        const QString cleaned = CleanText(cell);
        // An empty cleaned text becomes SQL NULL, except for role 2, which stores the quoted text
        // <пусто> instead.
        if (cleaned.isEmpty())
            return Role == 2 ? QStringLiteral("'<пусто>'") : QStringLiteral("NULL");
        // FileValueContent runs after cleanup: "A'B:C" becomes "A"B C" before quoting.
        return SqlQuote(FileValueContent(cleaned));
    }
    case NumberType: {
        const QString number = NormalizeNumber(cell);
        // A cell without digits stays NULL and is not divided; a divisor of 1 or 0 leaves the
        // number as it is.
        if (number == QLatin1String("NULL") || Divisor == 1.0 || Divisor == 0.0)
            return number;
        ReadState& s = *state_;
        // The divisor text is kept until Divisor changes. Divisor 1000 and the cell "12,5" give "
        // ROUND( 12.5 / 1000, 3 ) ".
        if (s.divisorText.isEmpty() || s.divisor != Divisor) {
            // Written out without an exponent: "1e-05" would normalise to another number.
            s.divisor = Divisor;
            s.divisorText = DivisorText();
        }
        return QStringLiteral(" ROUND( ") + number + QStringLiteral(" / ") + s.divisorText + QStringLiteral(", 3 ) ");
    }
    case FlagType: {
        // An empty cell is '0' without calling the processor; otherwise the flag is '1' whenever
        // the processor leaves any text.
        if (cell.isEmpty())
            return QStringLiteral("'0'");
        return state_->processor->Clean(cell, state_->options).isEmpty() ? QStringLiteral("'0'")
                                                                          : QStringLiteral("'1'");
    }
    default:
        return QString();
    }
}

QString CleanPartCode(const QString& code)
{
    // A temporary role 3 text descriptor with PartCodePattern, so the code gets the same cleanup
    // under the current settings as such a column would in a load.
    TSelCol column;
    column.DataType = TSelCol::TextType;
    column.Role = 3;
    column.RegExprPattern = PartCodePattern;
    return column.CleanText(code);
}

QString TSelCol::CleanText(const QString& cell) const
{
    State();
    // An empty cell skips the processor and comes back as it was.
    return cell.isEmpty() ? cell : state_->processor->Clean(cell, state_->options);
}

QString TSelCol::DivisorText() const
{
    // Empty in exactly the cases CellValue leaves undivided.
    if (DataType != NumberType || Divisor == 1.0 || Divisor == 0.0)
        return QString();
    // 'f' with FloatingPointShortest writes the fewest digits that read back as the same double,
    // without an exponent: 2.5 gives "2.5".
    return NormalizeNumber(QString::number(Divisor, 'f', QLocale::FloatingPointShortest));
}

QString TSelCol::NormalizeNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    QString out;
    out.reserve(t.size());
    bool digit = false;
    bool separator = false;
    bool minus = false;
    for (const QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            out += c;
            digit = true;
        } else if (c == u',' || c == u'.') {
            if (!separator) {
                out += u'.';
                separator = true;
            }
        } else if (c == u'-') {
            if (!digit && !separator && !minus) {
                out += c;
                minus = true;
            }
        }
    }
    return digit ? out : QStringLiteral("NULL");
}

TConstantChoices TSelCol::FillConstantChoices(TDbConnection& connection) const
{
    const Reference ref = ReferenceOf(*this);
    QString sql = QStringLiteral("SELECT ") + ref.idField + QStringLiteral(", ") + ref.nameField +
                  QStringLiteral(" FROM ") + ref.table;
    if (ref.table == QLatin1String("producers")) {
        // Producers flagged unknown come first, whatever the condition says.
        sql += QStringLiteral(" ORDER BY unknown DESC, ") + ref.nameField;
    } else {
        if (!ref.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + ref.where;
        sql += QStringLiteral(" ORDER BY ") + ref.nameField;
    }

    TConstantChoices choices;
    TDbQuery rows = connection.Query(sql);
    while (rows.Next()) {
        const QString id = rows.Text(0);
        // Selected is the first row whose id text equals ConstantId, and stays -1 when none does.
        if (choices.Selected < 0 && id == ConstantId)
            choices.Selected = int(choices.Items.size());
        choices.Items.append({rows.Text(1), id});
    }
    return choices;
}

QString TSelCol::GetConstantName(const TListRecord& record) const
{
    // TListRecord throws when the record has no field named ConstNameField.
    return record.Text(ConstNameField);
}

bool TSelCol::IsProducerColumn() const
{
    // Role 4, or a mapping to col_producer1, 2 or 3 whatever the role.
    return Role == 4 || MapField == QLatin1String("col_producer1") ||
           MapField == QLatin1String("col_producer2") || MapField == QLatin1String("col_producer3");
}

QString TSelCol::OemModeText(int mode)
{
    // Modes other than 1 to 3 have no caption.
    switch (mode) {
    case 1:
        return QStringLiteral("Найти по артикулу среди ОЕМ-производителей");
    case 2:
        return QStringLiteral("Найти по артикулу среди не ОЕМ-производителей");
    case 3:
        return QStringLiteral("Найти по артикулу среди любых производителей");
    default:
        return QString();
    }
}

std::optional<quint32> TSelCol::ImportanceColor(int importance)
{
    // Importance 0 and 2 use the normal text colour; any value not listed, 4 included, is red. The
    // values are in blue-green-red order, which ItemColor swaps.
    switch (importance) {
    case 0:
    case 2:
        return std::nullopt;
    case 1:
        return 0xFF0000;  // blue
    case 3:
        return 128;  // maroon
    case 5:
        return 0x8000;  // green
    default:
        return 255;  // red
    }
}

}  // namespace velmar
