#include "platform/store/share_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/store/error.h"
#include "platform/store/file.h"
#include "platform/store/workspace.h"

namespace veldor::store {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kProbeTable = "SHARECHK.DBF";
constexpr const char* kProbeIndex = "SHARECHK.NTX";
constexpr const char* kProbeLock = "SHARECHK.LCK";
constexpr double kCounterMark = 9;  // STATION of the counter record

// The lock file's content: how many stations came and left in this run,
// and the faults those who left saw.
struct Roll {
  int arrivals = 0;
  int departures = 0;
  std::vector<std::string> faults;
};

Roll ReadRoll(const File& f) {
  std::string text(size_t(f.Size()), '\0');
  text.resize(f.ReadAt(0, text.data(), text.size()));
  Roll roll;
  std::istringstream in(text);
  in >> roll.arrivals >> roll.departures;
  if (!in) return {};
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line))
    if (!line.empty()) roll.faults.push_back(line);
  return roll;
}

void WriteRoll(File& f, const Roll& roll) {
  std::string text = std::to_string(roll.arrivals) + " " + std::to_string(roll.departures) + "\n";
  for (const std::string& fault : roll.faults) text += fault + "\n";
  f.Truncate(0);
  f.WriteAt(0, text.data(), text.size());
}

// The lock file's byte 0, held for the short sections of coming and leaving.
class RollLock {
 public:
  explicit RollLock(File& f) : f_(f) { f_.Lock(0, 1); }
  ~RollLock() { f_.Unlock(0, 1); }
  RollLock(const RollLock&) = delete;
  RollLock& operator=(const RollLock&) = delete;

 private:
  File& f_;
};

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void MakeProbeTable(const std::string& folder) {
  Workspace ws;
  const std::string table = folder + "/" + kProbeTable;
  ws.CreateTable(table, {{"STATION", 'N', 1, 0}, {"TURN", 'N', 8, 0}});
  ws.Use(table, "", true);
  WorkArea& a = ws.Current();
  a.AppendBlank();
  a.FieldPut("STATION", Value::Num(kCounterMark));
  a.FieldPut("TURN", Value::Num(0));
  a.CreateIndex(folder + "/" + kProbeIndex, "STR(TURN,8)");
}

// Checks the probe table as the last station leaves it: the counter says
// how many turns were taken, and each turn appended one record, found by
// its key.
void CheckProbeTable(const std::string& folder, int expected_turns, std::vector<std::string>& faults) {
  Workspace ws;
  if (!ws.Use(folder + "/" + kProbeTable)) {
    faults.push_back("the probe table is still held by another station");
    return;
  }
  WorkArea& a = ws.Current();
  a.SetIndex(folder + "/" + kProbeIndex);
  a.SetOrder(0);
  a.Goto(1);
  const int counted = int(a.FieldGet("TURN").num());
  std::set<int> turns;
  int records = 0, twice = 0;
  for (int64_t r = 2; r <= a.LastRec(); ++r) {
    a.Goto(r);
    ++records;
    if (!turns.insert(int(a.FieldGet("TURN").num())).second) ++twice;
  }
  if (counted != expected_turns)
    faults.push_back("the counter ends at " + std::to_string(counted) + " after " + std::to_string(expected_turns) +
                     " turns: counts were lost");
  if (records != counted || twice != 0 || (counted > 0 && (*turns.begin() != 1 || *turns.rbegin() != counted)))
    faults.push_back(std::to_string(records) + " records appended for " + std::to_string(counted) + " turns (" +
                     std::to_string(twice) + " turns twice): appends were lost or written over");
  const std::string index = a.VerifyOrder(1);
  if (!index.empty()) faults.push_back("the probe index is not exact: " + index);
}

void WriteVerdict(const std::string& folder, const ShareVerdict& v, int turns, const std::vector<std::string>& faults) {
  std::ostringstream out;
  out << "date: " << v.date << "\nfile system: " << v.file_system << "\nresult: " << (v.fit ? "fit" : "unfit")
      << "\nturns: " << turns << "\n";
  for (const std::string& f : faults) out << "fault: " << f << "\n";
  const std::string path = folder + "/" + kShareVerdictFile, temp = path + ".new";
  {
    std::ofstream file(temp, std::ios::trunc);
    file << out.str();
    file.flush();
    if (!file) throw StoreError(temp, "cannot write");
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) throw StoreError(path, "cannot write: " + ec.message());
}

}  // namespace

std::optional<ShareVerdict> ReadShareVerdict(const std::string& folder) {
  std::ifstream in(folder + "/" + kShareVerdictFile);
  if (!in) return std::nullopt;
  ShareVerdict v;
  bool result = false;
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "date") v.date = value;
    if (name == "file system") v.file_system = value;
    if (name == "result") {
      result = value == "fit" || value == "unfit";
      v.fit = value == "fit";
    }
  }
  if (!result) return std::nullopt;
  return v;
}

ShareProbeResult ProbeShare(const std::string& folder, const ShareProbeOptions& options) {
  ShareProbeResult result;
  result.verdict.file_system = FileSystemKind(folder);
  const std::string lock_path = folder + "/" + kProbeLock;
  {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) throw StoreError(lock_path, "cannot create: " + std::string(std::strerror(errno)));
    ::close(fd);
  }
  File roll_file;
  if (!roll_file.Open(lock_path, OpenMode::kShared)) throw StoreError(lock_path, "in use by another station");

  // Coming. Each station holds the byte of its role (1 or 2) of the lock
  // file for its whole run, so that a station killed in a run lets go of
  // it: both bytes free means nobody is running, whatever the roll says,
  // and the run starts afresh; the first of a run makes the probe table.
  int role = -1;
  std::vector<std::string> faults;
  {
    const RollLock held(roll_file);
    bool free[2];
    for (int r = 0; r < 2; ++r) free[r] = roll_file.TryLock(1 + r, 1);
    for (int r = 0; r < 2 && role < 0; ++r)
      if (free[r]) role = r;
    for (int r = 0; r < 2; ++r)
      if (free[r] && r != role) roll_file.Unlock(1 + r, 1);
    if (role < 0) {
      result.faults.push_back("two stations are already running the check on this folder");
      return result;
    }
    Roll roll = ReadRoll(roll_file);
    if (free[0] && free[1]) {
      roll = {};
      // A share that closes files behind the program's back may refuse the
      // new table's exclusive open for a moment.
      for (const auto until = Clock::now() + std::chrono::seconds(2);;) {
        try {
          MakeProbeTable(folder);
          break;
        } catch (const StoreError& e) {
          if (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
          }
          faults.push_back(std::string("the probe table could not be made: ") + e.what());
          break;
        }
      }
    }
    ++roll.arrivals;
    WriteRoll(roll_file, roll);
  }
  const int other_role = 1 - role;
  // A station that gives up leaves as a station that ends, so that the other
  // is not kept waiting; the last to leave (the other's byte free) writes
  // the verdict and removes the probe.
  const auto leave = [&](std::vector<std::string> faults, int expected_turns) {
    bool last = false;
    {
      const RollLock held(roll_file);
      Roll roll = ReadRoll(roll_file);
      ++roll.departures;
      for (std::string& f : faults) roll.faults.push_back("station " + std::to_string(role + 1) + ": " + f);
      last = roll_file.TryLock(1 + other_role, 1);
      if (last) {
        roll_file.Unlock(1 + other_role, 1);
        if (roll.arrivals < 2) roll.faults.push_back("no second station came");
        if (roll.arrivals >= 2 && roll.departures < roll.arrivals && roll.faults.empty())
          roll.faults.push_back("the other station ended without leaving (killed?)");
        if (roll.arrivals >= 2 && roll.faults.empty()) CheckProbeTable(folder, expected_turns, roll.faults);
        result.verdict.date = Now();
        result.verdict.fit = roll.faults.empty();
        WriteVerdict(folder, result.verdict, expected_turns, roll.faults);
        result.verdict_written = true;
        result.faults = roll.faults;
        std::error_code ec;
        fs::remove(folder + "/" + kProbeTable, ec);
        fs::remove(folder + "/" + kProbeIndex, ec);
        roll = {};
      }
      WriteRoll(roll_file, roll);
      roll_file.Unlock(1 + role, 1);
    }
    if (last) {
      roll_file.Close();
      std::error_code ec;
      fs::remove(lock_path, ec);
    }
  };

  // The second station: its role's byte held. Its arrival was written in
  // the roll under the lock before it took the byte; a roll that does not
  // show it was read from a cache.
  for (const auto until = Clock::now() + options.partner_wait; faults.empty();) {
    {
      const RollLock held(roll_file);
      if (!roll_file.TryLock(1 + other_role, 1)) {
        if (ReadRoll(roll_file).arrivals < 2)
          faults.push_back(
              "read the list of stations under its lock without the other's arrival written there: "
              "a client's cache outlived the lock");
        break;
      }
      roll_file.Unlock(1 + other_role, 1);
    }
    if (Clock::now() >= until) {
      leave({"no second station came within " + std::to_string(options.partner_wait.count() / 1000) + " s"}, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  if (faults.empty()) {
    try {
      Workspace ws;
      const std::string table = folder + "/" + kProbeTable;
      ws.Select(1);
      if (!ws.Use(table, "COUNTER")) throw StoreError(table, "held exclusively by another station");
      WorkArea& counter = ws.Current();
      // The counter's key changes with every turn: an index change at each
      // turn, as a save changes a key.
      counter.SetIndex(folder + "/" + kProbeIndex);
      counter.SetOrder(0);
      ws.Select(2);
      if (!ws.Use(table, "TURNS")) throw StoreError(table, "held exclusively by another station");
      WorkArea& turns = ws.Current();
      turns.SetIndex(folder + "/" + kProbeIndex);
      int seen = 0;  // the highest count read or written
      auto progress = Clock::now();
      while (result.turns < options.rounds) {
        counter.Goto(1);
        if (!counter.RLock()) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        const int count = int(counter.FieldGet("TURN").num());
        if (count < seen) {
          ++result.stale_reads;
          if (result.stale_reads == 1)
            faults.push_back("read the count " + std::to_string(count) + " under its lock after " +
                             std::to_string(seen) + " had been written: a client's cache outlived the lock");
        }
        seen = std::max(seen, count);
        if (count % 2 == role) {
          // Our turn: the turn's record with its key, then the count.
          if (!turns.AppendBlank()) throw StoreError(table, "append refused");
          turns.FieldPut("STATION", Value::Num(role));
          turns.FieldPut("TURN", Value::Num(count + 1));
          turns.Unlock();
          counter.FieldPut("TURN", Value::Num(count + 1));
          counter.Unlock();
          seen = count + 1;
          ++result.turns;
          progress = Clock::now();
          continue;
        }
        counter.Unlock();
        // The turns alternate and each station takes as many, so the other
        // is still to come here: a count that stays where we left it says
        // that its writes do not reach us.
        if (Clock::now() - progress > options.turn_patience) {
          faults.push_back("saw no turn of the other station for " +
                           std::to_string(options.turn_patience.count() / 1000) + " s (the count stayed at " +
                           std::to_string(count) + "): its writes do not reach this station");
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } catch (const StoreError& e) {
      faults.push_back(e.what());
    }
  }
  result.completed = faults.empty();
  leave(faults, 2 * options.rounds);

  if (!result.verdict_written) {
    // The other station writes the verdict as it leaves.
    for (const auto until = Clock::now() + options.turn_patience + std::chrono::seconds(30); Clock::now() < until;) {
      if (!fs::exists(lock_path)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (const auto v = ReadShareVerdict(folder)) result.verdict = *v;
    if (!result.verdict.fit) {
      std::ifstream in(folder + "/" + kShareVerdictFile);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("fault: ", 0) == 0) result.faults.push_back(line.substr(7));
    }
  }
  return result;
}

}  // namespace veldor::store
