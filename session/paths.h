#pragma once
// Where the program finds its tables and keeps its own files.

#include <filesystem>
#include <string>
#include <string_view>

namespace veldor {

// The two places the program works in: the data folder, where head office's
// tables lie (the current directory), and the local drive "C:" of the work
// files and the run marker (the user's state folder).
//
// Head office's files come from DOS in upper case (CLIENT.DBF, CLIREF.NTX);
// lookups ignore case, and the files the program creates are named in upper
// case with their extension.
class Paths {
 public:
  Paths(std::filesystem::path data, std::filesystem::path local) : data_(std::move(data)), local_(std::move(local)) {}

  // data = the current directory; local = $XDG_STATE_HOME/veldor or
  // ~/.local/state/veldor, created 0700 when missing and closed to group
  // and others when found open: it holds the run marker's check value and
  // customer references, and every file created in it is the user's alone.
  static Paths FromEnvironment();

  const std::filesystem::path& data() const { return data_; }
  const std::filesystem::path& local() const { return local_; }

  // The file a name of the system stands for, with `ext` (".DBF", ".NTX",
  // ".MVF"...) added when the name has no extension. "C:TEMPCLIN" and
  // "C:\PWD.MVF" are in the local folder, other names in the data folder.
  // An existing file is found whatever the case of its name; otherwise the
  // upper-case name is returned (the name a new file gets).
  std::filesystem::path File(std::string_view name, std::string_view ext) const;

  // Writes `bytes` as the whole of the file at path, readable and writable
  // by the user alone from its creation on. False when it cannot be written.
  static bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes);
  // The same, whole or not at all and on disk when it returns true: the
  // bytes go to a file beside it, made durable, then put in its place, so a
  // kill leaves the earlier file (or none) or the new one.
  static bool ReplacePrivateFile(const std::filesystem::path& path, std::string_view bytes);

 private:
  std::filesystem::path data_;   // head office's tables
  std::filesystem::path local_;  // the local drive "C:"
};

}  // namespace veldor
