#pragma once
// The French vocabulary of the demo data: people, trades, towns with their
// postal codes, streets, banks, articles and the phrases of comments. All
// texts are code page 850 bytes; names and addresses are upper case without
// accents, as head office's files hold them.

#include <span>
#include <string_view>

namespace veldor::dataset {

// A town of the representative's sector.
struct Town {
  std::string_view name;   // upper case, as on an envelope
  std::string_view cp;     // its postal code, five digits
  std::string_view phone;  // the two-digit area prefix of its telephone numbers
};

// A trade of the customers, tied to one activity code.
struct Trade {
  std::string_view code;   // activity code, four characters
  std::string_view words;  // what goes after a surname in a company name
};

// A family of articles and the articles made in it.
struct ArticleFamily {
  std::string_view code;                     // STFAM_PROD, four characters
  std::span<const std::string_view> labels;  // base labels, upper case
  std::span<const std::string_view> sizes;   // variants appended to a label
  double base_price;                         // price of the smallest variant, euros HT
  double base_weight;                        // kilograms
};

std::span<const std::string_view> Surnames();
std::span<const std::string_view> MaleFirstNames();
std::span<const std::string_view> FemaleFirstNames();
std::span<const Town> Towns();
std::span<const Trade> Trades();
std::span<const std::string_view> LegalForms();   // "SARL", "SA", "EURL"...
std::span<const std::string_view> StreetKinds();  // "RUE", "AVENUE"...
std::span<const std::string_view> StreetNames();  // "DE LA REPUBLIQUE"...
std::span<const std::string_view> SecondLines();  // "ZI DES PLATIERES", "BP 12"...
std::span<const std::string_view> Banks();
std::span<const ArticleFamily> ArticleFamilies();
std::span<const std::string_view> CompetitorLabels();  // competitor equipment, 15 characters at most
std::span<const std::string_view> CommentLines();      // one line of a customer comment
std::span<const std::string_view> ContactLines();      // one line of a contact report
std::span<const std::string_view> DisputeLines();      // one line of a dispute report
std::span<const std::string_view> OrderTextLines();    // the label of a "*" text line

}  // namespace veldor::dataset
