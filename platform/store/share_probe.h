#pragma once
// Whether a shared folder keeps its stations in step: the probe two stations
// run at once on it, and the verdict it leaves there.
//
// Stations share the tables through a file server; each is a client with
// caches of its own, and a lock is a message to the server. The locking
// scheme is sound only where what a station reads under a lock is what the
// server holds, and what it wrote reached the server before the lock was
// given back. Whether a share does so depends on its settings, which no
// station can read; so two stations try it. Under the lock of a counter
// record they take turns counting up, each appending a record with its
// index key at every turn, as a save does. A station that reads a count
// older than one it has seen, that never sees the other's turn, or a count
// of turns that does not match the records appended, shows that the share
// loses changes.
//
// Files, all in the shared folder: the probe table and its index (made by
// the first station to come, removed by the last to leave) with a small
// lock file for coming and leaving, and the verdict, which stays.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace veldor::store {

// The verdict file: a few "name: value" lines (date, file system, result).
inline constexpr const char* kShareVerdictFile = "SHARECHK.TXT";

struct ShareVerdict {
  std::string date;         // when it was found, "YYYY-MM-DD HH:MM:SS" local time
  std::string file_system;  // "fuse", "nfs", "smb", "local"...
  bool fit = false;         // the share kept the two stations in step
};

// The verdict left in `folder`, when there is one that can be read.
std::optional<ShareVerdict> ReadShareVerdict(const std::string& folder);

struct ShareProbeOptions {
  int rounds = 200;                                 // turns each station takes
  std::chrono::milliseconds partner_wait{60'000};   // for the second station to come
  std::chrono::milliseconds turn_patience{10'000};  // for the other's turn to be seen
};

struct ShareProbeResult {
  bool completed = false;           // both stations took every turn
  bool verdict_written = false;     // this station left last and wrote the verdict
  ShareVerdict verdict;             // this station's finding, or the one it read
  int turns = 0;                    // turns this station took
  int stale_reads = 0;              // counts older than one already seen
  std::vector<std::string> faults;  // what was seen, in plain words (English)
};

// Runs this station's part of the probe on `folder`; the other station runs
// it at the same time. Returns once both have left, or once this one gave up
// (no second station, a third one, no turn seen): then `faults` says why.
// Throws StoreError when the folder cannot be written.
ShareProbeResult ProbeShare(const std::string& folder, const ShareProbeOptions& options = {});

}  // namespace veldor::store
