#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::model {

// Whose archives these are: the job's number (as the run knows it) and its target (the local
// path the archives are named after). Two runs of one number with different targets, as the
// command line's runs are, keep apart.
struct ArchiveOwner {
    int job = 0;
    std::string target;

    bool operator==(const ArchiveOwner&) const = default;
};

// One archive the catalog knows: as the run published it (no destination), or one copy of it:
// where it went and what it held.
struct CatalogEntry {
    long long id = 0;
    ArchiveOwner owner;
    std::string localPath;   // the published archive the copy is of
    std::string destination; // the server and folder (destinationKey); empty: the local archive
    std::string remoteName;  // its name there, no folder part; empty: the local archive
    std::uint64_t size = 0;  // of the file sent (the encrypted one when encrypted), or published
    std::string sha256;      // of that file, lower-case hex
    std::string sentAt;      // "yyyy-mm-dd hh:mm:ss", local time; empty while not sent
    std::string publishedAt; // the same form: when the local archive was published
    bool encrypted = false;
    bool sent = false; // false: the name is reserved for an upload under way
};

// The catalog of every archive copy each job sent: which job each name at each destination
// belongs to, so no upload takes another job's name and no retention deletes another job's copy.
// Every change is one transaction, so runs of other threads or processes never see half of one.
// Failures throw (the store's StoreError).
class ArchiveCatalog {
public:
    virtual ~ArchiveCatalog() = default;

    // The archive a run published (localPath, size, sha256, publishedAt of the entry): what the
    // restore and the local retention list. Its id.
    virtual long long published(const CatalogEntry& entry) = 0;

    // The base the owner's copies take at the destination: `base` itself unless another owner
    // already has that base there, else the first of "<base>-2", "<base>-3", … nobody has.
    // The first call claims it, so the owner keeps it in later runs.
    virtual std::string seriesBase(const ArchiveOwner& owner, const std::string& destination,
                                   const std::string& base) = 0;
    // The owner the catalog gives a name at the destination (sent or reserved), if any.
    virtual std::optional<ArchiveOwner> holder(const std::string& destination,
                                               const std::string& remoteName) = 0;
    // Reserves entry.remoteName at entry.destination for entry.owner before its upload; its id,
    // or nothing when another owner holds the name.
    virtual std::optional<long long> reserve(const CatalogEntry& entry) = 0;
    // The reserved copy is whole on the server: its size, hash and time. Any older copy of the
    // same name and destination (which this one replaced) leaves the catalog.
    virtual void confirm(long long id, std::uint64_t size, const std::string& sha256,
                         const std::string& sentAt) = 0;
    // The reserved upload failed: the reservation goes.
    virtual void release(long long id) = 0;
    // A copy the owner's retention deleted from the destination.
    virtual void forget(const ArchiveOwner& owner, const std::string& destination,
                        const std::string& remoteName) = 0;
    // The names the catalog gives other owners at the destination.
    virtual std::vector<std::string> namesOfOthers(const ArchiveOwner& owner,
                                                   const std::string& destination) = 0;
    // Every archive of the job's and every copy of them, sent or reserved, oldest first.
    virtual std::vector<CatalogEntry> entries(int job) = 0;
};

} // namespace vardelo::model
