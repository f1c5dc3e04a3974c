/*
 * Turns the program's arguments into a TOptions and holds the help text. ParseArguments goes
 * through the arguments once, left to right, checking each value as it is read; rules that tie
 * several options together wait until the loop is done, since options may stand before or after
 * the command. The first violation throws a TUsageError with a German message, so a caller gets
 * either a complete set of options or none.
 */
#include "report/Options.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "report/Output.h"

namespace report {

namespace {

// The pivot's default and range, the user range and the option names are repeated here as plain
// text; a change to kDefaultCenturyPivot or to the limits in ParseArguments has to be made here
// too.
constexpr std::string_view kHelp =
    "Aufruf: horalind-report [OPTIONEN] BEFEHL DATEI...\n"
    "\n"
    "Wertet Horalind-Datenbankdateien (.TDB) aus. Die Dateien werden nur gelesen,\n"
    "auch während Horalind sie geöffnet hält.\n"
    "\n"
    "Befehle:\n"
    "  list      jeder Datensatz in einer Zeile: Nummer, Benutzer, Datum,\n"
    "            Startzeit, Stopzeit und Arbeitszeit\n"
    "  summary   Arbeitszeit je Benutzer, mit --per je Benutzer und Zeitraum,\n"
    "            und die Gesamtsumme; bei mehreren Dateien erst je Datei, dann\n"
    "            je Benutzer über alle Dateien\n"
    "  csv       die Datensätze für eine Tabellenkalkulation: Semikolon als\n"
    "            Trenner, Dezimalkomma, UTF-8 mit BOM, Zeilenende CRLF;\n"
    "            mit --format json als JSON\n"
    "  check     prüft die Dateien und meldet jeden Befund mit seiner Byte-Position,\n"
    "            von jeder Art die ersten 100 und dann, wie viele es mehr sind\n"
    "\n"
    "DATEI - liest die Standardeingabe.\n"
    "\n"
    "Optionen:\n"
    "  --user N              nur Datensätze des Benutzers N (0 bis 255); mehrmals\n"
    "                        angegeben: die Datensätze jedes dieser Benutzer\n"
    "  --from DATUM          nur Datensätze ab diesem Tag (TT.MM.JJJJ oder JJJJ-MM-TT)\n"
    "  --to DATUM            nur Datensätze bis einschließlich zu diesem Tag\n"
    "  --per day|week|month  summary: Summen je Tag, ISO-Kalenderwoche oder Monat\n"
    "  --format csv|json     csv: Ausgabeformat (Vorgabe: csv)\n"
    "  --century-pivot JJ    Jahrhundertgrenze der zweistelligen Jahre (Vorgabe: 80)\n"
    "  -h, --help            diese Hilfe\n"
    "  --version             die Versionsnummer\n"
    "\n"
    "Zweistellige Jahre: Ein Datensatz speichert das Jahr ohne Jahrhundert. Die\n"
    "Jahre 00 bis 79 gelten als 2000 bis 2079, die Jahre 80 bis 99 als 1980 bis\n"
    "1999. Mit --century-pivot JJ (0 bis 100) gelten 00 bis JJ-1 als 20JJ und\n"
    "JJ bis 99 als 19JJ.\n"
    "\n"
    "Arbeitszeit: Stopzeit minus Startzeit. Liegt die Stopzeit vor der Startzeit,\n"
    "lief die Sitzung über Mitternacht und zählt 24 Stunden mehr. Ein Datensatz\n"
    "trägt das Datum des Stopps; danach richten sich --from, --to und --per.\n"
    "Eine Start- oder Stopzeit außerhalb von 00:00 bis 23:59 ergibt keine\n"
    "Arbeitszeit: list zeigt „ungültig“, summary lässt den Datensatz aus.\n"
    "\n"
    "Ändert ein anderes Programm eine Datei, während sie gelesen wird, wird sie\n"
    "neu gelesen; bleibt sie nicht lange genug unverändert, endet das Programm mit\n"
    "einer Meldung und dem Exit-Status 2. Ebenso, wenn in der Datei eine Löschung\n"
    "oder Korrektur im Gang ist oder abgebrochen wurde (etwa liegt ihr Journal\n"
    "DATEI-journal daneben): die Meldung sagt, was Horalind beim nächsten Öffnen\n"
    "der Datei tut.\n"
    "\n"
    "Exit-Status:\n"
    "  0  erledigt; bei check: kein Fehler gefunden (Hinweise allein lassen 0)\n"
    "  1  check hat einen Fehler gefunden\n"
    "  2  falscher Aufruf; eine Datei lässt sich nicht lesen oder ist keine\n"
    "     Horalind-Datenbank (check: Status 1); eine Datei wurde beim Lesen\n"
    "     geändert, oder eine Löschung oder Korrektur ist in ihr im Gang;\n"
    "     Schreibfehler bei der Ausgabe; nicht genug Speicher\n";

// Decimal digits only, leading zeros allowed (0007 is 7).
std::optional<int> SmallNumber(const std::string& text, int max) {
  const std::size_t first = text.find_first_not_of('0');
  // The first character after the leading zeros must be 1 to 9, which keeps out a minus sign that
  // from_chars would accept. Empty text is refused here, so that below npos can only mean a text
  // of zeros.
  if (text.empty() || (first != std::string::npos && (text[first] < '1' || text[first] > '9')))
    return std::nullopt;
  if (first == std::string::npos) return 0;
  int v = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data() + first, end, v);
  // Trailing characters leave stop short of end, as in "12x"; a number too large for int sets ec.
  if (ec != std::errc() || stop != end || v > max) return std::nullopt;
  return v;
}

// An argument can hold any bytes; those that are not UTF-8 are replaced, so that the message stays
// valid UTF-8.
std::string Quoted(const std::string& s) { return "„" + ValidUtf8(s) + "“"; }

}  // namespace

TOptions ParseArguments(int argc, const char* const* argv) {
  TOptions o;
  bool optionsEnded = false;
  // The options alone cannot tell these cases: --format csv leaves Json at its default, yet must
  // still be refused for other commands.
  bool perGiven = false, formatGiven = false;
  // Options that take one value may be given once; --user adds a user each time.
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    // A lone "-" is no option but an operand, the name for standard input. After "--" everything
    // is an operand, so files whose names begin with a dash can be given.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      std::string name = arg, value;
      bool hasValue = false;
      // Only long options are split at "=", and at the first one, so the value may hold more of
      // them. "--from=" counts as having a value, an empty one, which the option's own check then
      // refuses.
      if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
      // Call it once for each option: it records the name and, without "=", moves i on to the next
      // argument, which the loop then skips. That argument is taken whatever it looks like, so
      // "--user --from" reads "--from" as the user number and fails there.
      auto takeValue = [&]() -> std::string {
        if (name != "--user" && !given.insert(name).second)
          throw TUsageError{"Option " + name + " ist mehr als einmal angegeben"};
        if (hasValue) return value;
        if (i + 1 >= argc) throw TUsageError{"Option " + name + " verlangt einen Wert"};
        return argv[++i] ? argv[i] : "";
      };
      if (name == "-h" || name == "--help") {
        o.Help = true;
      } else if (name == "--version") {
        o.Version = true;
      } else if (name == "--user") {
        const std::string v = takeValue();
        const auto user = SmallNumber(v, 255);
        if (!user) throw TUsageError{"ungültige Benutzernummer " + Quoted(v) + " (0 bis 255)"};
        // SmallNumber has limited the number to 0 to 255, which are exactly the indexes of Users.
        o.Users[static_cast<std::size_t>(*user)] = true;
        o.SomeUsers = true;
      } else if (name == "--from" || name == "--to") {
        const std::string v = takeValue();
        auto d = ParseDate(v);
        if (!d)
          throw TUsageError{"ungültiges Datum " + Quoted(v) + " bei " + name +
                            " (TT.MM.JJJJ oder JJJJ-MM-TT)"};
        (name == "--from" ? o.From : o.To) = d;
      } else if (name == "--per") {
        const std::string v = takeValue();
        if (v == "day") o.Per = TPeriod::Day;
        else if (v == "week") o.Per = TPeriod::Week;
        else if (v == "month") o.Per = TPeriod::Month;
        else throw TUsageError{"ungültiger Zeitraum " + Quoted(v) + " bei --per (day, week oder month)"};
        perGiven = true;
      } else if (name == "--format") {
        const std::string v = takeValue();
        if (v == "json") o.Json = true;
        else if (v == "csv") o.Json = false;
        else throw TUsageError{"ungültiges Format " + Quoted(v) + " bei --format (csv oder json)"};
        formatGiven = true;
      } else if (name == "--century-pivot") {
        const std::string v = takeValue();
        // The limit is 100, not 99, because FullYear compares with less-than: 100 puts the years
        // 00 to 99 into 2000 to 2099, while 0 puts them into 1900 to 1999.
        auto p = SmallNumber(v, 100);
        if (!p) throw TUsageError{"ungültige Jahrhundertgrenze " + Quoted(v) + " (0 bis 100)"};
        o.Pivot = *p;
      } else {
        throw TUsageError{"unbekannte Option " + Quoted(arg)};
      }
      // These options never call takeValue, so a value attached with "=" would otherwise be
      // dropped silently. An unknown name has already thrown above.
      if (hasValue && (name == "-h" || name == "--help" || name == "--version"))
        throw TUsageError{"Option " + name + " nimmt keinen Wert"};
      continue;
    }
    // The first operand is the command and the later ones are files, so a file named "list" is
    // possible after the command.
    if (o.Command == TCommand::None) {
      if (arg == "list") o.Command = TCommand::List;
      else if (arg == "summary") o.Command = TCommand::Summary;
      else if (arg == "csv") o.Command = TCommand::Csv;
      else if (arg == "check") o.Command = TCommand::Check;
      else throw TUsageError{"unbekannter Befehl " + Quoted(arg) + " (list, summary, csv oder check)"};
      continue;
    }
    o.Files.push_back(arg);
  }
  // Help and version need neither command nor file, so they leave before the checks below. Errors
  // found inside the loop still win: an unknown option throws even beside --help.
  if (o.Help || o.Version) return o;
  if (o.Command == TCommand::None) throw TUsageError{"kein Befehl angegeben"};
  if (o.Files.empty()) throw TUsageError{"keine Datei angegeben"};
  if (perGiven && o.Command != TCommand::Summary)
    throw TUsageError{"--per gilt nur für summary"};
  if (formatGiven && o.Command != TCommand::Csv) throw TUsageError{"--format gilt nur für csv"};
  // Reading standard input uses it up, so a second "-" would find nothing left. Other names may be
  // repeated.
  if (std::count(o.Files.begin(), o.Files.end(), "-") > 1)
    throw TUsageError{"die Standardeingabe (-) lässt sich nur einmal lesen"};
  if (o.Command == TCommand::Check && (o.SomeUsers || o.From || o.To))
    throw TUsageError{"check prüft die ganze Datei und nimmt kein --user, --from oder --to"};
  // Both are real dates by now, as ParseDate returns no others. Equal dates pass and select that
  // single day.
  if (o.From && o.To && *o.From > *o.To)
    throw TUsageError{"das Datum bei --from liegt nach dem bei --to"};
  return o;
}

// The view points into a string literal and stays valid for the whole run.
std::string_view HelpText() { return kHelp; }

}  // namespace report
