/*
 * Builds two edit forms on TNewForm: one for a producer's names, original-parts flag and padding
 * settings, and one for a single other name. Each Add call pairs a caption with the column it
 * edits, and the forms hold no logic of their own.
 */
#include "catalogue/ui/newprddlg.h"

namespace velmar {

using namespace Qt::StringLiterals;

TNewPrdDlg::TNewPrdDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Редакция производителя"_s);
    AddText(u"Краткое наименование:"_s, u"prd_name"_s, 255);
    AddText(u"Полное наименование:"_s, u"prd_full_name"_s, 255);
    AddCheck(u"Производитель оригинальных зап. частей"_s, u"prd_oem"_s);
    AddNumber(u"Заполнение артикула символами слева, кол.:"_s, u"prd_use_lpad"_s,
              numberfield::Int(u"Заполнение артикула символами слева, кол."_s));
    AddText(u"Символ заполнения слева:"_s, u"prd_use_lpad_char"_s, 10);
    AddNumber(u"Заполнение артикула символами справа, кол.:"_s, u"prd_use_rpad"_s,
              numberfield::Int(u"Заполнение артикула символами справа, кол."_s));
    AddText(u"Символ заполнения справа:"_s, u"prd_use_rpad_char"_s, 10);
    AddText(u"Шаблон для сравнения слева:"_s, u"prd_use_ltemplate"_s, 255);
    AddText(u"Шаблон для сравнения справа:"_s, u"prd_use_rtemplate"_s, 255);
}

// Edits only the name column; the owning producer is supplied by the dialog that writes the row.
TNewProducer_namesDlg::TNewProducer_namesDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Редакция возможного наименования"_s);
    AddText(u"Наименование:"_s, u"name"_s, 255);
}

}  // namespace velmar
