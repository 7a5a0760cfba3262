/*
 * Reads Excel 2007 workbooks (.xlsx, .xlsm) as tables, straight from the zip package through
 * libzip and the expat streaming parser. TXlsxPackage opens the archive once and follows the
 * package and workbook relationships to the workbook, its worksheets, styles and shared strings.
 * It keeps the sheet list, the date kind of each cell style and all shared strings, and the reader
 * and its cursors share it through a shared_ptr. Each XML part is parsed by a TXmlStream that
 * feeds 64 KiB chunks to a TXmlHandler; a handler that sets its error string stops the parse, and
 * the stream throws that message as TSourceError. TSheetParser turns a worksheet's events into
 * rows queued for TXlsxCursor, or, in counting mode, only into the last row and widest column used
 * by RowCount and the cursor's column count.
 */
#include "sources/xlsxreader.h"

#include "sources/cellformat.h"
#include "sources/stringarena.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

using namespace xlsxlimits;

namespace {

QString Utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Element and attribute names without their namespace prefix ("x:row" -> "row").
std::string_view LocalName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// Expat gives attributes as a null-terminated array of name/value pairs, so the walk steps by two.
// Names are compared without their prefix, so "r:id" answers "id". The first match wins, and
// nullptr means the attribute is absent.
const char* Attribute(const char** attributes, std::string_view name)
{
    for (const char** a = attributes; *a; a += 2) {
        if (LocalName(a[0]) == name)
            return a[1];
    }
    return nullptr;
}

// "C12" -> column 2 (0-based), row 12; false for anything that is not a cell reference
// inside the sheet's limits.
bool ParseCellRef(const char* ref, int* column, qint64* row)
{
    const char* p = ref;
    int c = 0;
    // Letters read as bijective base 26: "AB" gives 1*26+2 = 28, which becomes column 27 after the
    // -1 below. Checking after each letter stops c from overflowing on a long run of letters.
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        c = c * 26 + (*p - 'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    qint64 r = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + (*p - '0');
        if (r > kMaxRows)
            return false;
    }
    // Trailing characters refuse the reference, and so does one with no letters ("12" or an empty
    // string). Letters alone ("D") pass with row 0, which callers read as "no row given".
    if (*p || (c == 0 && digits == ref))
        return false;
    if (column)
        *column = c - 1;
    if (row)
        *row = p == digits ? 0 : r;
    return true;
}

// Text of shared and inline strings carries control characters as "_xHHHH_".
QString DecodeEscapes(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs the full seven-character form "_x" + four hex digits + "_": "_x000D_" becomes a
        // carriage return, and i skips the six characters after the underscore. A sequence whose
        // four characters are not hex is copied unchanged.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// The open zip package with what every sheet needs: its sheets, shared strings and the
// date kinds of its cell styles. Shared by the reader and its cursors.
class TXlsxPackage {
public:
    struct Sheet {
        QString name;
        std::string part;
    };

    explicit TXlsxPackage(const QString& path);
    TXlsxPackage(const TXlsxPackage&) = delete;
    TXlsxPackage& operator=(const TXlsxPackage&) = delete;

    const QString& Path() const { return path_; }
    const std::vector<Sheet>& Sheets() const { return sheets_; }
    const Sheet& SheetOfTable(const QString& table) const;
    bool Date1904() const { return date1904_; }
    TDateKind StyleDateKind(qint64 style) const
    {
        // The index is a cell's s attribute, a position in the workbook's cellXfs. A style outside
        // the read list, or any style in a book without a styles part, gives None, so the cell is
        // shown as a plain number.
        return style >= 0 && style < static_cast<qint64>(styles_.size()) ? styles_[style] : TDateKind::None;
    }
    // Bounds a cell's shared string index against the arena; a failing index makes the sheet
    // parser report the cell as broken.
    bool HasSharedString(qint64 index) const { return index >= 0 && index < strings_.Count(); }
    bool SharedStringEmpty(qint64 index) const { return strings_.IsEmpty(index); }
    QString SharedString(qint64 index) const { return strings_.At(index); }

    // An entry's bytes, in chunks, checked against the limits.
    class Entry {
    public:
        Entry(TXlsxPackage& package, const std::string& name, qint64 maxSize);
        ~Entry() { zip_fclose(file_); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // Bytes read into buffer, 0 at the end; throws on a damaged entry.
        qint64 Read(char* buffer, qint64 size);
        const std::string& Name() const { return name_; }
        qint64 Size() const { return size_; }

    private:
        TXlsxPackage& package_;
        std::string name_;
        zip_file_t* file_ = nullptr;
        qint64 size_ = 0;
        // Running total of bytes handed out, checked against size_ on every Read.
        qint64 read_ = 0;
    };

    bool HasEntry(const std::string& name) const
    {
        // The lookup ignores case, as Entry's does, so a relationship target whose case differs
        // from the archive's entry is still found.
        return zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_NOCASE) >= 0;
    }
    [[noreturn]] void Broken(const QString& why) const;

private:
    // The parts that the relationships of the source part name, by their kind.
    void ReadRelationships(const std::string& source, std::vector<std::pair<std::string, std::string>>* worksheets,
                           std::string* sharedStrings, std::string* styles, std::string* document);
    void ReadWorkbook(const std::string& part, const std::vector<std::pair<std::string, std::string>>& worksheets);
    void ReadStyles(const std::string& part);
    void ReadSharedStrings(const std::string& part);

    struct TZipCloser {
        // zip_discard closes without writing anything back; the archive is opened read-only.
        void operator()(zip_t* zip) const { zip_discard(zip); }
    };

    QString path_;
    // Closed however the package ends, a constructor that gives up included.
    std::unique_ptr<zip_t, TZipCloser> zip_;
    // Worksheets in the workbook's order; TableNames gives the tables in this same order.
    std::vector<Sheet> sheets_;
    std::vector<TDateKind> styles_;
    TStringArena strings_;
    // From <workbookPr date1904>; selects the serial date epoch that FormatSerialDate uses for
    // date-styled numbers.
    bool date1904_ = false;
};

namespace {

// Receives the parse events of one XML part.
class TXmlHandler {
public:
    virtual ~TXmlHandler() = default;
    virtual void Start(std::string_view name, const char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    // Character data is ignored unless a handler overrides this.
    virtual void Text(const char*, int) {}
    // Set by a handler that finds the content broken; the parse stops with it.
    QString error;
};

// A streaming parse of one zip entry: each Feed() parses the next chunk.
class TXmlStream {
public:
    // entry_ is opened in the initializer list, so the part's size and encryption checks run
    // before any parser exists. If parser creation then fails, the already built entry_ is still
    // closed.
    TXmlStream(TXlsxPackage& package, const std::string& part, qint64 maxSize, TXmlHandler& handler)
        : package_(package), entry_(package, part, maxSize), handler_(handler)
    {
        parser_ = XML_ParserCreate(nullptr);
        if (!parser_)
            throw TSourceError(QStringLiteral("Недостаточно памяти для чтения книги Excel."));
        // The stream itself is the user data, so the static callbacks can reach the handler, the
        // entry and the parser.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &TXmlStream::OnStart, &TXmlStream::OnEnd);
        XML_SetCharacterDataHandler(parser_, &TXmlStream::OnText);
        // Parts of a package never carry a DTD; one that does is not to be trusted.
        XML_SetStartDoctypeDeclHandler(parser_, &TXmlStream::OnDoctype);
    }
    ~TXmlStream() { XML_ParserFree(parser_); }
    TXmlStream(const TXmlStream&) = delete;
    TXmlStream& operator=(const TXmlStream&) = delete;

    // False once the whole part has been parsed.
    bool Feed()
    {
        if (done_)
            return false;
        // Expat owns the buffer, and the entry writes up to 64 KiB straight into it. A read of 0
        // bytes marks the end, and that last, empty call is made with isFinal set, so expat can
        // report a document left unclosed.
        constexpr int kChunk = 1 << 16;
        void* buffer = XML_GetBuffer(parser_, kChunk);
        if (!buffer)
            throw TSourceError(QStringLiteral("Недостаточно памяти для чтения книги Excel."));
        const qint64 n = entry_.Read(static_cast<char*>(buffer), kChunk);
        done_ = n == 0;
        if (XML_ParseBuffer(parser_, static_cast<int>(n), done_) != XML_STATUS_OK) {
            // A stop made by Stop() also returns an error status. In that case the handler's own
            // message is thrown instead of expat's generic one.
            if (!handler_.error.isEmpty())
                throw TSourceError(handler_.error);
            package_.Broken(QStringLiteral("ошибка XML в части \"%1\", строка %2: %3")
                                .arg(QString::fromStdString(entry_.Name()))
                                .arg(XML_GetCurrentLineNumber(parser_))
                                .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)))));
        }
        return !done_;
    }
    qint64 PartSize() const { return entry_.Size(); }
    void ParseAll()
    {
        while (Feed()) {
        }
    }

private:
    // Runs after every callback, so a handler's error ends the parse at once. XML_FALSE makes the
    // stop non-resumable, so XML_ParseBuffer returns an error status and Feed throws.
    void Stop()
    {
        if (!handler_.error.isEmpty())
            XML_StopParser(parser_, XML_FALSE);
    }
    static void XMLCALL OnStart(void* self, const char* name, const char** attributes)
    {
        auto* s = static_cast<TXmlStream*>(self);
        s->handler_.Start(LocalName(name), attributes);
        s->Stop();
    }
    static void XMLCALL OnEnd(void* self, const char* name)
    {
        auto* s = static_cast<TXmlStream*>(self);
        s->handler_.End(LocalName(name));
        s->Stop();
    }
    static void XMLCALL OnText(void* self, const char* text, int length)
    {
        auto* s = static_cast<TXmlStream*>(self);
        s->handler_.Text(text, length);
        s->Stop();
    }
    static void XMLCALL OnDoctype(void* self, const char*, const char*, const char*, int)
    {
        // Sets the error instead of throwing, since an exception must not cross expat's C
        // callbacks; Stop then ends the parse.
        auto* s = static_cast<TXmlStream*>(self);
        s->handler_.error = QStringLiteral("Файл \"%1\" повреждён: часть \"%2\" содержит DTD.")
                                .arg(s->package_.Path(), QString::fromStdString(s->entry_.Name()));
        s->Stop();
    }

    TXlsxPackage& package_;
    TXlsxPackage::Entry entry_;
    TXmlHandler& handler_;
    XML_Parser parser_ = nullptr;
    bool done_ = false;
};

// A part's path from a relationship target, relative to the part that names it.
std::string ResolveTarget(const std::string& source, const std::string& target)
{
    QString path = QString::fromStdString(target);
    // A leading "/" is relative to the package root. Otherwise the target is joined to the
    // source's folder: "worksheets/sheet1.xml" named by "xl/workbook.xml" becomes
    // "xl/worksheets/sheet1.xml".
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    } else {
        const qsizetype slash = QString::fromStdString(source).lastIndexOf(QLatin1Char('/'));
        const QString dir = slash < 0 ? QString() : QString::fromStdString(source).left(slash + 1);
        path = dir + path;
    }
    path = QDir::cleanPath(path);
    // cleanPath keeps a leading "..": from "xl/workbook.xml", the target "../../x.xml" cleans to
    // "../x.xml" and is cut to "x.xml". The result therefore never points above the package root.
    while (path.startsWith(QLatin1String("../")))
        path.remove(0, 3);
    return path.toStdString();
}

std::string RelationshipsOf(const std::string& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty source gives the
    // package's root "_rels/.rels".
    const size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

class TRelationshipsHandler : public TXmlHandler {
public:
    struct Relationship {
        std::string id, type, target;
    };
    std::vector<Relationship> list;
    void Start(std::string_view name, const char** attributes) override
    {
        if (name != "Relationship")
            return;
        const char* id = Attribute(attributes, "Id");
        const char* type = Attribute(attributes, "Type");
        const char* target = Attribute(attributes, "Target");
        const char* mode = Attribute(attributes, "TargetMode");
        // Links with TargetMode="External" point outside the package and are left out. Entries
        // missing Id, Type or Target are dropped as well.
        if (id && type && target && !(mode && std::string_view(mode) == "External"))
            list.push_back({id, type, target});
    }
    void End(std::string_view) override {}
};

class TWorkbookHandler : public TXmlHandler {
public:
    struct SheetEntry {
        QString name;
        std::string relationship;
    };
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void Start(std::string_view name, const char** attributes) override
    {
        if (name == "sheet") {
            const char* sheetName = Attribute(attributes, "name");
            // The local name "id" is the r:id attribute: the relationship id that leads to the
            // sheet's part in the workbook's relationships.
            const char* id = Attribute(attributes, "id");
            if (sheetName && id)
                sheets.push_back({QString::fromUtf8(sheetName), id});
        } else if (name == "workbookPr") {
            const char* v = Attribute(attributes, "date1904");
            // Only "1" or "true" switch on the 1904 epoch; any other value, or none, keeps the
            // 1900 one.
            date1904 = v && (std::string_view(v) == "1" || std::string_view(v) == "true");
        }
    }
    void End(std::string_view) override {}
};

class TStylesHandler : public TXmlHandler {
public:
    std::vector<TDateKind> kinds;
    void Start(std::string_view name, const char** attributes) override
    {
        if (name == "numFmt") {
            const char* id = Attribute(attributes, "numFmtId");
            const char* code = Attribute(attributes, "formatCode");
            if (id && code)
                custom_.push_back({std::atoi(id), DateKindOfFormatCode(QString::fromUtf8(code))});
        } else if (name == "cellXfs") {
            inCellXfs_ = true;
        } else if (name == "xf" && inCellXfs_) {
            const char* id = Attribute(attributes, "numFmtId");
            const int format = id ? std::atoi(id) : 0;
            TDateKind kind = DateKindOfBuiltinFormat(format);
            for (const auto& [customId, customKind] : custom_) {
                if (customId == format)
                    kind = customKind;
            }
            kinds.push_back(kind);
        }
    }
    void End(std::string_view name) override
    {
        if (name == "cellXfs")
            inCellXfs_ = false;
    }

private:
    std::vector<std::pair<int, TDateKind>> custom_;
    bool inCellXfs_ = false;
};

// The text of <si> items: every <t> of the item, phonetic runs left out. An item longer
// than a cell may be is kept to one character more, enough for a cell that shows it to be
// refused as too long, and no more of it is held.
class TSharedStringsHandler : public TXmlHandler {
public:
    TSharedStringsHandler(TStringArena& strings, const QString& path) : strings_(strings), path_(path) {}
    void Start(std::string_view name, const char**) override
    {
        // Each <si> starts with empty text. rPh elements can nest, so a depth counter is kept, and
        // any <t> inside a phonetic run is not collected.
        if (name == "si") {
            text_.clear();
            inItem_ = true;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "t" && inItem_ && phonetic_ == 0) {
            collecting_ = true;
        }
    }
    void End(std::string_view name) override
    {
        if (name == "si") {
            // Keep fails when the arena is full. The error stops the parse, and the constructor
            // then throws it.
            if (!Keep())
                error = QStringLiteral("Файл \"%1\" повреждён или слишком велик: строки книги занимают больше %2 МБ.")
                            .arg(path_)
                            .arg(strings_.Limit() >> 20);
            inItem_ = false;
        } else if (name == "rPh") {
            --phonetic_;
        } else if (name == "t") {
            collecting_ = false;
        }
    }
    void Text(const char* text, int length) override
    {
        // Collection stops at kMaxItemBytes, so an oversized item costs no more memory than that.
        if (collecting_ && text_.size() < kMaxItemBytes)
            text_.append(text, qMin(static_cast<size_t>(length), kMaxItemBytes - text_.size()));
    }

private:
    // A character takes at most 7 bytes ("_xHHHH_"): this many hold more than a cell may.
    static constexpr size_t kMaxItemBytes = 7 * (kMaxCellChars + 1);

    bool Keep()
    {
        // Short text without escapes goes in as expat gave it, valid UTF-8.
        if (text_.size() <= static_cast<size_t>(kMaxCellChars) && text_.find("_x") == std::string::npos)
            return strings_.AddUtf8(QByteArrayView(text_.data(), static_cast<qsizetype>(text_.size())));
        // Long or escaped text is decoded first. Text still longer than a cell may be is cut to
        // kMaxCellChars + 1 characters, so a cell that uses it fails the length check in EndCell.
        QString text = DecodeEscapes(Utf8(text_));
        if (text.size() > kMaxCellChars)
            text.truncate(kMaxCellChars + 1);
        return strings_.Add(text);
    }

    TStringArena& strings_;
    QString path_;
    std::string text_;
    bool inItem_ = false;
    bool collecting_ = false;
    int phonetic_ = 0;
};

}  // namespace

void TXlsxPackage::Broken(const QString& why) const
{
    throw TSourceError(QStringLiteral("Файл \"%1\" повреждён: %2").arg(path_, why));
}

TXlsxPackage::Entry::Entry(TXlsxPackage& package, const std::string& name, qint64 maxSize)
    : package_(package), name_(name)
{
    const QString partName = QString::fromStdString(name);
    // Missing parts, unreadable stats and a failed open are reported as a broken file. An
    // encrypted entry gets its own message, asking for the password to be removed.
    const zip_int64_t index = zip_name_locate(package.zip_.get(), name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        package.Broken(QStringLiteral("в книге нет части \"%1\".").arg(partName));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(package.zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
        package.Broken(QString::fromUtf8(zip_strerror(package.zip_.get())));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw TSourceError(QStringLiteral("Книга \"%1\" зашифрована (защищена паролем). Снимите пароль и "
                                          "сохраните книгу заново.")
                               .arg(package.path_));
    size_ = static_cast<qint64>(st.size);
    const qint64 compressed = static_cast<qint64>(st.comp_size);
    // Any part over maxSize is refused. A part larger than kRatioCheckFrom is also refused when it
    // unpacks to more than kMaxRatio times its compressed size.
    if (size_ > maxSize || (size_ > kRatioCheckFrom && size_ > compressed * kMaxRatio))
        throw TSourceError(QStringLiteral("Файл \"%1\" повреждён или слишком велик: часть \"%2\" занимает "
                                          "после распаковки %3 байт (в архиве %4).")
                               .arg(package.path_, partName)
                               .arg(size_)
                               .arg(compressed));
    file_ = zip_fopen_index(package.zip_.get(), static_cast<zip_uint64_t>(index), 0);
    if (!file_)
        package.Broken(QString::fromUtf8(zip_strerror(package.zip_.get())));
}

qint64 TXlsxPackage::Entry::Read(char* buffer, qint64 size)
{
    const zip_int64_t n = zip_fread(file_, buffer, static_cast<zip_uint64_t>(size));
    if (n < 0)
        package_.Broken(QStringLiteral("часть \"%1\": %2")
                            .arg(QString::fromStdString(name_), QString::fromUtf8(zip_file_strerror(file_))));
    read_ += n;
    // The limits were judged on the size the archive declares, so an entry that turns out longer
    // while being read is treated as broken.
    if (read_ > size_)
        package_.Broken(QStringLiteral("часть \"%1\" длиннее, чем указано в архиве.").arg(QString::fromStdString(name_)));
    return n;
}

TXlsxPackage::TXlsxPackage(const QString& path) : path_(path)
{
    if (!QFileInfo(path).isFile())
        throw TSourceError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
    int error = 0;
    zip_.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!zip_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // libzip's open error decides the message: not a zip means "not an Excel 2007 book", and
        // open, read or missing-file errors mean "cannot open". Anything else is reported as a
        // broken file.
        if (error == ZIP_ER_NOZIP)
            throw TSourceError(
                QStringLiteral("Файл \"%1\" не является книгой Excel 2007 (xlsx, xlsm): %2").arg(path, reason));
        if (error == ZIP_ER_OPEN || error == ZIP_ER_READ || error == ZIP_ER_NOENT)
            throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(path, reason));
        Broken(reason);
    }

    // The book is the package's office document; its relationships name the sheets.
    std::string document = "xl/workbook.xml";
    std::vector<std::pair<std::string, std::string>> worksheets;
    std::string sharedStrings;
    std::string styles;
    // The root relationships may name a different office document than the default. Worksheets
    // from that first pass are dropped, because sheets are matched only against the workbook's own
    // relationships, whose ids its <sheet> entries use.
    ReadRelationships(std::string(), &worksheets, &sharedStrings, &styles, &document);
    if (!HasEntry(document))
        Broken(QStringLiteral("в архиве нет книги Excel."));
    worksheets.clear();
    ReadRelationships(document, &worksheets, &sharedStrings, &styles, &document);
    ReadWorkbook(document, worksheets);
    // Styles and shared strings are optional. Without styles, no number is read as a date. Without
    // shared strings, any cell that refers to one is reported broken.
    if (!styles.empty() && HasEntry(styles))
        ReadStyles(styles);
    if (!sharedStrings.empty() && HasEntry(sharedStrings))
        ReadSharedStrings(sharedStrings);
}

void TXlsxPackage::ReadRelationships(const std::string& source,
                                     std::vector<std::pair<std::string, std::string>>* worksheets,
                                     std::string* sharedStrings, std::string* styles, std::string* document)
{
    const std::string part = RelationshipsOf(source);
    // A part with no relationships part adds nothing; that is not an error.
    if (!HasEntry(part))
        return;
    TRelationshipsHandler handler;
    TXmlStream(*this, part, kMaxHeldPart, handler).ParseAll();
    for (const auto& r : handler.list) {
        const std::string target = ResolveTarget(source, r.target);
        // Types are matched by their last path segment, whatever URI comes before it.
        if (EndsWith(r.type, "/officeDocument"))
            *document = target;
        else if (EndsWith(r.type, "/worksheet"))
            worksheets->push_back({r.id, target});
        else if (EndsWith(r.type, "/sharedStrings"))
            *sharedStrings = target;
        else if (EndsWith(r.type, "/styles"))
            *styles = target;
    }
}

void TXlsxPackage::ReadWorkbook(const std::string& part,
                                const std::vector<std::pair<std::string, std::string>>& worksheets)
{
    TWorkbookHandler handler;
    TXmlStream(*this, part, kMaxHeldPart, handler).ParseAll();
    date1904_ = handler.date1904;
    // Chart sheets and dialog sheets hold no cells: only worksheets are tables.
    for (const auto& s : handler.sheets) {
        // A sheet is kept only if its id names a worksheet relationship whose part exists, so
        // chart sheets and sheets with dangling links drop out.
        for (const auto& [id, target] : worksheets) {
            if (id == s.relationship && HasEntry(target)) {
                sheets_.push_back({s.name, target});
                break;
            }
        }
    }
}

void TXlsxPackage::ReadStyles(const std::string& part)
{
    TStylesHandler handler;
    TXmlStream(*this, part, kMaxHeldPart, handler).ParseAll();
    styles_ = std::move(handler.kinds);
}

void TXlsxPackage::ReadSharedStrings(const std::string& part)
{
    TSharedStringsHandler handler(strings_, path_);
    TXmlStream stream(*this, part, kMaxHeldPart, handler);
    // Their text is never longer than the XML it comes from (references and escapes only
    // shrink), and an item takes at least "<si/>".
    strings_.Reserve(stream.PartSize(), stream.PartSize() / 5 + 1);
    stream.ParseAll();
}

const TXlsxPackage::Sheet& TXlsxPackage::SheetOfTable(const QString& table) const
{
    // Accepts both "Sheet1$" and "'My Sheet$'" forms. An exact match is tried first, so sheets
    // whose names differ only by case can each be reached.
    const QString name = SheetNameOfProviderName(table);
    for (const Sheet& s : sheets_) {
        if (s.name == name)
            return s;
    }
    for (const Sheet& s : sheets_) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    throw TSourceError(QStringLiteral("Лист \"%1\" не найден в книге \"%2\".").arg(table, path_));
}

namespace {

// The rows of one sheet as its XML goes by. In counting mode it only finds the last row
// and the widest column holding a value, without building any text.
class TSheetParser : public TXmlHandler {
public:
    struct Row {
        qint64 emptyBefore = 0;  // empty rows that come before this one
        std::vector<QString> cells;
    };

    TSheetParser(const TXlsxPackage& package, const QString& sheet, bool counting)
        : package_(package), sheet_(sheet), counting_(counting)
    {
    }

    std::deque<Row> rows;
    // A sheet row number, not a count of rows with values: a sheet whose only value is in row 7
    // gives 7.
    qint64 lastRow = 0;         // the last row number holding a value
    int widestColumns = 0;      // columns up to the last one holding a value, in any row
    int dimensionColumns = -1;  // from <dimension>, when the sheet has one
    qint64 dimensionRows = -1;  // its last row, when it is a range
    // Set at <sheetData>; a <dimension> can only come before this point, so once it is set there
    // is no reason to wait for one.
    bool dataStarted = false;

    void Start(std::string_view name, const char** attributes) override
    {
        if (name == "c") {
            StartCell(attributes);
        } else if (name == "v") {
            // <v> text is collected only inside a <c>. <t> text is collected only inside <is> and
            // outside phonetic runs.
            collecting_ = inCell_;
        } else if (name == "t") {
            collecting_ = inInline_ && phonetic_ == 0;
        } else if (name == "is") {
            inInline_ = inCell_;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "row") {
            StartRow(attributes);
        } else if (name == "sheetData") {
            dataStarted = true;
        } else if (name == "dimension") {
            // "A1:D20" gives dimensionColumns 4 and dimensionRows 20. "A1:D", with no row, sets
            // only the columns.
            const char* ref = Attribute(attributes, "ref");
            const char* last = ref ? std::strchr(ref, ':') : nullptr;
            int column = 0;
            qint64 row = 0;
            // A lone cell ("A1") is what some writers put whatever the sheet holds: it is
            // counted like no range at all.
            if (last && ParseCellRef(last + 1, &column, &row)) {
                dimensionColumns = column + 1;
                if (row > 0)
                    dimensionRows = row;
            }
        }
    }

    void End(std::string_view name) override
    {
        if (name == "v" || name == "t") {
            collecting_ = false;
        } else if (name == "c") {
            EndCell();
        } else if (name == "row") {
            EndRow();
        } else if (name == "is") {
            inInline_ = false;
        } else if (name == "rPh") {
            --phonetic_;
        }
    }

    void Text(const char* text, int length) override
    {
        if (!collecting_)
            return;
        // Text is checked by raw byte count as it arrives, so an oversized cell is refused before
        // its text has been decoded.
        value_.append(text, static_cast<size_t>(length));
        // A cell's text is at most kMaxCellChars characters, each at most 3 UTF-8 bytes.
        if (static_cast<qsizetype>(value_.size()) > 3 * kMaxCellChars + 16)
            TooLong();
    }

private:
    enum class TCellType { Number, Shared, String, Inline, Boolean, Error, Date };

    void StartRow(const char** attributes)
    {
        const char* r = Attribute(attributes, "r");
        // A row with no r attribute follows the previous one. A given r is raised to at least
        // previous + 1, so row numbers never go back: after row 5, r="3" becomes row 6.
        qint64 number = rowNumber_ + 1;
        if (r) {
            qint64 given = 0;
            const auto res = std::from_chars(r, r + std::strlen(r), given);
            if (res.ec != std::errc() || given < 1 || given > kMaxRows) {
                error = Broken(QStringLiteral("неверный номер строки \"%1\".").arg(QString::fromUtf8(r)));
                return;
            }
            number = qMax(given, number);
        }
        if (number > kMaxRows) {
            error = Broken(QStringLiteral("в листе больше %1 строк.").arg(kMaxRows));
            return;
        }
        // Resetting column_ to -1 makes the first cell without r fall in column A.
        rowNumber_ = number;
        column_ = -1;
        rowHasValue_ = false;
        current_.clear();
    }

    void StartCell(const char** attributes)
    {
        inCell_ = true;
        value_.clear();
        type_ = TCellType::Number;
        style_ = 0;
        // A cell without r takes the column after the previous cell's. An unreadable s attribute
        // leaves style 0.
        int column = column_ + 1;
        for (const char** a = attributes; *a; a += 2) {
            const std::string_view attribute = LocalName(a[0]);
            if (attribute == "r") {
                if (!ParseCellRef(a[1], &column, nullptr)) {
                    error = Broken(QStringLiteral("неверная ссылка на ячейку \"%1\".").arg(QString::fromUtf8(a[1])));
                    return;
                }
            } else if (attribute == "t") {
                const std::string_view t(a[1]);
                type_ = t == "s"           ? TCellType::Shared
                        : t == "str"       ? TCellType::String
                        : t == "inlineStr" ? TCellType::Inline
                        : t == "b"         ? TCellType::Boolean
                        : t == "e"         ? TCellType::Error
                        : t == "d"         ? TCellType::Date
                                           : TCellType::Number;
            } else if (attribute == "s") {
                std::from_chars(a[1], a[1] + std::strlen(a[1]), style_);
            }
        }
        if (column >= kMaxColumns) {
            error = Broken(QStringLiteral("в листе больше %1 столбцов.").arg(kMaxColumns));
            return;
        }
        column_ = column;
    }

    void EndCell()
    {
        inCell_ = false;
        inInline_ = false;
        // Empty cells and error cells (#N/A and the like) hold no value and do not make a row
        // count.
        if (value_.empty() || type_ == TCellType::Error)
            return;
        if (counting_) {
            // A shared string that is empty shows nothing, so it does not count. An invalid index
            // sets the error through SharedIndex.
            if (type_ == TCellType::Shared) {
                const qint64 index = SharedIndex();
                if (index < 0 || package_.SharedStringEmpty(index))
                    return;
            }
            MarkValue();
            return;
        }
        QString text = CellText();
        // Text that ends up empty, such as an empty shared string, is treated like an empty cell.
        if (!error.isEmpty() || text.isEmpty())
            return;
        if (text.size() > kMaxCellChars) {
            TooLong();
            return;
        }
        // Cells may skip columns. The row grows to the current column, and the skipped columns
        // stay as empty strings.
        if (static_cast<int>(current_.size()) <= column_)
            current_.resize(static_cast<size_t>(column_) + 1);
        current_[static_cast<size_t>(column_)] = std::move(text);
        MarkValue();
    }

    void MarkValue()
    {
        rowHasValue_ = true;
        widestColumns = qMax(widestColumns, column_ + 1);
    }

    void EndRow()
    {
        if (!rowHasValue_)
            return;
        if (!counting_)
            rows.push_back({rowNumber_ - lastRow - 1, std::move(current_)});
        lastRow = rowNumber_;
        // Resets current_ after the move, so the next row starts from a defined, empty vector.
        current_ = std::vector<QString>();
    }

    // The shared string the cell names; -1, with the error set, when the book has none such.
    qint64 SharedIndex()
    {
        qint64 index = -1;
        // The whole value must be a number within the arena; anything else is a broken reference.
        const auto res = std::from_chars(value_.data(), value_.data() + value_.size(), index);
        if (res.ec == std::errc() && package_.HasSharedString(index))
            return index;
        error = Broken(QStringLiteral("ячейка %1 ссылается на несуществующую строку.").arg(CellName()));
        return -1;
    }

    QString CellText()
    {
        switch (type_) {
        case TCellType::Shared: {
            const qint64 index = SharedIndex();
            return index < 0 ? QString() : package_.SharedString(index);
        }
        case TCellType::String:
        case TCellType::Inline:
            return DecodeEscapes(Utf8(value_));
        case TCellType::Boolean:
            // As the .xls reader gives them: the numbers 1 and 0.
            return value_ == "0" ? QStringLiteral("0") : QStringLiteral("1");
        case TCellType::Date: {
            const QDateTime t = QDateTime::fromString(Utf8(value_), Qt::ISODate);
            if (!t.isValid())
                return Utf8(value_);
            // Midnight shows as a date alone, any other time as date and time; text that is not
            // ISO is shown as it was written.
            return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                           : t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        case TCellType::Error:
            return QString();
        case TCellType::Number:
            break;
        }
        const TDateKind kind = package_.StyleDateKind(style_);
        const char* begin = value_.data();
        const char* end = begin + value_.size();
        // Whole numbers of up to 15 digits are shown as written.
        if (kind == TDateKind::None && value_.size() <= 16) {
            // Whole numbers are returned unchanged so digits beyond double precision survive.
            // "123456789012345" (15 digits) is kept as written, while "0123" or a 16-digit number
            // goes through double. The size test allows a minus sign plus 15 digits.
            const char* p = begin + (*begin == '-');
            bool digits = p < end && (*p != '0' || end - p == 1);
            for (const char* q = p; digits && q < end; ++q)
                digits = *q >= '0' && *q <= '9';
            if (digits && end - p <= 15)
                return QString::fromLatin1(begin, end - begin);
        }
        double number = 0;
        const auto res = std::from_chars(begin, end, number);
        // A value that is not entirely a number is shown as its raw text.
        if (res.ec != std::errc() || res.ptr != end)
            return Utf8(value_);
        return kind == TDateKind::None ? FormatCellNumber(number)
                                       : FormatSerialDate(number, kind, package_.Date1904());
    }

    QString CellName() const
    {
        QString letters;
        // Column letters in bijective base 26: column_ 27 gives c = 28, first 'B' from (28-1)%26,
        // then c = 1 gives 'A', so "AB"; then the row number is added.
        for (int c = column_ + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        return letters + QString::number(rowNumber_);
    }

    // Returns the message rather than throwing. Callers store it in error, and the stream then
    // stops and throws it.
    QString Broken(const QString& why) const
    {
        return QStringLiteral("Файл \"%1\" повреждён: лист \"%2\", %3").arg(package_.Path(), sheet_, why);
    }

    void TooLong()
    {
        error = QStringLiteral("Файл \"%1\", лист \"%2\", ячейка %3: текст длиннее %4 символов. "
                               "Такой файл не может быть прочитан.")
                    .arg(package_.Path(), sheet_, CellName())
                    .arg(kMaxCellChars);
    }

    const TXlsxPackage& package_;
    QString sheet_;
    bool counting_;
    qint64 rowNumber_ = 0;
    // Zero-based column of the current cell, or -1 before the first cell of a row.
    int column_ = -1;
    bool rowHasValue_ = false;
    bool inCell_ = false;
    bool inInline_ = false;
    bool collecting_ = false;
    int phonetic_ = 0;
    TCellType type_ = TCellType::Number;
    // The cell's s attribute, an index into the styles read by the package.
    qint64 style_ = 0;
    std::string value_;
    std::vector<QString> current_;
};

QStringList PositionalColumns(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 1; i <= count; ++i)
        names.push_back(QLatin1Char('F') + QString::number(i));
    return names;
}

class TXlsxCursor : public TSourceCursor {
public:
    // package_ is declared before parser_ and stream_, so it is set before they use *package_.
    // stream_ is destroyed before the parser it feeds.
    TXlsxCursor(std::shared_ptr<TXlsxPackage> package, const TXlsxPackage::Sheet& sheet)
        : package_(std::move(package)),
          parser_(*package_, sheet.name, false),
          stream_(*package_, sheet.part, kMaxSheetPart, parser_)
    {
        // The column count comes from the sheet's recorded used range, before its rows;
        // a sheet without a plausible one is counted through first. A range narrower than
        // the rows widens as they come.
        while (parser_.dimensionColumns < 0 && !parser_.dataStarted && stream_.Feed()) {
        }
        int columns = parser_.dimensionColumns;
        // A missing range, or one wider than 255 columns, is not used: a separate counting pass
        // over the whole sheet gives the widest column that holds a value.
        if (columns < 0 || columns > 255) {
            TSheetParser counter(*package_, sheet.name, true);
            TXmlStream(*package_, sheet.part, kMaxSheetPart, counter).ParseAll();
            columns = counter.widestColumns;
        }
        columns_ = PositionalColumns(columns);
    }

    bool Next() override
    {
        // A row that follows empty rows waits until they have been given out.
        if (pendingEmpty_ > 0) {
            --pendingEmpty_;
            row_.clear();
            return true;
        }
        if (holding_) {
            row_ = std::move(held_);
            holding_ = false;
            return true;
        }
        while (parser_.rows.empty()) {
            // Feed returns false at the end, but the last chunk may still have queued rows, so the
            // queue is checked once more.
            if (!stream_.Feed() && parser_.rows.empty())
                return false;
        }
        TSheetParser::Row& next = parser_.rows.front();
        if (static_cast<qsizetype>(next.cells.size()) > columns_.size()) {
            // A row wider than the used range said: its columns join the table.
            columns_ = PositionalColumns(static_cast<int>(next.cells.size()));
        }
        if (next.emptyBefore > 0) {
            held_ = std::move(next.cells);
            holding_ = true;
            pendingEmpty_ = next.emptyBefore - 1;
            row_.clear();
        } else {
            row_ = std::move(next.cells);
        }
        parser_.rows.pop_front();
        return true;
    }

    QString Value(int column) const override
    {
        // Columns past the row's last value, or negative ones, read as empty strings.
        return column >= 0 && column < static_cast<int>(row_.size()) ? row_[static_cast<size_t>(column)] : QString();
    }

private:
    std::shared_ptr<TXlsxPackage> package_;
    TSheetParser parser_;
    TXmlStream stream_;
    std::vector<QString> row_;
    std::vector<QString> held_;
    qint64 pendingEmpty_ = 0;
    bool holding_ = false;
};

}  // namespace

QString SheetProviderName(const QString& sheet)
{
    // A name is plain only if it is non-empty, does not start with a digit, and has only letters,
    // digits and '_'. "Sales" gives "Sales$", while "My Sheet" gives "'My Sheet$'" and "O'Neil"
    // gives "'O''Neil$'".
    bool plain = !sheet.isEmpty() && !sheet.front().isDigit();
    for (const QChar c : sheet)
        plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (plain)
        return sheet + QLatin1Char('$');
    QString quoted = sheet;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1String("$'");
}

QString SheetNameOfProviderName(const QString& table)
{
    QString name = table;
    // Undoes SheetProviderName: "'O''Neil$'" gives "O'Neil". A bare "Sales" with no '$' is
    // returned unchanged.
    if (name.size() >= 2 && name.front() == QLatin1Char('\'') && name.back() == QLatin1Char('\'')) {
        name = name.mid(1, name.size() - 2);
        name.replace(QLatin1String("''"), QLatin1String("'"));
    }
    if (name.endsWith(QLatin1Char('$')))
        name.chop(1);
    return name;
}

// The whole package, including shared strings and styles, is read here, and any TSourceError
// passes to the caller.
TXlsxReader::TXlsxReader(const QString& path) : package_(std::make_shared<TXlsxPackage>(path)) {}

TXlsxReader::~TXlsxReader() = default;

QStringList TXlsxReader::TableNames()
{
    QStringList names;
    for (const auto& s : package_->Sheets())
        names.push_back(SheetProviderName(s.name));
    return names;
}

std::unique_ptr<TSourceCursor> TXlsxReader::OpenTable(const QString& table)
{
    // Each cursor opens its own stream on the shared package and holds the package alive for as
    // long as it exists.
    return std::make_unique<TXlsxCursor>(package_, package_->SheetOfTable(table));
}

qint64 TXlsxReader::ExpectedRowCount(const QString& table)
{
    const auto& sheet = package_->SheetOfTable(table);
    // The sheet's recorded used range spares a pass over its rows.
    TSheetParser head(*package_, sheet.name, true);
    TXmlStream stream(*package_, sheet.part, kMaxSheetPart, head);
    // Reads only as far as the first <dimension> or <sheetData>. A range with a row number gives
    // the answer at once; otherwise RowCount makes a full counting pass.
    while (head.dimensionRows < 0 && head.dimensionColumns < 0 && !head.dataStarted && stream.Feed()) {
    }
    return head.dimensionRows > 0 ? head.dimensionRows : RowCount(table);
}

qint64 TXlsxReader::RowCount(const QString& table)
{
    const auto& sheet = package_->SheetOfTable(table);
    TSheetParser counter(*package_, sheet.name, true);
    TXmlStream(*package_, sheet.part, kMaxSheetPart, counter).ParseAll();
    // Because lastRow is a sheet row number, leading empty rows are included, matching the empty
    // rows a cursor gives out from row 1.
    return counter.lastRow;
}

}  // namespace velmar
