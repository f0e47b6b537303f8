#pragma once
// The application shell: start-up up to the main customer loop, the
// recovery after an interrupted run, and the rebuilding of the indexes.

#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "session/session.h"

namespace veldor {

// Title of the application, framed on the login screen.
inline constexpr std::string_view kApplicationTitle = "VELDOR EQUIPEMENT - SYSTEM COMMERCIAL";
// Title of the index rebuilding screen.
inline constexpr std::string_view kReindexTitle = "VELDOR EQUIPEMENT - INDEX FICHIERS";
// The run marker: present from start-up until the user quits normally.
inline constexpr std::string_view kRunMarker = "C:\\PWD.MVF";

// The console and table-store settings the whole program runs under: cursor
// shown, fields left only by Enter or a cursor key, deleted records hidden,
// exact string equality, no scoreboard, menus wrapping; F1 reaches the
// help screens (Session::help) from every screen. (Dates are always day
// first with the 1980 epoch; tables open shared unless told.)
void SetEnvironment(Session& s);

// The program: with any argument the analyses mode, otherwise the start-up
// of the customer application (StartCustomerApplication) and the main loop,
// whose "QUITTER" is the normal end. Returns the exit code. The program
// holds its station's state folder for its whole run (C:\POSTE.LCK open
// exclusively), before the journal is read: a second customer application
// on the station says so and ends (ProgramEnd, code 3) having touched
// nothing; a second analyses mode runs beside it with a state folder of its
// own ("ANALYSES" inside the station's) for its work files, and no journal
// undo, repair or run marker of the station's. Throws ProgramEnd when the
// login refuses the user, StoreError for a missing or damaged table.
int MAIN(Session& s, std::span<const std::string> args);

// Everything before the main loop: settings, public state, ATTACH read in
// area 6, colour sets, login, fixed pad, recovery of an interrupted run,
// run marker written, CLIENT open shared in area 1 with the orders CLIREF,
// CLINOM, CLICP and STOCK in area 2 with STCREF, STRLIB.
void StartCustomerApplication(Session& s);

// The recovery after an interrupted run: when the run marker exists and
// SEED is not -1, shows the repair message, abandons memo blocks a killed
// save left past CLIENT's memo file's next-free block, scrambles every
// CLIENT record left in clear (deleted ones too) and marks deleted the
// records a killed creation left half-made (live, without reference and
// status). With a record in clear it rebuilds every index (REINDEX("*"));
// otherwise it checks CLIENT's three indexes against the table and
// rebuilds them when one is missing, damaged, of another key or not exact.
// Then the message stays until a key (or ten seconds), with a line naming
// the save the start undid from the journal, if any
// (records::RecoveryVars). Returns true when it rebuilt indexes.
bool RecoverInterruptedRun(Session& s);

// Before the login, in either mode: on a data folder of a network or
// user-space file system without head office's verdict that the share
// keeps stations in step (veldor-db share-check), says so and goes on only
// once the user confirms; ends the program (ProgramEnd, status 3)
// otherwise. Nothing is shown on a local disk or a share found fit.
void ConfirmShare(Session& s);

// The one line (UTF-8, French) the program leaves on standard error when
// `failure` ends it: a table's failure names the file and says, in the
// representative's words, what is wrong with it; a wait given up names the
// file waited for.
std::string FailureLine(const std::exception& failure);

// Where the run marker lies: the local drive of the session's paths.
std::filesystem::path RunMarkerPath(const Session& s);

// The main customer loop: selection, result list, card with its key bar,
// until the user confirms "QUITTER"; then clears the screen and deletes the
// run marker. Requires CLIENT open in area 1 with its three orders.
void MAIN_LOOP(Session& s);

// With "*": rebuilds the indexes of every group, after the program's
// settings are made, and leaves EVENT open exclusively in area 1. Any other
// argument does nothing.
void REINDEX(Session& s, std::string_view which = "*");

// Rebuilds group 1 (STOCK), 2 (CLIENT), 3 (COM), 4 (FACTA) or 5 (LITIGE,
// then EVENT): each table opened exclusively in area 1 without indexes and
// announced, then its index files created from the catalogue's keys.
// Another number does nothing. Returns true.
bool R_IND(Session& s, int group);

// Shows "INDEX FICHIER : " and the alias of area 1 at (5, 5) on a clear
// screen. Returns true.
bool ANNOUNCE_IT(Session& s);

}  // namespace veldor
