#pragma once

#include <QString>

namespace velmar {

// The check of a profile's site address: an HTTP HEAD of "http://" + address, then a TCP
// connection to the address's host on the database port. The outcome is reported to the
// operator (an error box, or a notice that the server can be reached); returns whether
// both answered.
bool CheckConnection(const QString& address, quint16 databasePort);

// The database port the check tries: 3306, or VELMAR_CHECK_DB_PORT when it names a port.
quint16 DatabaseCheckPort();

}  // namespace velmar
