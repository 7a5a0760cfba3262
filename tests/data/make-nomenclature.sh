#!/bin/sh
# Makes the nomenclature fixtures of the load tests and the demo: the same ten parts as a
# Windows-1251 text file with a header line and as a workbook made by LibreOffice (whose
# sheet takes the name of the text file it was converted from). Run once; the files are
# committed. Needs iconv and libreoffice-calc-nogui (neither is needed to build or test).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/Номенклатура.csv" <<'ROWS'
Код;Производитель;Наименование;Вес;Перевод
OC-100;ORVAN;Фильтр масляный;1500;Oil filter
OC 200;ORVAN FILTER;Фильтр воздушный;800;Air filter
BP-300;KESTREL;Колодки тормозные;2500;Brake pads
VM-401;ВОЛГАМАШ;Ремень ГРМ;350;Timing belt
VM-402;ВМЗ;Ролик натяжной;420;Tensioner
TR-501;TARNOVA;Амортизатор передний;3200;Front shock absorber
TR-502;TARNOVA;Амортизатор задний;2900;Rear shock absorber
KS-310;KESTREL;Диск тормозной;5400;Brake disc
OC-110;ORVAN;Фильтр топливный;600;Fuel filter
NB-900;НОВАТОР;Датчик давления масла;90;Oil pressure sensor
ROWS

sed 's/$/\r/' "$work/Номенклатура.csv" | iconv -f UTF-8 -t WINDOWS-1251 > "$here/nomenclature.csv"
# 59 = ";", 34 = '"', 76 = UTF-8, 1 = start at the first line.
soffice --headless --infilter="CSV:59,34,76,1" --convert-to xlsx:"Calc MS Excel 2007 XML" \
  --outdir "$work/out" "$work/Номенклатура.csv" >/dev/null
cp "$work/out/Номенклатура.xlsx" "$here/nomenclature.xlsx"
cp "$here/nomenclature.xlsx" "$here/../../demo/nomenclature.xlsx"
