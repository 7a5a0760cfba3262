#pragma once

namespace velmar {

class TDbConnection;

// Brings a shop's loader database laid out by an older version up to this one: each step
// adds what is missing and leaves what is there. Runs when a connection opens, outside
// any transaction (a step may be DDL, which commits).
void BringSchemaUpToDate(TDbConnection& connection);

}  // namespace velmar
