#pragma once
// The head office's checks of a whole data folder, and its consistent
// copy: what `veldor-db verify` and `veldor-db backup` run.
//
// They live in tools/, above every floor of the application, because they
// apply its rules: the catalogue's tables and index keys (toolkit/), the
// amount an order adds to its customer's balance (records/), and
// CLISCRAMBL, the flag the start-up repair reads to find a customer left in
// clear. Nothing below tools/ knows of them.

#include <ostream>
#include <string>

namespace veldor::tools {

// Checks the data folder `dir`: every table of the catalogue read whole
// (memos included), every index file exact on its catalogue key (a
// supplied one on the key its file carries), each
// customer's balance equal to the amounts to invoice of its live orders,
// each live contact or dispute mirrored by its event, every customer (live
// or deleted) scrambled. Writes one line per check and per fault to `out`
// and progress to `progress` when it is a terminal. Opens every table
// shared and takes no lock, so no station waits for it. True when no fault
// was found.
bool VerifyFolder(const std::string& dir, std::ostream& out, bool progress);

// Copies the catalogue's tables of `dir`, with their memo and index files,
// into the folder `dest` (created; its files of those names replaced), one
// table at a time under that table's file lock, so that no station's
// write to it is half copied and none waits longer than one table's copy.
// Then verifies the copy. A save spanning several tables may fall between
// two tables' copies, so a copy that does not verify is taken again, a few
// times. True when the copy verified.
bool BackupFolder(const std::string& dir, const std::string& dest, std::ostream& out, bool progress);

}  // namespace veldor::tools
