/*
 * Holds the fixed French vocabulary the demo data is drawn from, as constexpr arrays with internal
 * linkage. The arrays cover names, trades, towns, streets, banks, articles and phrases, and an
 * accessor hands out each one as a read-only span. Nothing is built at run time: every array,
 * including the label and size arrays that each article family points into, has static storage.
 * The returned spans therefore stay valid for the whole program, and all callers share one copy.
 * Names, places and codes are plain upper-case ASCII, which is already code page 850, while the
 * free-text phrases go through the _cp850 literal so their accented letters become bytes of that
 * code page.
 */
#include "tools/dataset/french.h"

#include <array>

#include "platform/common/cp850.h"

namespace veldor::dataset {
namespace {

using namespace std::string_view_literals;

// Surnames are written without accents, as in FRANCOIS and LEFEVRE. Several of them, such as JEAN,
// PIERRE and MICHEL, also appear among the first names.
constexpr std::array kSurnames = {
    "MARTIN"sv,    "BERNARD"sv,    "THOMAS"sv,   "PETIT"sv,       "ROBERT"sv,   "RICHARD"sv,   "DURAND"sv,
    "DUBOIS"sv,    "MOREAU"sv,     "LAURENT"sv,  "SIMON"sv,       "MICHEL"sv,   "LEFEBVRE"sv,  "LEROY"sv,
    "ROUX"sv,      "DAVID"sv,      "BERTRAND"sv, "MOREL"sv,       "FOURNIER"sv, "GIRARD"sv,    "BONNET"sv,
    "DUPONT"sv,    "LAMBERT"sv,    "FONTAINE"sv, "ROUSSEAU"sv,    "VINCENT"sv,  "MULLER"sv,    "LEFEVRE"sv,
    "FAURE"sv,     "ANDRE"sv,      "MERCIER"sv,  "BLANC"sv,       "GUERIN"sv,   "BOYER"sv,     "GARNIER"sv,
    "CHEVALIER"sv, "FRANCOIS"sv,   "LEGRAND"sv,  "GAUTHIER"sv,    "GARCIA"sv,   "PERRIN"sv,    "ROBIN"sv,
    "CLEMENT"sv,   "MORIN"sv,      "NICOLAS"sv,  "HENRY"sv,       "ROUSSEL"sv,  "MATHIEU"sv,   "GAUTIER"sv,
    "MASSON"sv,    "MARCHAND"sv,   "DUVAL"sv,    "DENIS"sv,       "DUMONT"sv,   "MARIE"sv,     "LEMAIRE"sv,
    "NOEL"sv,      "MEYER"sv,      "DUFOUR"sv,   "MEUNIER"sv,     "BRUN"sv,     "BLANCHARD"sv, "GIRAUD"sv,
    "JOLY"sv,      "RIVIERE"sv,    "LUCAS"sv,    "BRUNET"sv,      "GAILLARD"sv, "BARBIER"sv,   "ARNAUD"sv,
    "MARTINEZ"sv,  "GERARD"sv,     "ROCHE"sv,    "RENARD"sv,      "SCHMITT"sv,  "ROY"sv,       "LEROUX"sv,
    "COLIN"sv,     "VIDAL"sv,      "CARON"sv,    "PICARD"sv,      "ROGER"sv,    "FABRE"sv,     "AUBERT"sv,
    "LEMOINE"sv,   "RENAUD"sv,     "DUMAS"sv,    "LACROIX"sv,     "OLIVIER"sv,  "PHILIPPE"sv,  "BOURGEOIS"sv,
    "PIERRE"sv,    "BENOIT"sv,     "REY"sv,      "LECLERC"sv,     "PAYET"sv,    "ROLLAND"sv,   "LECLERCQ"sv,
    "GUILLAUME"sv, "LECOMTE"sv,    "LOPEZ"sv,    "JEAN"sv,        "DUPUY"sv,    "GUILLOT"sv,   "HUBERT"sv,
    "BERGER"sv,    "CARPENTIER"sv, "SANCHEZ"sv,  "DUPUIS"sv,      "MOULIN"sv,   "LOUIS"sv,     "DESCHAMPS"sv,
    "HUET"sv,      "VASSEUR"sv,    "PEREZ"sv,    "BOUCHER"sv,     "FLEURY"sv,   "ROYER"sv,     "KLEIN"sv,
    "JACQUET"sv,   "ADAM"sv,       "PARIS"sv,    "POIRIER"sv,     "MARTY"sv,    "AUBRY"sv,     "GUYOT"sv,
    "CARRE"sv,     "CHARLES"sv,    "COLLET"sv,   "CHARPENTIER"sv, "BAILLY"sv,   "PERRET"sv,    "CHAMBON"sv,
    "BESSON"sv,    "JOUBERT"sv,    "DREVET"sv,
};

// Thirty-two male first names, upper case and unaccented, the character set the dataset test
// accepts for customer names and contacts.
constexpr std::array kMale = {
    "JEAN"sv,     "PIERRE"sv, "MICHEL"sv,     "ANDRE"sv,   "PHILIPPE"sv, "ALAIN"sv,     "BERNARD"sv,  "CHRISTIAN"sv,
    "DANIEL"sv,   "GERARD"sv, "PATRICK"sv,    "JACQUES"sv, "FRANCOIS"sv, "ERIC"sv,      "NICOLAS"sv,  "LAURENT"sv,
    "STEPHANE"sv, "DAVID"sv,  "PASCAL"sv,     "THIERRY"sv, "OLIVIER"sv,  "SEBASTIEN"sv, "FREDERIC"sv, "DIDIER"sv,
    "GILLES"sv,   "JULIEN"sv, "CHRISTOPHE"sv, "YVES"sv,    "SERGE"sv,    "ROGER"sv,     "MARCEL"sv,   "LUC"sv,
};

// Twenty-eight female first names, in the same upper-case, unaccented form as the male ones.
constexpr std::array kFemale = {
    "MARIE"sv,     "NATHALIE"sv, "ISABELLE"sv, "SYLVIE"sv,    "CATHERINE"sv, "MARTINE"sv, "CHRISTINE"sv,
    "FRANCOISE"sv, "VALERIE"sv,  "SANDRINE"sv, "STEPHANIE"sv, "VERONIQUE"sv, "SOPHIE"sv,  "CELINE"sv,
    "CHANTAL"sv,   "PATRICIA"sv, "ANNE"sv,     "BRIGITTE"sv,  "JULIE"sv,     "MONIQUE"sv, "AURELIE"sv,
    "NICOLE"sv,    "LAURENCE"sv, "CAROLINE"sv, "HELENE"sv,    "CORINNE"sv,   "EMILIE"sv,  "AGNES"sv,
};

// Postal codes as the post office gives them to each town (one code where a
// town has several).
constexpr std::array kTowns = {
    // Rhone
    Town{"LYON", "69001", "04"},
    Town{"LYON", "69003", "04"},
    Town{"LYON", "69007", "04"},
    Town{"LYON", "69008", "04"},
    Town{"LYON", "69009", "04"},
    Town{"VILLEURBANNE", "69100", "04"},
    Town{"VENISSIEUX", "69200", "04"},
    Town{"CALUIRE-ET-CUIRE", "69300", "04"},
    Town{"VILLEFRANCHE-SUR-SAONE", "69400", "04"},
    Town{"BRON", "69500", "04"},
    Town{"OULLINS", "69600", "04"},
    Town{"GIVORS", "69700", "04"},
    Town{"SAINT-PRIEST", "69800", "04"},
    Town{"VAULX-EN-VELIN", "69120", "04"},
    Town{"ECULLY", "69130", "04"},
    Town{"RILLIEUX-LA-PAPE", "69140", "04"},
    Town{"DECINES-CHARPIEU", "69150", "04"},
    Town{"TASSIN-LA-DEMI-LUNE", "69160", "04"},
    Town{"MEYZIEU", "69330", "04"},
    // Isere
    Town{"GRENOBLE", "38000", "04"},
    Town{"ECHIROLLES", "38130", "04"},
    Town{"SAINT-MARTIN-D'HERES", "38400", "04"},
    Town{"VIENNE", "38200", "04"},
    Town{"BOURGOIN-JALLIEU", "38300", "04"},
    Town{"VOIRON", "38500", "04"},
    Town{"FONTAINE", "38600", "04"},
    Town{"MEYLAN", "38240", "04"},
    Town{"VILLEFONTAINE", "38090", "04"},
    Town{"L'ISLE-D'ABEAU", "38080", "04"},
    // Loire
    Town{"SAINT-ETIENNE", "42000", "04"},
    Town{"ROANNE", "42300", "04"},
    Town{"SAINT-CHAMOND", "42400", "04"},
    Town{"FIRMINY", "42700", "04"},
    Town{"MONTBRISON", "42600", "04"},
    Town{"RIVE-DE-GIER", "42800", "04"},
    Town{"ANDREZIEUX-BOUTHEON", "42160", "04"},
    // Ain
    Town{"BOURG-EN-BRESSE", "01000", "04"},
    Town{"OYONNAX", "01100", "04"},
    Town{"AMBERIEU-EN-BUGEY", "01500", "04"},
    Town{"MIRIBEL", "01700", "04"},
    // Savoie, Haute-Savoie
    Town{"CHAMBERY", "73000", "04"},
    Town{"AIX-LES-BAINS", "73100", "04"},
    Town{"ALBERTVILLE", "73200", "04"},
    Town{"ANNECY", "74000", "04"},
    Town{"ANNEMASSE", "74100", "04"},
    Town{"THONON-LES-BAINS", "74200", "04"},
    Town{"CLUSES", "74300", "04"},
    Town{"SALLANCHES", "74700", "04"},
    // Drome
    Town{"VALENCE", "26000", "04"},
    Town{"ROMANS-SUR-ISERE", "26100", "04"},
    Town{"MONTELIMAR", "26200", "04"},
    Town{"PIERRELATTE", "26700", "04"},
    // Saone-et-Loire
    Town{"MACON", "71000", "03"},
    Town{"CHALON-SUR-SAONE", "71100", "03"},
    Town{"LE CREUSOT", "71200", "03"},
    Town{"MONTCEAU-LES-MINES", "71300", "03"},
    Town{"AUTUN", "71400", "03"},
};

// Eleven activity codes, most with two wordings. Each wording stays tied to one code, so a company
// name's trade words and its activity code can agree. They are the codes the dataset test accepts
// in CLIPROFESS.
constexpr std::array kTrades = {
    Trade{"MACO", "MACONNERIE"},        Trade{"MACO", "BATIMENT"},   Trade{"COUV", "COUVERTURE"},
    Trade{"COUV", "TOITURES"},          Trade{"PEIN", "PEINTURE"},   Trade{"PEIN", "DECORATION"},
    Trade{"FACA", "FACADES"},           Trade{"FACA", "RAVALEMENT"}, Trade{"CHAR", "CHARPENTE"},
    Trade{"CHAR", "BOIS ET CHARPENTE"}, Trade{"ISOL", "ISOLATION"},  Trade{"PLAT", "PLATRERIE"},
    Trade{"PLAT", "PLAQUISTE"},         Trade{"INDU", "INDUSTRIE"},  Trade{"INDU", "METALLERIE"},
    Trade{"LOCA", "LOCATION"},          Trade{"DIVS", "SERVICES"},   Trade{"CETC", "TOUS CORPS D'ETAT"},
    Trade{"CETC", "RENOVATION"},
};

// SARL is listed twice, so a uniform pick over these seven entries returns it in 2 cases out of 7.
constexpr std::array kLegalForms = {"SARL"sv, "SARL"sv, "SA"sv, "SAS"sv, "EURL"sv, "ETS"sv, "EI"sv};

// RUE fills three of the ten entries, so a uniform pick returns it three times in ten.
constexpr std::array kStreetKinds = {"RUE"sv,    "RUE"sv,   "RUE"sv,     "AVENUE"sv, "BOULEVARD"sv,
                                     "CHEMIN"sv, "ROUTE"sv, "IMPASSE"sv, "PLACE"sv,  "ALLEE"sv};

// Each name carries its own particle, such as "DE LA", "DU" or "DES". Some names hold digits, as
// "DU 8 MAI 1945" does, which the test's character check allows.
constexpr std::array kStreetNames = {
    "DE LA REPUBLIQUE"sv, "JEAN JAURES"sv,   "VICTOR HUGO"sv,    "DU GENERAL DE GAULLE"sv, "PASTEUR"sv,
    "DE LA GARE"sv,       "DES ECOLES"sv,    "DU MOULIN"sv,      "DE L'EGLISE"sv,          "NATIONALE"sv,
    "DES LILAS"sv,        "DU STADE"sv,      "GAMBETTA"sv,       "JULES FERRY"sv,          "DE LA LIBERATION"sv,
    "DU 8 MAI 1945"sv,    "DES ALPES"sv,     "DE LYON"sv,        "DE GRENOBLE"sv,          "DES ARTISANS"sv,
    "DE L'INDUSTRIE"sv,   "DES CERISIERS"sv, "ANATOLE FRANCE"sv, "EMILE ZOLA"sv,           "DU COMMERCE"sv,
    "DES PEUPLIERS"sv,    "DE LA PAIX"sv,    "PAUL BERT"sv,      "DES TANNEURS"sv,         "DU PONT"sv,
};

// Optional second address lines: industrial zones, a building, a locality and CEDEX. Each uses
// only upper case, spaces, hyphens and apostrophes.
constexpr std::array kSecondLines = {
    "ZI DES PLATIERES"sv,
    "ZA LES BRUYERES"sv,
    "ZONE ARTISANALE NORD"sv,
    "PARC D'ACTIVITES DU CHAMP"sv,
    "BATIMENT B"sv,
    "LIEU-DIT LES GRANGES"sv,
    "ZI SUD"sv,
    "ZAC DU CHENE"sv,
    "CEDEX"sv,
};

// Seven bank names, upper case and unaccented like the other address data.
constexpr std::array kBanks = {
    "CAISSE REGIONALE DU RHONE"sv, "BANQUE DES ALPES"sv, "CREDIT MUTUEL DE L'AIN"sv, "BANQUE DU DAUPHINE"sv,
    "CAISSE D'EPARGNE LOCALE"sv,   "BANQUE DE SAVOIE"sv, "BANQUE REGIONALE LOIRE"sv,
};

// ---- Articles -------------------------------------------------------------------

constexpr std::array kEchfLabels = {"ECHAFAUDAGE ROULANT"sv, "ECHAFAUDAGE FACADE"sv, "PLATEFORME INDIVID."sv};
// Labels and sizes come in pairs per family. Each pair must be declared before kFamilies, whose
// spans point into them.
constexpr std::array kEchfSizes = {"2M"sv, "4M"sv, "6M"sv, "8M"sv};
constexpr std::array kEchlLabels = {"ECHELLE COULISSE"sv, "ECHELLE TRANSFORM."sv, "ESCABEAU ALU"sv};
constexpr std::array kEchlSizes = {"5 MARCHES"sv, "8 MARCHES"sv, "2X12"sv, "3X9"sv};
constexpr std::array kEtaiLabels = {"ETAI DE MACON"sv, "ETAI TIRANT POUSSANT"sv};
// Sizes use the French decimal comma, as in "1,70-3M"; they are text suffixes and are never parsed
// as numbers.
constexpr std::array kEtaiSizes = {"1,70-3M"sv, "2-3,50M"sv, "2,50-4M"sv};
constexpr std::array kBetoLabels = {"BETONNIERE ELECTRIQUE"sv, "BETONNIERE THERMIQUE"sv};
constexpr std::array kBetoSizes = {"140L"sv, "160L"sv, "250L"sv, "350L"sv};
constexpr std::array kLevaLabels = {"MONTE-MATERIAUX"sv, "TREUIL ELECTRIQUE"sv, "PALAN A CHAINE"sv};
constexpr std::array kLevaSizes = {"200KG"sv, "300KG"sv, "500KG"sv};
constexpr std::array kBrouLabels = {"BROUETTE"sv, "BROUETTE RENFORCEE"sv};
constexpr std::array kBrouSizes = {"90L"sv, "100L"sv, "160L"sv};
constexpr std::array kTretLabels = {"TRETEAU ACIER"sv, "TRETEAU REGLABLE"sv};
constexpr std::array kTretSizes = {"0,80M"sv, "1,20M"sv, "1,60M"sv};
constexpr std::array kPlanLabels = {"PLANCHER ALU"sv, "PLANCHER BOIS"sv};
constexpr std::array kPlanSizes = {"2M"sv, "2,50M"sv, "3M"sv};
constexpr std::array kGardLabels = {"GARDE-CORPS TOITURE"sv, "GARDE-CORPS DALLE"sv, "PINCE GARDE-CORPS"sv};
constexpr std::array kGardSizes = {"1M"sv, "2M"sv, "3M"sv};
constexpr std::array kCoffLabels = {"BANCHE METALLIQUE"sv, "PANNEAU COFFRAGE"sv};
constexpr std::array kCoffSizes = {"1,25M"sv, "2,50M"sv};
constexpr std::array kOutiLabels = {"DISQUEUSE"sv, "PERFORATEUR"sv, "MARTEAU PIQUEUR"sv, "AIGUILLE VIBRANTE"sv};
constexpr std::array kOutiSizes = {"1200W"sv, "1500W"sv, "2000W"sv};
constexpr std::array kPiecLabels = {"ROUE ECHAFAUDAGE"sv, "STABILISATEUR"sv, "EMBASE REGLABLE"sv, "CHEVILLE ANCRAGE"sv};
// PIEC sizes are packaging quantities, not dimensions.
constexpr std::array kPiecSizes = {"UNITE"sv, "LOT 10"sv, "LOT 50"sv};

// Each family holds its four-character code, its label and size arrays, the price of its smallest
// variant in euros before tax, and a weight in kilograms. A family offers as many label and size
// pairs as the two sizes multiplied, for example 3 × 4 = 12 for ECHF and 2 × 2 = 4 for COFF.
// base_weight is a double, which lets PIEC weigh 0.5 kg.
constexpr std::array kFamilies = {
    ArticleFamily{"ECHF", kEchfLabels, kEchfSizes, 450, 45}, ArticleFamily{"ECHL", kEchlLabels, kEchlSizes, 95, 9},
    ArticleFamily{"ETAI", kEtaiLabels, kEtaiSizes, 24, 11},  ArticleFamily{"BETO", kBetoLabels, kBetoSizes, 380, 60},
    ArticleFamily{"LEVA", kLevaLabels, kLevaSizes, 650, 70}, ArticleFamily{"BROU", kBrouLabels, kBrouSizes, 55, 14},
    ArticleFamily{"TRET", kTretLabels, kTretSizes, 32, 8},   ArticleFamily{"PLAN", kPlanLabels, kPlanSizes, 70, 12},
    ArticleFamily{"GARD", kGardLabels, kGardSizes, 40, 6},   ArticleFamily{"COFF", kCoffLabels, kCoffSizes, 210, 40},
    ArticleFamily{"OUTI", kOutiLabels, kOutiSizes, 150, 5},  ArticleFamily{"PIEC", kPiecLabels, kPiecSizes, 8, 0.5},
};

// Competitor equipment labels, each 15 characters at most. "ECHAF. LOCATION" uses all 15, so a
// longer label would exceed the limit the header states.
constexpr std::array kCompetitor = {
    "ECHAF. ACIER"sv, "ECHELLE BOIS"sv,  "ETAI ANCIEN"sv, "BETONN. 120L"sv, "TREUIL MANUEL"sv,   "BROUETTE ACIER"sv,
    "TRETEAU BOIS"sv, "PLANCHER BOIS"sv, "GC A PINCE"sv,  "BANCHE BOIS"sv,  "ECHAF. LOCATION"sv, "MONTE-CHARGE"sv,
};

// Free-text comment lines, in mixed case with accents, unlike names and addresses. _cp850 turns
// each into code page 850 bytes, one byte per letter, so a line's length counts its characters.
constexpr std::array kCommentLines = {
    "Client fidèle depuis de nombreuses années."_cp850,
    "Préfère être contacté le matin avant 9 h."_cp850,
    "Chantiers surtout en rénovation de façades."_cp850,
    "Demande un devis pour un échafaudage de façade."_cp850,
    "Paiement à 30 jours fin de mois, sans problème."_cp850,
    "Attention : retards de paiement l'an dernier."_cp850,
    "Le gérant part à la retraite, reprise par son fils."_cp850,
    "Intéressé par la nouvelle gamme de garde-corps."_cp850,
    "Voir le chef de chantier pour les livraisons."_cp850,
    "Livraison possible uniquement le matin."_cp850,
    "Parc matériel vieillissant : à relancer."_cp850,
    "Concurrent très présent sur ce secteur."_cp850,
    "A commandé des étais en urgence au printemps."_cp850,
    "Souhaite une démonstration de la bétonnière."_cp850,
    "Bon payeur, commandes régulières."_cp850,
    "Envoyer les factures à la comptabilité."_cp850,
    "Fermé trois semaines en août."_cp850,
    "Accès difficile pour les camions (rue étroite)."_cp850,
    "Travaille avec plusieurs sous-traitants."_cp850,
    "Prix très négociés, exige une remise."_cp850,
};

// Lines of a contact report, converted to code page 850 like the comment lines.
constexpr std::array kContactLines = {
    "Visite de courtoisie, rien à signaler."_cp850,        "Présentation du nouveau catalogue."_cp850,
    "Devis remis pour dix étais et deux plateaux."_cp850,  "Rappeler dans quinze jours."_cp850,
    "Intéressé par une démonstration sur chantier."_cp850, "Commande prévue pour le prochain chantier."_cp850,
    "Le client compare avec un concurrent."_cp850,         "Remise de 5 % accordée sur la prochaine commande."_cp850,
    "Absent, message laissé au secrétariat."_cp850,        "Satisfait du matériel livré."_cp850,
};

// Lines of a dispute report, converted the same way, about contested invoices, payment reminders
// and schedules.
constexpr std::array kDisputeLines = {
    "Facture contestée : livraison incomplète."_cp850, "Relance téléphonique pour le règlement."_cp850,
    "Chèque promis pour la fin du mois."_cp850,        "Matériel livré endommagé, avoir demandé."_cp850,
    "Dossier transmis au service contentieux."_cp850,  "Accord sur un échéancier en trois fois."_cp850,
};

// Labels for the "*" text lines of an order. They are upper-case ASCII, so they need no
// conversion.
constexpr std::array kOrderTextLines = {
    "LIVRAISON SUR CHANTIER"sv, "ENLEVEMENT PAR LE CLIENT"sv, "PRIX VALABLE FIN DE MOIS"sv,
    "MONTAGE PAR NOS SOINS"sv,  "APPELER AVANT LIVRAISON"sv,  "SUITE A DEVIS"sv,
};

}  // namespace

// Each fixed-size array converts here to a dynamic-extent span, so the header exposes no array
// sizes, and callers get the count from size().
std::span<const std::string_view> Surnames() { return kSurnames; }
std::span<const std::string_view> MaleFirstNames() { return kMale; }
std::span<const std::string_view> FemaleFirstNames() { return kFemale; }
std::span<const Town> Towns() { return kTowns; }
std::span<const Trade> Trades() { return kTrades; }
std::span<const std::string_view> LegalForms() { return kLegalForms; }
std::span<const std::string_view> StreetKinds() { return kStreetKinds; }
std::span<const std::string_view> StreetNames() { return kStreetNames; }
std::span<const std::string_view> SecondLines() { return kSecondLines; }
std::span<const std::string_view> Banks() { return kBanks; }
// The returned families keep spans into the label and size arrays above, so this one accessor
// reaches the whole article vocabulary.
std::span<const ArticleFamily> ArticleFamilies() { return kFamilies; }
std::span<const std::string_view> CompetitorLabels() { return kCompetitor; }
// The phrases from this accessor and the next two are code page 850 bytes, not the source's own
// encoding.
std::span<const std::string_view> CommentLines() { return kCommentLines; }
std::span<const std::string_view> ContactLines() { return kContactLines; }
std::span<const std::string_view> DisputeLines() { return kDisputeLines; }
// These labels feed the "*" lines that the dataset test expects to find among the order lines.
std::span<const std::string_view> OrderTextLines() { return kOrderTextLines; }

}  // namespace veldor::dataset
