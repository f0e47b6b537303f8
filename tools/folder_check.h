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

#include "platform/store/file.h"

namespace veldor::tools {

// Checks the data folder `dir`: every table of the catalogue read once in
// large blocks (its version byte against its memo fields, its fields'
// types against the catalogue's, each deletion flag blank or '*', each
// memo readable), every index file's header against the catalogue (key,
// no unique flag, no condition; a supplied one keeps head office's key)
// and its entries exactly the keys of its table, each customer's balance
// equal to the amounts to invoice of its live orders, each live contact or
// dispute mirrored by its event and each live event of one by its record,
// every customer (live or deleted) scrambled. A record a station holds
// under its lock is in progress: one line says so, and no fault is counted
// against it. Writes one line per check and per fault to `out` and
// progress to `progress` when it is a terminal. Opens every file read-only
// and takes no lock but each index's shared lock while it is walked, so a
// read-only folder will do and no station waits for more than that walk.
// True when no fault was found.
bool VerifyFolder(const std::string& dir, std::ostream& out, bool progress);

// Checks the index file `index` against the table `table`, both opened
// read-only, the table read once: every page of the index sound, and its
// entries exactly the keys of the records its condition (a logical
// expression) admits: each such record once under its key, or for a unique
// index each distinct key once under a record that has it. Records a
// station holds under its lock are not held against the index. Returns the
// first fault ("" when sound) and the index's entry count in `keys`.
// Throws StoreError when the table cannot be read.
std::string CheckIndex(const std::string& table, const std::string& index, uint64_t& keys);

// Copies the catalogue's tables of `dir`, with their memo and index files,
// into a new folder beside `dest` (DEST.new), verifies the copy there and
// only then puts it in place by renames: the previous copy is renamed
// DEST.previous, the new one DEST, and the previous one is removed. A
// backup killed at any point leaves DEST holding the previous copy or the
// new verified one, or (killed between the two renames) DEST.previous,
// which the next backup puts back before it starts. DEST must hold nothing
// but a backup. Each table is copied under that table's file lock, so that
// no station's write to it is half copied and none waits longer than one
// table's copy. A save spanning several tables may fall between two
// tables' copies, so a copy that does not verify is taken again, a few
// times. True when the copy verified and stands in place. `files` reaches
// every file written (tests stop the backup at a chosen write through
// it), and its hook is called before each rename and removal too. Throws
// StoreError naming the folder when DEST cannot be made.
bool BackupFolder(const std::string& dir, const std::string& dest, std::ostream& out, bool progress,
                  const store::FileOptions& files = {});

}  // namespace veldor::tools
