// The profile needs no more of SQLite than its core. Debian's static SQLite is built of one object
// per source file, so the program links only what it calls, but an open registers the extensions
// compiled in: full text search, R*Tree, JSON and dbstat. These stand in for their entry points,
// which keeps some 350 KiB of code that the profile never runs out of the program.
struct sqlite3;

extern "C" {
int sqlite3Fts3Init(sqlite3 *) { return 0; }
int sqlite3Fts5Init(sqlite3 *) { return 0; }
int sqlite3RtreeInit(sqlite3 *) { return 0; }
int sqlite3DbstatRegister(sqlite3 *) { return 0; }
int sqlite3JsonTableFunctions(sqlite3 *) { return 0; }
void sqlite3RegisterJsonFunctions() {}
}
