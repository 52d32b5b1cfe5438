#pragma once

#include "model/archive_catalog.h"

#include <filesystem>

namespace vardelo::store {

class Database;

// The archive catalog in the job store: the table archive_catalog, one row per archive a run
// published (no destination) and one per copy sent (or reserved for an upload under way), and
// remote_series, which owner holds which base at which
// destination. Each call opens a connection of its own, so runs on their threads (and other
// processes on the same file) never share one; every change is one IMMEDIATE transaction and
// every value a bound parameter.
class ArchiveCatalogTable final : public model::ArchiveCatalog {
public:
    explicit ArchiveCatalogTable(std::filesystem::path databaseFile);

    // Creates both tables and their indexes when missing (one transaction).
    void cria();

    long long published(const model::CatalogEntry& entry) override;
    std::string seriesBase(const model::ArchiveOwner& owner, const std::string& destination,
                           const std::string& base) override;
    std::optional<model::ArchiveOwner> holder(const std::string& destination,
                                              const std::string& remoteName) override;
    std::optional<long long> reserve(const model::CatalogEntry& entry) override;
    void confirm(long long id, std::uint64_t size, const std::string& sha256,
                 const std::string& sentAt) override;
    void release(long long id) override;
    void forget(const model::ArchiveOwner& owner, const std::string& destination,
                const std::string& remoteName) override;
    std::vector<std::string> namesOfOthers(const model::ArchiveOwner& owner,
                                           const std::string& destination) override;
    std::vector<model::CatalogEntry> entries(int job) override;

private:
    std::filesystem::path file_;
};

} // namespace vardelo::store
