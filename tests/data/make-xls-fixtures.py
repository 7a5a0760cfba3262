#!/usr/bin/python3
"""Makes the .xls fixtures of the Excel 97-2003 reader tests. Run once; the files are committed.

Most books are put together here record by record (a compound-file writer and BIFF5/BIFF8
records), so that each holds exactly the case it tests: formula results of every kind,
a shared-string table split over CONTINUE records, BIFF5 text in a code page, 65,536 rows,
rows out of order, a book small enough for the mini stream. Two books come from LibreOffice
(Debian's libreoffice-calc-nogui and python3-uno), the writer suppliers actually use:
formulas, and a long Cyrillic cell followed by other text. The book with a chart inside a
worksheet is one that FreeXL 1.0.6 "opened" without a handle. python3-xlrd, when
installed, reads every book back as a check.
"""
import os
import struct
import sys

import office_session

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- compound file

SECTOR = 512
MINI = 64
CUTOFF = 4096
END = 0xFFFFFFFE
FREE = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD


def compound_file(streams):
    """A version 3 compound file holding the named streams (name -> bytes)."""
    names = sorted(streams, key=lambda n: (len(n), n.upper()))
    mini_data = b""
    mini_fat = []
    placed = {}  # name -> (start, size, in_mini)
    big = []
    for name in names:
        data = streams[name]
        if len(data) < CUTOFF:
            start = len(mini_data) // MINI
            count = max(1, -(-len(data) // MINI)) if data else 0
            for i in range(count):
                mini_fat.append(start + i + 1 if i + 1 < count else END)
            mini_data += data.ljust(count * MINI, b"\0")
            placed[name] = (start if count else END, len(data), True)
        else:
            big.append(name)

    # Chains of whole sectors, in this order: directory, mini FAT, mini stream, streams.
    entries = 1 + len(names)
    directory_sectors = -(-entries * 128 // SECTOR)
    chains = [("directory", directory_sectors)]
    if mini_fat:
        chains.append(("minifat", -(-len(mini_fat) * 4 // SECTOR)))
        chains.append(("ministream", -(-len(mini_data) // SECTOR)))
    for name in big:
        chains.append((name, -(-len(streams[name]) // SECTOR)))
    content = sum(n for _, n in chains)
    fat_sectors = 1
    while fat_sectors * SECTOR // 4 < content + fat_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    fat = [FATSECT] * fat_sectors
    starts = {}
    for key, n in chains:
        starts[key] = len(fat)
        for i in range(n):
            fat.append(len(fat) + 1 if i + 1 < n else END)
    fat += [FREE] * (fat_sectors * SECTOR // 4 - len(fat))
    for name in big:
        placed[name] = (starts[name], len(streams[name]), False)

    def entry(name, kind, start, size, child=FREE, right=FREE):
        encoded = name.encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded) + 2, kind, 1)
                + struct.pack("<III", FREE, right, child) + b"\0" * 36
                + struct.pack("<III", start, size, 0))

    directory = entry("Root Entry", 5, starts.get("ministream", END), len(mini_data),
                      child=1 if names else FREE)
    for i, name in enumerate(names):
        start, size, _ = placed[name]
        directory += entry(name, 2, start, size, right=i + 2 if i + 1 < len(names) else FREE)
    directory = directory.ljust(directory_sectors * SECTOR, b"\0")

    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, fat_sectors, starts["directory"], 0, CUTOFF,
                            starts.get("minifat", END), -(-len(mini_fat) * 4 // SECTOR) if mini_fat else 0,
                            END, 0))
    header += struct.pack("<109I", *(list(range(fat_sectors)) + [FREE] * (109 - fat_sectors)))
    assert len(header) == 512
    body = struct.pack("<%dI" % len(fat), *fat)
    for key, n in chains:
        if key == "directory":
            data = directory
        elif key == "minifat":
            data = struct.pack("<%dI" % len(mini_fat), *mini_fat)
        elif key == "ministream":
            data = mini_data
        else:
            data = streams[key]
        body += data.ljust(n * SECTOR, b"\0")
    return header + body


# ---------------------------------------------------------------- BIFF records

MAX_RECORD = 8224


def rec(rid, data=b""):
    """A record, its data over CONTINUE records when longer than one may be."""
    out = struct.pack("<HH", rid, min(len(data), MAX_RECORD)) + data[:MAX_RECORD]
    data = data[MAX_RECORD:]
    while data:
        out += struct.pack("<HH", 0x003C, min(len(data), MAX_RECORD)) + data[:MAX_RECORD]
        data = data[MAX_RECORD:]
    return out


def wide(text, length_bytes=2):
    """A BIFF8 string, compressed to one byte a character when it can be."""
    try:
        chars, flags = text.encode("latin-1"), 0
    except UnicodeEncodeError:
        chars, flags = text.encode("utf-16-le"), 1
    return struct.pack("<B" if length_bytes == 1 else "<H", len(text)) + bytes([flags]) + chars


def split_string_records(rid, pieces):
    """A record of strings (SST or STRING) split over CONTINUE records as Excel does: a
    string's header stays whole, and where its characters go on in the next record that
    record starts with the flags byte again."""
    records = []
    current = bytearray()
    for head, chars, width, flags in pieces:
        if len(current) + len(head) + width > MAX_RECORD:
            records.append(bytes(current))
            current = bytearray()
        current += head
        first = True
        while chars or first:
            room = (MAX_RECORD - len(current)) // width * width
            take, chars = chars[:room], chars[room:]
            current += take
            first = False
            if chars:
                records.append(bytes(current))
                current = bytearray([flags])
    records.append(bytes(current))
    out = struct.pack("<HH", rid, len(records[0])) + records[0]
    for r in records[1:]:
        out += struct.pack("<HH", 0x003C, len(r)) + r
    return out


def string_piece(text, prefix=b""):
    try:
        chars, flags, width = text.encode("latin-1"), 0, 1
    except UnicodeEncodeError:
        chars, flags, width = text.encode("utf-16-le"), 1, 2
    return prefix + struct.pack("<HB", len(text), flags), chars, width, flags


def sst(strings):
    total = struct.pack("<II", len(strings), len(strings))
    pieces = [string_piece(s) for s in strings]
    head, chars, width, flags = pieces[0] if pieces else (b"", b"", 1, 0)
    if pieces:
        pieces[0] = (total + head, chars, width, flags)
    else:
        pieces = [(total, b"", 1, 0)]
    return split_string_records(0x00FC, pieces)


def string_record(text):
    return split_string_records(0x0207, [string_piece(text)])


BOF8 = 0x0600
BOF5 = 0x0500


def bof(version, kind):
    if version == BOF8:
        return rec(0x0809, struct.pack("<HHHHII", BOF8, kind, 0x0DBB, 0x07CC, 0x41, 6))
    return rec(0x0809, struct.pack("<HHHH", BOF5, kind, 0x0DBB, 0x07CC))


def xf(font, fmt, style):
    # Font, format, then the type word: a style XF (0xFFF5) or a cell XF of style 0.
    body = struct.pack("<HHH", font, fmt, 0xFFF5 if style else 0x0001)
    return rec(0x00E0, body.ljust(20 if BIFF8_XF else 16, b"\0"))


BIFF8_XF = True


def font(biff8):
    name = "Arial"
    body = struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0)
    return rec(0x0031, body + (wide(name, 1) if biff8 else bytes([len(name)]) + name.encode()))


def globals_records(version, sheets, codepage, formats, cell_formats, strings=None, encode=None):
    """The workbook globals; sheets are (name, visibility, type) in order. Returns the
    records with the BOUNDSHEET offsets left to fill, and where each offset sits."""
    global BIFF8_XF
    biff8 = version == BOF8
    BIFF8_XF = biff8
    out = bytearray(bof(version, 0x0005))
    out += rec(0x0042, struct.pack("<H", codepage))
    out += rec(0x0022, struct.pack("<H", 0))
    for _ in range(5):
        out += font(biff8)
    for index, code in formats:
        out += rec(0x041E, struct.pack("<H", index) + (wide(code) if biff8 else bytes([len(encode(code))]) + encode(code)))
    for i in range(16):
        out += xf(0, 0, i < 15)
    for fmt in cell_formats:
        out += xf(0, fmt, False)
    out += rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))  # STYLE "Normal"
    offsets = []
    for name, visibility, kind in sheets:
        offsets.append(len(out) + 4)
        body = struct.pack("<IBB", 0, visibility, kind)
        body += wide(name, 1) if biff8 else bytes([len(encode(name))]) + encode(name)
        out += rec(0x0085, body)
    if biff8:
        out += sst(strings or [])
    out += rec(0x000A)
    return out, offsets


def book(version, sheets, substreams, **kw):
    out, offsets = globals_records(version, sheets, **kw)
    for at, sub in zip(offsets, substreams):
        struct.pack_into("<I", out, at, len(out))
        out += sub
    return bytes(out)


def sheet(version, cells, dimensions=None):
    biff8 = version == BOF8
    out = bytearray(bof(version, 0x0010))
    if dimensions:
        rows, cols = dimensions
        out += rec(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0) if biff8
                   else struct.pack("<HHHHH", 0, rows, 0, cols, 0))
    for c in cells:
        out += c
    out += rec(0x000A)
    return bytes(out)


def number(row, col, value, xf_index=15):
    return rec(0x0203, struct.pack("<HHHd", row, col, xf_index, value))


def rk_int(value):
    return ((value << 2) | 2) & 0xFFFFFFFF


def rk(row, col, value, xf_index=15):
    return rec(0x027E, struct.pack("<HHHI", row, col, xf_index, value))


def mulrk(row, first, values, xf_index=15):
    body = struct.pack("<HH", row, first)
    for v in values:
        body += struct.pack("<HI", xf_index, v)
    return rec(0x00BD, body + struct.pack("<H", first + len(values) - 1))


def labelsst(row, col, index, xf_index=15):
    return rec(0x00FD, struct.pack("<HHHI", row, col, xf_index, index))


def label5(row, col, text, xf_index=15):
    data = text.encode("cp1251")
    return rec(0x0204, struct.pack("<HHHH", row, col, xf_index, len(data)) + data)


def label8(row, col, text, xf_index=15):
    return rec(0x0204, struct.pack("<HHH", row, col, xf_index) + wide(text))


def boolerr(row, col, value, error=False):
    return rec(0x0205, struct.pack("<HHHBB", row, col, 15, value, 1 if error else 0))


def blank(row, col):
    return rec(0x0201, struct.pack("<HHH", row, col, 15))


def mulblank(row, first, last):
    return rec(0x00BE, struct.pack("<HH", row, first) + struct.pack("<H", 15) * (last - first + 1)
               + struct.pack("<H", last))


FORMULA_TOKENS = struct.pack("<H", 3) + b"\x1E\x19\x00"  # =25


def formula(row, col, result, xf_index=15):
    """A FORMULA record with its cached result: a float, a str (the STRING record must
    follow), True/False, ("error", code) or "" for an empty text."""
    if isinstance(result, bool):
        value = struct.pack("<BBBBHH", 1, 0, 1 if result else 0, 0, 0, 0xFFFF)
    elif isinstance(result, tuple):
        value = struct.pack("<BBBBHH", 2, 0, result[1], 0, 0, 0xFFFF)
    elif isinstance(result, str):
        value = struct.pack("<BBBBHH", 3 if result == "" else 0, 0, 0, 0, 0, 0xFFFF)
    else:
        value = struct.pack("<d", result)
    return rec(0x0006, struct.pack("<HHH", row, col, xf_index) + value + struct.pack("<HI", 0, 0) + FORMULA_TOKENS)


def formula_with_text(row, col, text, between=b""):
    return formula(row, col, text) + between + (string_record(text) if text else b"")


def padded(stream):
    # Excel keeps a workbook stream at least 4096 bytes long, so it never lands in the
    # mini stream.
    return stream.ljust(CUTOFF, b"\0")


# ---------------------------------------------------------------- the books

LONG_TEXT = ("Длинное описание товара: " + "кольцо уплотнительное резиновое, " * 200)[:6000]


def formulas_xls(path):
    strings = ["Код", "Цена", "Сумма", "Текст", "Флаг", "Ошибка", "A-100"]
    shared_formula = rec(0x04BC, struct.pack("<HHBBH", 2, 2, 3, 3, 0) + FORMULA_TOKENS)
    cells = [
        labelsst(0, i, i) for i in range(6)
    ] + [
        labelsst(1, 0, 6), number(1, 1, 12.5), formula(1, 2, 25.0),
        formula_with_text(1, 3, "Итого: 25"), formula(1, 4, True), formula(1, 5, ("error", 0x07)),
        # A date result, an empty text result, FALSE, and a text result with a shared
        # formula record before its STRING record.
        rk(2, 0, rk_int(2)), formula(2, 1, 45366.0, 16), formula(2, 2, ""), formula(2, 4, False),
        formula_with_text(2, 3, "общая формула", shared_formula),
        # A long text result, its STRING record over CONTINUE records.
        formula_with_text(3, 3, LONG_TEXT),
        # The last rows hold nothing but formulas: they must not vanish.
        formula(4, 2, 7.0), formula_with_text(5, 3, "последняя"), formula(5, 5, ("error", 0x2A)),
    ]
    stream = book(BOF8, [("Формулы", 0, 0)], [sheet(BOF8, cells, (6, 6))], codepage=1200, formats=[],
                  cell_formats=[14], strings=strings)
    open(path, "wb").write(compound_file({"Workbook": padded(stream)}))


def long_strings_xls(path):
    """The shared-string table: a 6000-character Cyrillic string split over CONTINUE
    records, then more strings, some split at the record's end with their flags again."""
    strings = ["Код", "Описание", LONG_TEXT, "после длинной строки", "ещё одна"]
    strings += ["строка %d " % i * 7 for i in range(600)]
    cells = [labelsst(0, 0, 0), labelsst(0, 1, 1), rk(1, 0, rk_int(1)), labelsst(1, 1, 2),
             rk(2, 0, rk_int(2)), labelsst(2, 1, 3), rk(3, 0, rk_int(3)), labelsst(3, 1, 4)]
    for i in range(600):
        cells.append(labelsst(4 + i, 1, 5 + i))
    stream = book(BOF8, [("Лист1", 0, 0)], [sheet(BOF8, cells, (604, 2))], codepage=1200, formats=[],
                  cell_formats=[], strings=strings)
    open(path, "wb").write(compound_file({"Workbook": padded(stream)}))


def biff5_xls(path):
    """An Excel 5.0/95 book: text in code page 1251, a date format of its own, numbers as
    NUMBER, RK and MULRK, a boolean, formulas, a hidden sheet and a chart sheet."""
    enc = lambda s: s.encode("cp1251")
    cells = [
        label5(0, 0, "Код"), label5(0, 1, "Наименование"), label5(0, 2, "Цена"), label5(0, 3, "Дата"),
        label5(1, 0, "Ж-1"), label5(1, 1, "Щётка стеклоочистителя"), number(1, 2, 99.95),
        rk(1, 3, rk_int(45366), 16),
        rk(2, 0, rk_int(4600210)), label5(2, 1, "Фильтр «Экстра»"), rk(2, 2, (1234 << 2) | 3),
        boolerr(2, 4, 1),
        mulrk(3, 0, [rk_int(5), rk_int(-7), (150 << 2) | 3]),
        formula(4, 2, 199.9), formula(4, 1, "сумма") + rec(0x0207, struct.pack("<H", 5) + enc("сумма")),
    ]
    hidden = [label5(0, 0, "скрыто")]
    stream = book(BOF5, [("Прайс", 0, 0), ("Скрытый", 1, 0), ("Диаграмма", 0, 2)],
                  [sheet(BOF5, cells, (5, 5)), sheet(BOF5, hidden, (1, 1)), sheet(BOF5, [])],
                  codepage=1251, formats=[(164, "DD.MM.YYYY")], cell_formats=[164], encode=enc)
    open(path, "wb").write(compound_file({"Book": padded(stream)}))


def rows65536_xls(path):
    """A sheet full to the format's last row: 65,536 rows of a number and a text, a
    formula in the last one."""
    strings = ["товар %d" % i for i in range(100)]
    cells = []
    for r in range(65536):
        cells.append(rk(r, 0, rk_int(r + 1)))
        if r < 65535:
            cells.append(labelsst(r, 1, r % 100))
    cells.append(formula_with_text(65535, 1, "последняя строка"))
    stream = book(BOF8, [("Big", 0, 0)], [sheet(BOF8, cells, (65536, 2))], codepage=1200, formats=[],
                  cell_formats=[], strings=strings)
    open(path, "wb").write(compound_file({"Workbook": stream}))


def unusual_xls(path):
    """What rarer writers do: rows out of order, a row's cells in any order, blank cells
    past the last value, a BIFF8 LABEL record, an elapsed-time format, and a workbook so
    small it lives in the mini stream."""
    cells = [
        label8(2, 0, "третья"), number(2, 1, 1.5, 17),
        label8(0, 1, "первая B"), label8(0, 0, "первая A"),
        label8(1, 0, "вторая"),
        blank(3, 0), mulblank(4, 0, 3),
    ]
    stream = book(BOF8, [("Order", 0, 0)], [sheet(BOF8, cells, (5, 4))], codepage=1200,
                  formats=[(164, "[h]:mm:ss")], cell_formats=[14, 164], strings=[])
    assert len(stream) < CUTOFF
    open(path, "wb").write(compound_file({"Workbook": stream}))


def chart_xls(path):
    """A worksheet with an embedded chart: the chart is a substream of its own inside the
    sheet's (BOF ... EOF), with number records of its own that are no cells of the sheet,
    and the sheet's cells go on after it. A chart sheet follows."""
    chart = (bof(BOF8, 0x0020) + rec(0x1002, struct.pack("<IIII", 0, 0, 0, 0))
             + number(0, 0, 111.0) + number(5, 3, 222.0) + rec(0x000A))
    cells = [labelsst(0, 0, 0), labelsst(0, 1, 1), labelsst(1, 0, 2), number(1, 1, 10.0),
             chart, labelsst(2, 0, 3), number(2, 1, 20.0)]
    chart_sheet = bof(BOF8, 0x0020) + number(0, 0, 333.0) + rec(0x000A)
    stream = book(BOF8, [("Данные", 0, 0), ("График", 0, 2)],
                  [sheet(BOF8, cells, (3, 2)), chart_sheet], codepage=1200, formats=[],
                  cell_formats=[], strings=["Товар", "Продажи", "Январь", "Февраль"])
    open(path, "wb").write(compound_file({"Workbook": padded(stream)}))


def encrypted_books(filepass_path, package_path):
    """A BIFF8 book with a FILEPASS record (its records after it are encrypted), and an
    encrypted 2007 book, which is a compound file holding an "EncryptedPackage"."""
    globals_ = bof(BOF8, 0x0005) + rec(0x002F, struct.pack("<HHH", 1, 1, 1) + b"\0" * 48) + rec(0x000A)
    open(filepass_path, "wb").write(compound_file({"Workbook": padded(globals_)}))
    open(package_path, "wb").write(compound_file({"EncryptionInfo": b"\4\0\4\0" + b"\0" * 200,
                                                  "EncryptedPackage": struct.pack("<Q", 5000) + b"\x5A" * 5000}))


# ---------------------------------------------------------------- LibreOffice books

def libreoffice_books(desktop, props, uno):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, props(Hidden=True))
    s = doc.Sheets.getByIndex(0)
    s.Name = "Формулы"
    rows = [
        ["Код", "Кол-во", "Цена", "Сумма", "Подпись", "Есть", "Деление"],
        ["A-1", 3, 12.5, "=B2*C2", '=A2&" x "&B2', "=B2>0", "=C2/0"],
        ["A-2", 0, 0.1, "=B3*C3", '=""', "=B3>0", "=ROUND(C3*3;2)"],
        ["A-3", 4600210290001, 1, "=B4*C4", '=LOWER("ПРАЙС")', "=AND(B4>0;C4>0)", "=NA()"],
        ["", "", "", "=SUM(D2:D4)", '="итого"', "", ""],
    ]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            cell = s.getCellByPosition(c, r)
            if isinstance(value, str) and value.startswith("="):
                cell.setFormula(value)
            elif isinstance(value, str):
                cell.setString(value)
            else:
                cell.setValue(float(value))
    doc.storeToURL(uno.systemPathToFileUrl(os.path.join(HERE, "formulas-lo.xls")),
                   props(FilterName="MS Excel 97", Overwrite=True))
    doc.close(True)

    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, props(Hidden=True))
    s = doc.Sheets.getByIndex(0)
    s.Name = "Прайс"
    s.getCellByPosition(0, 0).setString("Код")
    s.getCellByPosition(1, 0).setString("Описание")
    s.getCellByPosition(0, 1).setString("Т-1")
    s.getCellByPosition(1, 1).setString(LONG_TEXT)
    s.getCellByPosition(0, 2).setString("Т-2")
    s.getCellByPosition(1, 2).setString("после длинной строки")
    s.getCellByPosition(2, 2).setValue(42)
    doc.storeToURL(uno.systemPathToFileUrl(os.path.join(HERE, "longtext-lo.xls")),
                   props(FilterName="MS Excel 97", Overwrite=True))
    doc.close(True)


def check_with_xlrd(names):
    try:
        import xlrd
    except ImportError:
        return
    for name in names:
        b = xlrd.open_workbook(os.path.join(HERE, name))
        for sh in b.sheets():
            print("%s [%s] %d x %d" % (name, sh.name, sh.nrows, sh.ncols))


def main():
    out = lambda name: os.path.join(HERE, name)
    formulas_xls(out("formulas.xls"))
    long_strings_xls(out("longstrings.xls"))
    biff5_xls(out("biff5.xls"))
    rows65536_xls(out("rows65536.xls"))
    unusual_xls(out("unusual.xls"))
    chart_xls(out("chart.xls"))
    encrypted_books(out("filepass.xls"), out("encrypted-package.xls"))
    if "--no-libreoffice" not in sys.argv:
        office_session.run(libreoffice_books)
    check_with_xlrd(["formulas.xls", "longstrings.xls", "biff5.xls", "rows65536.xls", "unusual.xls",
                    "chart.xls"])


if __name__ == "__main__":
    main()
