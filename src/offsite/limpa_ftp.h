#pragma once

#include "offsite/calendar.h"
#include "offsite/ftp_log.h"
#include "offsite/remote_session.h"
#include "offsite/retention_plan.h"
#include "platform/clock.h"

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::offsite {

// What the upload hands to the retention that follows it.
struct RetentionRequest {
    RemoteEndpoint endpoint;
    std::string workingFolder; // normalised, ending in "/"
    std::string archiveName;   // the file just stored, without folder
    CalendarDate today;        // the day the upload started
    int days = 7;              // at least 1
    Generations generations{}; // kept beyond the daily window ([RETENCAO])
    SessionBounds bounds{std::chrono::seconds(60)};
    // Names the catalog gives other jobs here: never deleted.
    std::vector<std::string> othersNames{};
    // Told each name deleted.
    std::function<void(const std::string&)> onDeleted{};
};

// Removes the job's old archives from the upload's folder (see planRetention) on a session of its
// own (so retentions of overlapping runs never share one), writing every decision into the
// upload's FTP log. The listing is asked for in active mode and, when the server or a firewall
// refuses that or leaves it unanswered, once more in passive mode. A file the server will not
// delete is logged with its answer and the next one is tried.
//
// Returns one line per problem (each file not deleted, or why the retention could not go on);
// empty when it ran clean. A stop request ends it early with a log line and no problem.
std::vector<std::string> LimpaFtp(const RetentionRequest& request, FtpLog& log,
                                  const platform::Clock& clock, std::stop_token stop);

} // namespace vardelo::offsite
