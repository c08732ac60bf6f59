#pragma once

#include "db/session.h"

namespace zu::db {

// Runs a script's statements (split as SQL*Plus splits them) one by one on the session. Stops at the
// first failing statement and raises its EOracleError, with the script's name, the statement's number
// and its first line added below Oracle's text. Returns the number of statements run.
int runScript(TOracleSession& session, const QString& text, const QString& sourceName = {});

} // namespace zu::db
