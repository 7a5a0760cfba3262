#!/usr/bin/python3
"""Makes the workbook fixtures of the reader tests. Run once; the files are committed.

Needs Debian's python3-openpyxl, python3-xlwt, python3-uno and libreoffice-calc-nogui
(none of them is needed to build or test). LibreOffice writes the .xls book (BIFF8; it no
longer writes the older BIFF versions) and its own .xlsx; a few packages that no common
writer makes (inline strings, rich text, prefixed names, a forged size, an oversized
cell) are put together here from their XML.
"""
import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

import office_session

import openpyxl
import xlwt
from openpyxl.styles import PatternFill

HERE = os.path.dirname(os.path.abspath(__file__))


def prices_xlsx(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Прайс"
    ws["A1"] = "Прайс-лист ООО «Ромашка»"
    ws.append([])
    ws.append(["Код", "Наименование", "Цена", "Кол-во", "EAN", "Дата"])
    ws.append(["A-100", "Фильтр масляный", 12.5, 3, 4600210290001, datetime.date(2024, 3, 15)])
    ws.append(["B 200", 'Свеча "Bosch"; иридиевая', "1 234,50", 0, 4607001234567,
               datetime.datetime(2024, 3, 15, 13, 45, 30)])
    ws.append([None, "Только имя", 0.1 + 0.2, -7, True, datetime.time(8, 30)])
    ws["A8"] = 1234567890123456789
    ws["H8"] = "дальняя ячейка"
    ws["A9"] = 1e-7
    ws["B9"] = 123456.789
    ws["C9"] = False
    ws["F4"].number_format = "dd.mm.yyyy"
    ws["F5"].number_format = "dd.mm.yyyy hh:mm:ss"
    ws["F6"].number_format = "hh:mm"
    # Formatted cells without values below the data: not rows of the table.
    for ref in ("A11", "B12"):
        ws[ref].fill = PatternFill("solid", fgColor="FFFF00")
    one = wb.create_sheet("Sheet 1")
    one.append(["один", 2])
    wb.create_sheet("Empty")
    wb.save(path)


def xlwt_xls(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Лист1")
    date = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    ws.write(0, 0, "Код")
    ws.write(0, 1, "Цена")
    ws.write(0, 2, "Дата")
    ws.write(1, 0, "Ж-1")
    ws.write(1, 1, 99.95)
    ws.write(1, 2, datetime.date(2023, 12, 31), date)
    ws.write(2, 0, 4600210290001)
    ws.write(2, 1, 7)
    ws.write(2, 3, True)
    wb.add_sheet("Second sheet").write(0, 0, "x")
    wb.save(path)


PARTS = {
    "[Content_Types].xml": """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>""",
    "_rels/.rels": """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>""",
}


def handmade_xlsx(path):
    """Inline and rich strings, phonetic runs, escapes, cells and rows without
    references, no used range, the 1904 date system, a chart sheet, prefixed names."""
    parts = dict(PARTS)
    parts["xl/workbook.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:workbookPr date1904="1"/>
<x:sheets><x:sheet name="Data" sheetId="1" r:id="rId1"/><x:sheet name="Chart" sheetId="2" r:id="rId9"/></x:sheets>
</x:workbook>"""
    parts["xl/_rels/workbook.xml.rels"] = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
</Relationships>"""
    parts["xl/sharedStrings.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">
<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>Жир</x:t></x:r><x:r><x:t xml:space="preserve">ный</x:t></x:r><x:rPh sb="0" eb="1"><x:t>фонетика</x:t></x:rPh></x:si>
<x:si><x:t>line1_x000A_line2</x:t></x:si>
</x:sst>"""
    parts["xl/styles.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<x:styleSheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<x:numFmts count="1"><x:numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/></x:numFmts>
<x:cellStyleXfs count="1"><x:xf numFmtId="0"/></x:cellStyleXfs>
<x:cellXfs count="2"><x:xf numFmtId="0"/><x:xf numFmtId="164" applyNumberFormat="1"/></x:cellXfs>
</x:styleSheet>"""
    parts["xl/worksheets/data.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<x:sheetData>
<x:row><x:c t="inlineStr"><x:is><x:t>Инлайн</x:t></x:is></x:c><x:c t="s"><x:v>0</x:v></x:c><x:c s="1"><x:v>0</x:v></x:c></x:row>
<x:row><x:c r="B2" t="str"><x:f>A1</x:f><x:v>формула</x:v></x:c><x:c r="D2" t="e"><x:v>#N/A</x:v></x:c><x:c r="E2" t="d"><x:v>2024-03-15T00:00:00</x:v></x:c></x:row>
<x:row r="5"><x:c r="A5" t="s"><x:v>1</x:v></x:c></x:row>
</x:sheetData>
</x:worksheet>"""
    parts["xl/chartsheets/sheet1.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>"""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


def big_cell_xlsx(path):
    """A cell of a million characters (the writers stop at 32767, as the format says)."""
    parts = dict(PARTS)
    parts.update(one_sheet_book())
    parts["xl/worksheets/sheet1.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>начало</t></is></c></row>
<row r="2"><c r="B2" t="inlineStr"><is><t>""" + "Ы" * (1 << 20) + """</t></is></c></row>
</sheetData></worksheet>"""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


def one_sheet_book():
    return {
        "xl/workbook.xml": """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>""",
        "xl/_rels/workbook.xml.rels": """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
</Relationships>""",
    }


def bomb_xlsx(path):
    """A small package whose sheet claims to unpack to nearly 4 GB."""
    parts = dict(PARTS)
    parts.update(one_sheet_book())
    parts["xl/worksheets/sheet1.xml"] = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>""" + \
        "<row><c><v>1</v></c></row>" * 1000 + "</sheetData></worksheet>"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))
    data = bytearray(open(path, "rb").read())
    name = b"xl/worksheets/sheet1.xml"
    forged = struct.pack("<I", 0xFFFFFFF0)
    # Uncompressed size: offset 22 of a local header, 24 of a central directory entry.
    pos = 0
    while True:
        pos = data.find(b"PK\x03\x04", pos)
        if pos < 0:
            break
        if data[pos + 30:pos + 30 + len(name)] == name:
            data[pos + 22:pos + 26] = forged
        pos += 4
    pos = 0
    while True:
        pos = data.find(b"PK\x01\x02", pos)
        if pos < 0:
            break
        if data[pos + 46:pos + 46 + len(name)] == name:
            data[pos + 24:pos + 28] = forged
        pos += 4
    open(path, "wb").write(data)


def with_libreoffice(source, targets):
    """Saves source through LibreOffice once per (path, filter) target."""
    def save(desktop, props, uno):
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, props(Hidden=True))
        for path, filt in targets:
            doc.storeToURL(uno.systemPathToFileUrl(path), props(FilterName=filt, Overwrite=True))
        doc.close(True)

    office_session.run(save)


def main():
    out = lambda name: os.path.join(HERE, name)
    prices_xlsx(out("prices.xlsx"))
    big_cell_xlsx(out("bigcell.xlsx"))
    xlwt_xls(out("xlwt.xls"))
    handmade_xlsx(out("handmade.xlsx"))
    bomb_xlsx(out("bomb.xlsx"))
    with_libreoffice(out("prices.xlsx"), [
        (out("prices-lo.xlsx"), "Calc MS Excel 2007 XML"),
        (out("prices.xls"), "MS Excel 97"),
    ])


if __name__ == "__main__":
    main()
