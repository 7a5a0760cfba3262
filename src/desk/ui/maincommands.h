#pragma once

#include <QString>

namespace velmar {

class TCommandSet;

// The names of the main window's commands. The window declares them all (present and
// disabled until the window that owns one sets its handler).
namespace cmd {
inline const QString SelectDB = QStringLiteral("cmSelectDB");
inline const QString Config = QStringLiteral("cmConfig");
inline const QString AutomatizeParams = QStringLiteral("cmAutomatizeParams");
inline const QString Exit = QStringLiteral("cmExit");
inline const QString Add = QStringLiteral("cmAdd");
inline const QString Edit = QStringLiteral("cmEdit");
inline const QString Delete = QStringLiteral("cmDelete");
inline const QString ReplaceRecalc = QStringLiteral("cmReplaceRecalc");
inline const QString FullReplaceRecalc = QStringLiteral("cmFullReplaceRecalc");
inline const QString PriceLoad = QStringLiteral("cmPriceLoad");
inline const QString OpenPrices = QStringLiteral("cmOpenPrices");
inline const QString ExportPrice = QStringLiteral("acnExportPrice");
inline const QString ClientCategories = QStringLiteral("cmClientCategories");
inline const QString Producers = QStringLiteral("cmProducers");
inline const QString Markups = QStringLiteral("cmMarkups");
inline const QString GoodsGroups = QStringLiteral("cmGoodsGroups");
inline const QString Currencies = QStringLiteral("cmCurrencies");
inline const QString ProviderGroups = QStringLiteral("cmProviderGroups");
inline const QString DeliveryConditions = QStringLiteral("cmDeliveryConditions");
inline const QString GoodsCategories = QStringLiteral("cmGoodsCategories");
inline const QString AttachPrice = QStringLiteral("acnAttachPrice");
inline const QString Help = QStringLiteral("cmHelp");
inline const QString About = QStringLiteral("cmAbout");
}  // namespace cmd

// Declares every command of the main window with its caption, shortcut, menu and hint.
void DeclareMainCommands(TCommandSet& commands);

}  // namespace velmar
