#pragma once
// Customer-data protection: the login, the key strings and pads, and the
// scrambling of customer records in place. The one header other folders
// include from protection/.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/value.h"
#include "protection/customer_scramble.h"
#include "protection/keys.h"
#include "session/session.h"

namespace veldor {

// Exit code of the program after three wrong passwords.
inline constexpr int kAccessDeniedExit = 1;
// Attempts the login gives before it ends the program.
inline constexpr int kLoginAttempts = 3;
// Length of the password check value (ATTACH->PCON).
inline constexpr int kCheckLength = 6;
// Character the progress mark is drawn with (a half block of code page 850).
inline constexpr char kSpeedoMark = '\xDD';

// True when `password` is the key whose check value is `check`: the key
// string of its numeric value, 6 characters of range 31, is exactly `check`
// (same length, same bytes). An empty password is never accepted.
bool PasswordMatches(std::string_view password, std::string_view check);

// The login screen: the framed title on rows 1-3, "NUMERO VRP   : " and the
// representative's number at (5, 5) when `number` is given, the version at
// (23, 75), and up to three password prompts at (row, col) that echo a star
// per character. Returns the accepted password as typed. After the third
// failure shows "ACCES INTERDIT", which waits for Esc, and throws
// ProgramEnd{kAccessDeniedExit}. Checks against s.pub.M_Control.
std::string READ_SEED(Session& s, int row, int col, std::string_view title, std::optional<Value> number = {});

// The seed of the current record of the current area under `key`
// (RecordSeed with its record number). Requires an open table.
double REC_SEED(Session& s, double key);

// Scrambles the current CLIENT record in place under `key` and sets
// CLISCRAMBL; does nothing when it is already set. Fields are found by name
// and processed over the widths of the open table: CLINOM and CLIVILLE get
// the fixed pad on bytes 1-5 and the per-record pad on bytes 6-35, the other
// scrambled fields the per-record pad on bytes 1-30; bytes beyond stay in
// clear, and a scrambled field missing from the table is skipped. A
// negative key changes only the flag. The caller holds the record lock (or
// the table exclusively). Throws StoreError when CLIENT is not open or has
// no CLISCRAMBL field. Returns true.
bool SCRAM_CLI(Session& s, double key);
// The mirror of SCRAM_CLI: unscrambles and clears CLISCRAMBL; does nothing
// when it is already clear. Returns true.
bool UNSCRAM_CLI(Session& s, double key);

// Makes SCRAMBLE(text, pad), RANDOM(seed, length, range) and
// REC_SEED(key) callable from expressions, unless the program registered
// them already. REC_SEED gives the seed of the record under test of the
// expression's own area, which a scan on several threads does not make
// current. A comparison with SCRAMBLE(text, RANDOM(...)) works the pad out
// only up to the first character that decides it. A missing or mistyped
// argument counts as empty, as the functions' own callers never pass one.
void RegisterScrambleFunctions(store::Workspace& ws);

// Draws the progress mark of the current record of the current area at
// (row, 79 * record number / total), whole part; a total of 0 draws at
// column 0. Returns true.
bool SPEEDO(Session& s, int row, int64_t total);

}  // namespace veldor
