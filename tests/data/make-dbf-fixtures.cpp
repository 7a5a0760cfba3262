// Writes the dBASE tables of the reader tests into the directory given as the argument
// (tests/data/dbf): make-dbf-fixtures tests/data/dbf
// The tables are written by shapelib (a Visual FoxPro table then given the layout of its
// version); the memo files, which shapelib does not write, by hand in the dBASE III,
// dBASE IV and FoxPro layouts.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringEncoder>

#include <shapefil.h>

#include <cstdio>
#include <vector>

namespace {

QByteArray Encode(const char* codec, const QString& text)
{
    QStringEncoder encoder(codec);
    return encoder.encode(text);
}

struct TField {
    QString name;
    char type;
    int width;
    int decimals;
};

// A cell as the table stores it: a string, a number, raw bytes written as they are
// (blank numbers and dates, memo block numbers), or a binary little-endian integer (the
// memo block numbers of Visual FoxPro).
struct TCell {
    enum Kind { Text, Number, Raw, Binary } kind;
    QString text;
    double number = 0;
};

TCell T(const QString& text) { return {TCell::Text, text}; }
TCell N(double number) { return {TCell::Number, QString(), number}; }
TCell R(const QString& bytes) { return {TCell::Raw, bytes}; }
TCell B(quint32 number) { return {TCell::Binary, QString(), double(number)}; }

struct TTable {
    QString file;
    const char* codec;
    const char* languageDriver;  // "LDID/n"
    unsigned char version;       // 0x03, or 0x83 / 0x8B / 0xF5 / 0x30 with a memo file
    std::vector<TField> fields;
    std::vector<std::vector<TCell>> rows;
    std::vector<int> deleted;
};

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * (3 - i)));
    return b;
}

quint16 Le16At(const QByteArray& b, int at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// What shapelib cannot write: the binary cells, and the 263 bytes that Visual FoxPro keeps
// after the field list (the header's length counts them).
bool Finish(const QString& path, const TTable& t)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const int headerLength = Le16At(bytes, 8);
    const int recordLength = Le16At(bytes, 10);
    for (int r = 0; r < int(t.rows.size()); ++r) {
        int offset = 1;  // after the deletion flag
        for (int c = 0; c < int(t.rows[r].size()); ++c) {
            if (t.rows[r][c].kind == TCell::Binary)
                bytes.replace(headerLength + r * recordLength + offset, 4, Le32(quint32(t.rows[r][c].number)));
            offset += t.fields[c].width;
        }
    }
    if (t.version == 0x30) {
        bytes.insert(headerLength, QByteArray(263, '\0'));
        bytes[8] = char((headerLength + 263) & 0xFF);
        bytes[9] = char((headerLength + 263) >> 8);
    }
    bytes[0] = char(t.version);
    return f.seek(0) && f.write(bytes) == bytes.size();
}

bool Write(const QDir& dir, const TTable& t)
{
    const QByteArray path = QFile::encodeName(dir.filePath(t.file));
    DBFHandle h = DBFCreateEx(path.constData(), t.languageDriver);
    if (h == nullptr)
        return false;
    for (const TField& f : t.fields) {
        const QByteArray name = Encode(t.codec, f.name);
        if (DBFAddNativeFieldType(h, name.constData(), f.type, f.width, f.decimals) < 0)
            return false;
    }
    for (int r = 0; r < int(t.rows.size()); ++r) {
        for (int c = 0; c < int(t.rows[r].size()); ++c) {
            const TCell& cell = t.rows[r][c];
            const TField& f = t.fields[c];
            // shapelib writes dates only as numbers and logicals only as T or F: other
            // values of those types go in as raw bytes.
            if (cell.kind == TCell::Binary) {
                continue;
            } else if (cell.kind == TCell::Number) {
                DBFWriteDoubleAttribute(h, r, c, cell.number);
            } else if (f.type == 'L' && QStringLiteral("TF").contains(cell.text)) {
                DBFWriteLogicalAttribute(h, r, c, cell.text.at(0).toLatin1());
            } else if (cell.kind == TCell::Raw || f.type == 'D' || f.type == 'L') {
                QByteArray bytes = cell.text.toLatin1();
                bytes = bytes.rightJustified(f.width, ' ');
                DBFWriteAttributeDirectly(h, r, c, bytes.data());
            } else {
                DBFWriteStringAttribute(h, r, c, Encode(t.codec, cell.text).constData());
            }
        }
    }
    for (int r : t.deleted)
        DBFMarkRecordDeleted(h, r, 1);
    DBFClose(h);

    // shapelib names the file with a lower-case ".dbf"; the tests want both cases.
    const QString written = QFileInfo(t.file).completeBaseName() + QStringLiteral(".dbf");
    if (written != t.file && !QDir(dir).rename(written, t.file))
        return false;
    // shapelib writes version 3; a table with memo fields says so in its first byte.
    return t.version == 0x03 || Finish(dir.filePath(t.file), t);
}

QByteArray Padded(QByteArray block, int size)
{
    const int rest = block.size() % size;
    if (rest != 0)
        block.append(size - rest, '\0');
    return block;
}

// dBASE III: a 512-byte header block with the next free block, then each memo from the
// start of its block to two end marks.
bool WriteDbt3(const QString& path, const std::vector<QByteArray>& memos)
{
    QByteArray body;
    std::vector<quint32> blocks;
    for (const QByteArray& memo : memos) {
        blocks.push_back(1 + body.size() / 512);
        body += Padded(memo + "\x1A\x1A", 512);
    }
    QByteArray head = Le32(1 + body.size() / 512);
    head.append(12, '\0');
    head.append(char(0x03));  // version at byte 16
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(Padded(head, 512) + body) > 0;
}

// dBASE IV: the block size in the header; each memo starts FF FF 08 00 and its length,
// the 8 bytes of this header included.
bool WriteDbt4(const QString& path, const std::vector<QByteArray>& memos)
{
    QByteArray body;
    for (const QByteArray& memo : memos)
        body += Padded(QByteArray("\xFF\xFF\x08\x00", 4) + Le32(memo.size() + 8) + memo, 512);
    QByteArray head = Le32(1 + body.size() / 512);
    head.append(16, '\0');
    head.append(char(0x00)).append(char(0x02));  // 512 at bytes 20-21
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(Padded(head, 512) + body) > 0;
}

struct TFoxMemo {
    quint32 type;  // 1 text, 0 picture
    QByteArray data;
};

// FoxPro: a 512-byte header with the next free block and, at bytes 6-7, the block size;
// then each memo from a block of its own: its type and length, then its bytes. Every
// number is big-endian. blocks receives the block of each memo.
bool WriteFpt(const QString& path, int blockSize, const std::vector<TFoxMemo>& memos, std::vector<quint32>* blocks)
{
    QByteArray body;
    const int first = (512 + blockSize - 1) / blockSize;
    for (const TFoxMemo& memo : memos) {
        blocks->push_back(quint32(first + body.size() / blockSize));
        body += Padded(Be32(memo.type) + Be32(quint32(memo.data.size())) + memo.data, blockSize);
    }
    QByteArray head = Be32(quint32(first + body.size() / blockSize));
    head.append(2, '\0');
    head.append(char(blockSize >> 8)).append(char(blockSize & 0xFF));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(Padded(head, 512).leftJustified(first * blockSize, '\0') + body) > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-dbf-fixtures DIRECTORY\n");
        return 2;
    }
    const QDir dir(QFile::decodeName(argv[1]));

    const TTable price866{
        QStringLiteral("PRICE866.DBF"),
        "IBM866",
        "LDID/101",
        0x03,
        {{QStringLiteral("CODE"), 'C', 15, 0},
         {QStringLiteral("NAME"), 'C', 40, 0},
         {QStringLiteral("PRICE"), 'N', 10, 2},
         {QStringLiteral("QTY"), 'N', 6, 0},
         {QStringLiteral("BARCODE"), 'N', 13, 0},
         {QStringLiteral("DELIVERY"), 'D', 8, 0},
         {QStringLiteral("INSTOCK"), 'L', 1, 0}},
        {{T(QStringLiteral("OC 90")), T(QStringLiteral("Фильтр масляный")), N(12.5), N(3), N(4607001234567.0),
          T(QStringLiteral("20240131")), T(QStringLiteral("T"))},
         {T(QStringLiteral("ABC-1")), T(QStringLiteral("Колодки тормозные, Ёж")), N(1250), N(0), R(QString()),
          R(QString()), T(QStringLiteral("F"))},
         {T(QStringLiteral("DEL")), T(QStringLiteral("Удалённая запись")), N(1), N(1), N(1),
          T(QStringLiteral("20240101")), T(QStringLiteral("T"))},
         {T(QStringLiteral("  lead")), T(QStringLiteral("пробел в начале")), N(-3.75), R(QString()), N(0),
          T(QStringLiteral("19991231")), T(QStringLiteral("?"))}},
        {2},
    };

    const TTable price1251{
        QStringLiteral("price1251.dbf"),
        "windows-1251",
        "LDID/201",
        0x03,
        {{QStringLiteral("КОД"), 'C', 10, 0},
         {QStringLiteral("НАИМЕН"), 'C', 30, 0},
         {QStringLiteral("ЦЕНА"), 'N', 12, 3}},
        {{T(QStringLiteral("А-1")), T(QStringLiteral("Свеча зажигания")), N(99.9)},
         {T(QStringLiteral("Б-2")), T(QStringLiteral("Щётка стеклоочистителя")), N(0.05)}},
        {},
    };

    const QString longMemo = QStringLiteral("Длинное примечание, ").repeated(35) + QStringLiteral("конец.");
    const TTable memo3{
        QStringLiteral("MEMO3.DBF"),
        "IBM866",
        "LDID/101",
        0x83,
        {{QStringLiteral("CODE"), 'C', 10, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}},
        {{T(QStringLiteral("A")), R(QStringLiteral("1"))},
         {T(QStringLiteral("B")), R(QStringLiteral("2"))},
         {T(QStringLiteral("C")), R(QString())}},
        {},
    };

    const TTable memo4{
        QStringLiteral("MEMO4.DBF"),
        "windows-1251",
        "LDID/201",
        0x8B,
        {{QStringLiteral("CODE"), 'C', 10, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}},
        {{T(QStringLiteral("A")), R(QStringLiteral("1"))}, {T(QStringLiteral("B")), R(QString())}},
        {},
    };

    // FoxPro 2.x in 64-byte blocks: pointers of 10 digits, a memo over many blocks, and a
    // picture, which is no text.
    std::vector<quint32> fox;
    const bool foxMemos = WriteFpt(dir.filePath(QStringLiteral("MEMOFOX.FPT")), 64,
                                   {{1, Encode("IBM866", QStringLiteral("Примечание FoxPro"))},
                                    {1, Encode("IBM866", longMemo)},
                                    {0, QByteArray("\x89PNG\r\n\x1A\n", 8)}},
                                   &fox);
    const TTable memoFox{
        QStringLiteral("MEMOFOX.DBF"),
        "IBM866",
        "LDID/101",
        0xF5,
        {{QStringLiteral("CODE"), 'C', 10, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}},
        {{T(QStringLiteral("A")), R(QString::number(fox.at(0)))},
         {T(QStringLiteral("B")), R(QString())},
         {T(QStringLiteral("C")), R(QString::number(fox.at(1)))},
         {T(QStringLiteral("D")), R(QString::number(fox.at(2)))}},
        {},
    };

    // Visual FoxPro in 32-byte blocks: binary pointers in 4-byte fields, 0 for no memo,
    // and a text memo of no length.
    std::vector<quint32> vfp;
    const bool vfpMemos = WriteFpt(dir.filePath(QStringLiteral("MEMOVFP.FPT")), 32,
                                   {{1, Encode("windows-1251", QStringLiteral("Примечание Visual FoxPro"))},
                                    {1, Encode("windows-1251", longMemo)},
                                    {1, QByteArray()}},
                                   &vfp);
    const TTable memoVfp{
        QStringLiteral("MEMOVFP.DBF"),
        "windows-1251",
        "LDID/201",
        0x30,
        {{QStringLiteral("CODE"), 'C', 10, 0}, {QStringLiteral("NOTE"), 'M', 4, 0}},
        {{T(QStringLiteral("A")), B(vfp.at(0))},
         {T(QStringLiteral("B")), B(0)},
         {T(QStringLiteral("C")), B(vfp.at(1))},
         {T(QStringLiteral("D")), B(vfp.at(2))}},
        {},
    };

    const bool ok = foxMemos && vfpMemos && Write(dir, memoFox) && Write(dir, memoVfp) && Write(dir, price866) && Write(dir, price1251) && Write(dir, memo3) && Write(dir, memo4)
                    && WriteDbt3(dir.filePath(QStringLiteral("MEMO3.DBT")),
                                 {Encode("IBM866", QStringLiteral("Короткое примечание")), Encode("IBM866", longMemo)})
                    && WriteDbt4(dir.filePath(QStringLiteral("MEMO4.DBT")),
                                 {Encode("windows-1251", QStringLiteral("Примечание dBASE IV"))});
    if (!ok) {
        std::fprintf(stderr, "make-dbf-fixtures: cannot write the tables\n");
        return 1;
    }
    return 0;
}
