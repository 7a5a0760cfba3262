#pragma once

#include <QString>

namespace velmar {

// What the shop's site hands out in exchange for the operator's login: the database
// account, the two database names, the server and the ODBC driver.
struct TSiteAnswer {
    QString DBUsername;
    QString DBPass;
    QString host;
    QString port;
    QString driver;
    QString DBDatabase;
    QString IM_Base;
    QString CODEPAGE;
};

// Reads the eight "key=value;" pairs from the site's answer, with or without line breaks.
TSiteAnswer ParseSiteAnswer(const QString& body);

// Asks the site at siteAddress (a host name, "http://" is put in front) for the account.
// Throws TError with the reason when the request fails.
TSiteAnswer AuthorizeAtSite(const QString& siteAddress, const QString& user, const QString& password);

}  // namespace velmar
