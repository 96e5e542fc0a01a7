#pragma once

#include <sqlite3.h>

#include <memory>

struct SqliteCloser {
    // The _v2 form also rolls back a transaction left open, which is how failed saves end.
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};

struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;
