/*
 * Declares the main window's commands from one fixed table, handing each entry to the command set
 * in turn. Each entry names a command, its caption and shortcut, the title of the menu that
 * `TMainForm::PlaceCommands` files it under, an optional text that replaces the caption, a hint
 * and a flag. The menu titles here must match the menus the main form builds, since it finds each
 * menu by this text.
 */
#include "desk/ui/maincommands.h"

#include "widgets/commandset.h"

namespace velmar {

void DeclareMainCommands(TCommandSet& commands)
{
    // The five menu titles. `PlaceCommands` creates its menus with the same five strings and looks
    // each declaration's menu up by this text, so a title spelled differently here would find no
    // menu there.
    const QString file = QStringLiteral("Файл");
    const QString data = QStringLiteral("Данные");
    const QString price = QStringLiteral("Прайс");
    const QString dicts = QStringLiteral("Справочники");
    const QString help = QStringLiteral("Справка");
    using S = TCommandSet::TDeclaration;
    // The fields in order are: name, caption, shortcut, menu title, a text that `PlaceCommands`
    // puts in place of the caption when set (`ReplaceRecalc` shows "Пересчет замен..."), hint, and
    // a flag. `GoodsCategories` and `AttachPrice` have an empty menu title, so they are put in no
    // menu, only on the window's own action list.
    const S declarations[] = {
        {cmd::SelectDB, QStringLiteral("Выбор базы данных..."), {}, file, {}, {}, false},
        {cmd::Config, QStringLiteral("Настройки..."), QKeySequence(QStringLiteral("Ctrl+O")), file, {}, {}, false},
        {cmd::AutomatizeParams, QStringLiteral("Получить параметры ..."),
         QKeySequence(QStringLiteral("Ctrl+Shift+I")), file, {}, {}, false},
        {cmd::Exit, QStringLiteral("Выход"), QKeySequence(QStringLiteral("Alt+X")), file, {},
         QStringLiteral("Завершение работы с программой"), true},
        {cmd::Add, QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert), data, {}, {}, true},
        {cmd::Edit, QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F4), data, {}, {}, true},
        {cmd::Delete, QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), data, {}, {}, true},
        {cmd::ReplaceRecalc, QStringLiteral("Пересчет новых замен"), QKeySequence(QStringLiteral("Ctrl+F9")), data,
         QStringLiteral("Пересчет замен..."), {}, true},
        {cmd::FullReplaceRecalc, QStringLiteral("Полный пересчет замен"), {}, data, {}, {}, false},
        {cmd::PriceLoad, QStringLiteral("Загрузить"), QKeySequence(Qt::Key_F2), price, {}, {}, false},
        {cmd::OpenPrices, QStringLiteral("Открыть цены"), QKeySequence(Qt::Key_F3), price, {}, {}, false},
        {cmd::ExportPrice, QStringLiteral("Выгрузить..."), QKeySequence(QStringLiteral("Shift+F2")), price, {}, {},
         false},
        {cmd::ClientCategories, QStringLiteral("Категории клиентов"), {}, dicts, {}, {}, false},
        {cmd::Producers, QStringLiteral("Производители"), {}, dicts, {}, {}, false},
        {cmd::Markups, QStringLiteral("Наценки"), {}, dicts, {}, {}, false},
        {cmd::GoodsGroups, QStringLiteral("Группы товаров"), {}, dicts, {}, {}, false},
        {cmd::Currencies, QStringLiteral("Валюты"), {}, dicts, {}, {}, false},
        {cmd::ProviderGroups, QStringLiteral("Группы поставщиков"), {}, dicts, {}, {}, false},
        {cmd::DeliveryConditions, QStringLiteral("Условия поставки"), {}, dicts, {}, {}, false},
        {cmd::GoodsCategories, QStringLiteral("Категории товара"), {}, {}, {}, {}, false},
        {cmd::AttachPrice, QStringLiteral("Подключить прайс..."), {}, {}, {}, {}, false},
        {cmd::Help, QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), help, {}, {}, false},
        {cmd::About, QStringLiteral("О программе"), {}, help, {}, {}, false},
    };
    // Each declaration goes into the set separately; the names are the `cmd` constants, so every
    // entry names a different command.
    for (const S& declaration : declarations)
        commands.Declare(declaration);
}

}  // namespace velmar
