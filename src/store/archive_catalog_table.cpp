/*
 * Records in SQLite which archives were published and which copies went to which destination, and
 * hands each owner (a job and target together) a base name of its own per destination. An upload
 * goes through reserve, which inserts a row with sent = 0, and then either confirm, which marks
 * that id as sent, or release, which removes it. Where a write depends on an earlier check, both
 * share one write transaction, so no other connection can slip in between them.
 */
#include "store/archive_catalog_table.h"

#include "store/sqlite_db.h"
#include "store/store_error.h"

#include <algorithm>
#include <type_traits>

namespace vardelo::store {

namespace {

// As INTEGER PRIMARY KEY, id is SQLite's rowid, which is why last_insert_rowid() can return it
// after an insert. A reservation leaves size, sha256 and sent_at NULL until confirm fills them.
constexpr std::string_view kCreateCatalog = "CREATE TABLE IF NOT EXISTS archive_catalog (\n"
                                            "  id INTEGER PRIMARY KEY,\n"
                                            "  job_id INTEGER NOT NULL,\n"
                                            "  target TEXT NOT NULL,\n"
                                            "  local_path TEXT NOT NULL,\n"
                                            "  destination TEXT NOT NULL,\n"
                                            "  remote_name TEXT NOT NULL,\n"
                                            "  size INTEGER DEFAULT NULL,\n"
                                            "  sha256 TEXT DEFAULT NULL,\n"
                                            "  sent_at TEXT DEFAULT NULL,\n"
                                            "  published_at TEXT DEFAULT NULL,\n"
                                            "  encrypted INTEGER NOT NULL DEFAULT 0,\n"
                                            "  sent INTEGER NOT NULL DEFAULT 0\n"
                                            ")";
// Serves the lookups by destination and name. It is not UNIQUE because an owner's earlier sent
// copy and its new reservation share both values until confirm removes the older row.
constexpr std::string_view kCatalogIndex =
    "CREATE INDEX IF NOT EXISTS archive_catalog_name ON archive_catalog (destination, "
    "remote_name)";
constexpr std::string_view kCatalogJobIndex =
    "CREATE INDEX IF NOT EXISTS archive_catalog_job ON archive_catalog (job_id)";
// The primary key allows one owner per base at a destination, while one owner may hold several
// bases there.
constexpr std::string_view kCreateSeries = "CREATE TABLE IF NOT EXISTS remote_series (\n"
                                           "  destination TEXT NOT NULL,\n"
                                           "  base TEXT NOT NULL,\n"
                                           "  job_id INTEGER NOT NULL,\n"
                                           "  target TEXT NOT NULL,\n"
                                           "  PRIMARY KEY (destination, base)\n"
                                           ")";

// One IMMEDIATE transaction: committed when `work` returns, rolled back when it throws.
template <typename Work> auto inTransaction(Database& db, Work work) {
    // IMMEDIATE takes the write lock before work reads anything, so what it checks still holds
    // when it writes. It stands outside the try: when it fails there is no transaction to roll
    // back.
    db.execute("BEGIN IMMEDIATE;");
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            db.execute("COMMIT;");
        } else {
            // The result is kept until COMMIT succeeds, so a caller never receives an id or a base
            // that was not stored. A failing COMMIT also ends in the rollback below.
            auto result = work();
            db.execute("COMMIT;");
            return result;
        }
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the rethrow below still carries the error that
        // started it.
        try {
            db.execute("ROLLBACK;");
        } catch (const StoreError&) {
        }
        throw;
    }
}

// The statement must name both :JOB and :TARGET, since the two together identify an owner.
void bindOwner(Statement& statement, const model::ArchiveOwner& owner) {
    statement.bind("JOB", owner.job);
    statement.bind("TARGET", owner.target);
}

// The query must select job_id and target, and the statement must stand on a row. A job_id that is
// not a number makes std::stoi throw.
model::ArchiveOwner ownerOf(const Statement& row) {
    return {std::stoi(row.text("job_id")), row.text("target")};
}

} // namespace

ArchiveCatalogTable::ArchiveCatalogTable(std::filesystem::path databaseFile)
    : file_(std::move(databaseFile)) {}

void ArchiveCatalogTable::cria() {
    Database db(file_);
    // The table comes before its indexes, which need it. With IF NOT EXISTS, a second call changes
    // nothing.
    inTransaction(db, [&] {
        db.execute(kCreateCatalog);
        db.execute(kCatalogIndex);
        db.execute(kCatalogJobIndex);
        db.execute(kCreateSeries);
    });
}

// Stores the archive with an empty destination and name, which is what sets it apart from copies:
// release skips such rows. Returns the new row's id.
long long ArchiveCatalogTable::published(const model::CatalogEntry& entry) {
    Database db(file_);
    return inTransaction(db, [&] {
        Statement insert(db, "INSERT INTO archive_catalog (job_id, target, local_path, "
                             "destination, remote_name, size, sha256, published_at, sent) VALUES "
                             "(:JOB, :TARGET, :LOCAL, '', '', :SIZE, :SHA, :AT, 0)");
        bindOwner(insert, entry.owner);
        insert.bind("LOCAL", entry.localPath);
        insert.bind("SIZE", std::to_string(entry.size));
        insert.bind("SHA", entry.sha256);
        insert.bind("AT", entry.publishedAt);
        insert.run();
        // last_insert_rowid() belongs to the connection, so inserts made by other runs cannot
        // change the answer.
        Statement id(db, "SELECT last_insert_rowid() AS id");
        id.step();
        return std::stoll(id.text("id"));
    });
}

// "<base>" or "<base>-<k>"
static bool derivedFrom(const std::string& name, const std::string& base) {
    // For base "db", "db" and "db-2" match, while "db-x" and "db2" do not.
    if (name == base)
        return true;
    // The shortest suffix is a dash and one digit, hence the + 2: "db-" has 3 characters, fewer
    // than 4, and is refused. The length test also has to come first, because name[base.size()] is
    // read after it.
    if (name.size() < base.size() + 2 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '-')
        return false;
    return std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Returns the base the owner already holds for this destination, or claims the first free one.
// Asking again gives the same answer, so a series keeps its name from run to run.
std::string ArchiveCatalogTable::seriesBase(const model::ArchiveOwner& owner,
                                            const std::string& destination,
                                            const std::string& base) {
    Database db(file_);
    return inTransaction(db, [&] {
        // Ordering by length before text puts "db-2" ahead of "db-10", which plain text order
        // would reverse.
        Statement mine(db, "SELECT base FROM remote_series WHERE destination = :DEST AND "
                           "job_id = :JOB AND target = :TARGET ORDER BY length(base), base");
        mine.bind("DEST", destination);
        bindOwner(mine, owner);
        while (mine.step())
            if (const std::string held = mine.text("base"); derivedFrom(held, base))
                return held;
        // The first try is the plain base and the next one ends in -2, so -1 is never made. If
        // others hold "db" and "db-2", the owner gets "db-3".
        for (int k = 1;; ++k) {
            const std::string candidate = k == 1 ? base : base + "-" + std::to_string(k);
            Statement held(db, "SELECT 1 FROM remote_series WHERE destination = :DEST AND base "
                               "= :BASE");
            held.bind("DEST", destination);
            held.bind("BASE", candidate);
            if (held.step())
                continue;
            Statement claim(db, "INSERT INTO remote_series (destination, base, job_id, target) "
                                "VALUES (:DEST, :BASE, :JOB, :TARGET)");
            claim.bind("DEST", destination);
            claim.bind("BASE", candidate);
            bindOwner(claim, owner);
            claim.run();
            return candidate;
        }
    });
}

// Counts reservations as well as sent copies. The highest id wins when a name has several rows, so
// the latest entry decides.
std::optional<model::ArchiveOwner> ArchiveCatalogTable::holder(const std::string& destination,
                                                               const std::string& remoteName) {
    Database db(file_);
    Statement row(db, "SELECT job_id, target FROM archive_catalog WHERE destination = :DEST AND "
                      "remote_name = :NAME ORDER BY id DESC LIMIT 1");
    row.bind("DEST", destination);
    row.bind("NAME", remoteName);
    if (!row.step())
        return std::nullopt;
    return ownerOf(row);
}

// Takes a remote name before the upload starts and returns the id for confirm or release. Returns
// nothing when another owner has a row for that name at the destination, sent or only reserved.
std::optional<long long> ArchiveCatalogTable::reserve(const model::CatalogEntry& entry) {
    Database db(file_);
    return inTransaction(db, [&]() -> std::optional<long long> {
        // The owner's own rows do not block it, so it can send again under a name it already uses.
        Statement held(db, "SELECT 1 FROM archive_catalog WHERE destination = :DEST AND "
                           "remote_name = :NAME AND NOT (job_id = :JOB AND target = :TARGET)");
        held.bind("DEST", entry.destination);
        held.bind("NAME", entry.remoteName);
        bindOwner(held, entry.owner);
        if (held.step())
            return std::nullopt;
        Statement insert(db, "INSERT INTO archive_catalog (job_id, target, local_path, "
                             "destination, remote_name, encrypted, sent) VALUES (:JOB, :TARGET, "
                             ":LOCAL, :DEST, :NAME, :ENCRYPTED, 0)");
        bindOwner(insert, entry.owner);
        insert.bind("LOCAL", entry.localPath);
        insert.bind("DEST", entry.destination);
        insert.bind("NAME", entry.remoteName);
        insert.bind("ENCRYPTED", entry.encrypted ? 1 : 0);
        insert.run();
        Statement id(db, "SELECT last_insert_rowid() AS id");
        id.step();
        return std::stoll(id.text("id"));
    });
}

// Turns a reservation into a sent copy and drops the sent row it replaces, both or neither. If row
// 4 is sent and row 9 reserved under the same name, confirm(9) deletes row 4 and marks row 9.
void ArchiveCatalogTable::confirm(long long id, std::uint64_t size, const std::string& sha256,
                                  const std::string& sentAt) {
    Database db(file_);
    inTransaction(db, [&] {
        const std::string key = std::to_string(id);
        // Leaves out :ID itself and rows not yet sent. With an unknown id the subquery finds no
        // row, so nothing is deleted.
        Statement replaced(db, "DELETE FROM archive_catalog WHERE id <> :ID AND sent = 1 AND "
                               "(destination, remote_name) = (SELECT destination, remote_name "
                               "FROM archive_catalog WHERE id = :ID)");
        replaced.bind("ID", key);
        replaced.run();
        Statement update(db, "UPDATE archive_catalog SET size = :SIZE, sha256 = :SHA, sent_at = "
                             ":AT, sent = 1 WHERE id = :ID");
        update.bind("SIZE", std::to_string(size));
        update.bind("SHA", sha256);
        update.bind("AT", sentAt);
        update.bind("ID", key);
        update.run();
        // No updated row means the reservation is gone; the throw rolls the transaction back and
        // reports it.
        if (db.changes() != 1)
            throw StoreError("cópia " + key + " não está no catálogo");
    });
}

void ArchiveCatalogTable::release(long long id) {
    Database db(file_);
    // The conditions limit this to open reservations: a confirmed copy or a published archive's
    // row stays even if its id is passed. An unknown id does nothing.
    Statement remove(db, "DELETE FROM archive_catalog WHERE id = :ID AND sent = 0 AND "
                         "destination <> ''");
    remove.bind("ID", std::to_string(id));
    remove.run();
}

void ArchiveCatalogTable::forget(const model::ArchiveOwner& owner, const std::string& destination,
                                 const std::string& remoteName) {
    Database db(file_);
    // Removes just the owner's sent row, so a reservation for the same name survives.
    Statement remove(db, "DELETE FROM archive_catalog WHERE destination = :DEST AND remote_name = "
                         ":NAME AND job_id = :JOB AND target = :TARGET AND sent = 1");
    remove.bind("DEST", destination);
    remove.bind("NAME", remoteName);
    bindOwner(remove, owner);
    remove.run();
}

std::vector<std::string> ArchiveCatalogTable::namesOfOthers(const model::ArchiveOwner& owner,
                                                            const std::string& destination) {
    Database db(file_);
    // Another target of the same job counts as another owner. Reserved names are included, and
    // DISTINCT merges a name's sent and reserved rows.
    Statement rows(db, "SELECT DISTINCT remote_name FROM archive_catalog WHERE destination = "
                       ":DEST AND NOT (job_id = :JOB AND target = :TARGET)");
    rows.bind("DEST", destination);
    bindOwner(rows, owner);
    std::vector<std::string> names;
    while (rows.step())
        names.push_back(rows.text("remote_name"));
    return names;
}

// Lists the job's published archives and its copies for all targets, oldest id first.
std::vector<model::CatalogEntry> ArchiveCatalogTable::entries(int job) {
    Database db(file_);
    Statement rows(db, "SELECT * FROM archive_catalog WHERE job_id = :JOB ORDER BY id");
    rows.bind("JOB", job);
    std::vector<model::CatalogEntry> list;
    while (rows.step()) {
        model::CatalogEntry entry;
        entry.id = std::stoll(rows.text("id"));
        entry.owner = ownerOf(rows);
        entry.localPath = rows.text("local_path");
        entry.destination = rows.text("destination");
        entry.remoteName = rows.text("remote_name");
        const std::string size = rows.text("size");
        // An empty size, as in a reservation, becomes 0 because std::stoull throws on empty text.
        entry.size = size.empty() ? 0 : std::stoull(size);
        entry.sha256 = rows.text("sha256");
        entry.sentAt = rows.text("sent_at");
        entry.publishedAt = rows.text("published_at");
        entry.encrypted = rows.text("encrypted") == "1";
        entry.sent = rows.text("sent") == "1";
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace vardelo::store
