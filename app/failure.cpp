// The one line a failure that ends the program leaves for the
// representative: French, naming the file at fault and what to do.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/console/key_reader.h"
#include "platform/console/terminal.h"
#include "platform/store/error.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

// What the store's account of a file says, in the representative's words.
// The store describes its files in the administrator's terms; only the kind
// of trouble matters here, so the account is read for a few telling words,
// the first that matches winning (a damaged memo's "block" is no lock).
struct Kind {
  std::string_view words;   // found in the store's account
  std::string_view french;  // what follows "le fichier NAME"
};
constexpr Kind kKinds[] = {
    {"in use by another station", "est utilisé par un autre poste"},
    {"exclusively elsewhere", "est utilisé par un autre poste"},
    {"damaged", "est endommagé"},
    {"not a dBASE", "est endommagé"},
    {"encrypted", "est endommagé"},
    {"lock", "reste verrouillé par un autre poste"},
    {"refused", "reste verrouillé par un autre poste"},
    {"cannot open", "est introuvable ou illisible"},
    {"not open", "n'est pas ouvert"},
    {"missing", "est introuvable"},
    {"read error", "est illisible"},
    {"full", "ne peut plus grandir (disque ou fichier plein)"},
    {"write error", "ne peut pas être écrit (disque plein ou protégé)"},
    {"cannot create", "ne peut pas être écrit (disque plein ou protégé)"},
    {"cannot write", "ne peut pas être écrit (disque plein ou protégé)"},
    {"cannot truncate", "ne peut pas être écrit (disque plein ou protégé)"},
};
constexpr std::string_view kUnusable = "est inutilisable";
constexpr std::string_view kAdvice = " : le programme s'arrête, prévenez le siège.";

}  // namespace

std::string FailureLine(const std::exception& failure) {
  if (const auto* store_error = dynamic_cast<const store::StoreError*>(&failure)) {
    const std::string_view account(store_error->what());
    // Not the file's fault but the share's: its settings let this station
    // read another state of the file than the others wrote.
    if (account.find(store::kShareOutOfStep) != std::string_view::npos)
      return "veldor : le dossier partagé " + std::filesystem::path(store_error->file()).parent_path().string() +
             " ne tient pas les postes à jour (" + std::filesystem::path(store_error->file()).filename().string() +
             ") : le programme s'arrête, prévenez le siège (réglages du partage).";
    std::string_view said = kUnusable;
    for (const Kind& kind : kKinds) {
      if (account.find(kind.words) != std::string_view::npos) {
        said = kind.french;
        break;
      }
    }
    return "veldor : le fichier " + store_error->file() + " " + std::string(said) + std::string(kAdvice);
  }
  if (const auto* abandoned = dynamic_cast<const toolkit::WaitAbandoned*>(&failure))
    return "veldor : attente abandonnée, le fichier " + abandoned->file() +
           " reste pris par un autre poste : le programme s'arrête.";
  if (const auto* terminal = dynamic_cast<const console::TerminalUnusable*>(&failure)) {
    const std::string what =
        terminal->reason() == console::TerminalUnusable::Reason::kNoType
            ? "le type du terminal n'est pas indiqué (la variable TERM est vide)"
            : "le type de terminal \"" + terminal->type() + "\" (variable TERM) est inconnu sur ce poste";
    return "veldor : " + what +
           " : le programme ne peut pas afficher ses écrans. Indiquez le type du terminal, par exemple "
           "TERM=xterm-256color (export TERM=xterm-256color), puis relancez veldor.";
  }
  if (dynamic_cast<const console::InputClosed*>(&failure))
    return "veldor : le clavier ne répond plus (l'entrée du programme est fermée) : le programme s'arrête.";
  return "veldor : erreur inattendue" + std::string(kAdvice);
}

}  // namespace veldor
