/*
 * Supplies the tool's complete --help text as one fixed German string, which CliMain writes to its
 * output stream as it stands before returning success. The text gives the two forms of call, each
 * option with its value, default and edge cases, how Ctrl-C acts while waiting for the loader and
 * while erasing or programming, and the exit statuses with the rules that choose one for a batch
 * or for several ports. Nothing in it is computed from the parser's option table, kRateTexts or
 * the exit-status constants, so an option, rate or status changed there has to be changed in this
 * text by hand.
 */
#include "app/cli/cli_main.h"

namespace trelvin2 {

// Builds a new string from the literal on each call and leaves the stream and the flush to the
// caller. CliMain looks at --help before --version and the port listing, so those flags beside it
// change nothing and a named --station file is not read; the parse still runs first, though, so
// "--help --watch" is refused as a usage error because --watch without --list-ports fails before
// help is considered.
std::string CliHelp() {
  // A raw literal, so quotes and slashes appear exactly as typed, with no escape processing. It
  // starts directly at "Aufruf:" and ends with the line break before the closing delimiter, so the
  // printed help already ends in a newline and CliMain adds none. The leading spaces are part of
  // the text: they keep every option's description in one column and the second usage line under
  // the first, so a new or longer entry has to be wrapped and indented by hand to line up.
  return R"(Aufruf: trelvin2-cli --port [NAME=]PORT[,...] | --station DATEI [--baud RATE]
                    [--framing 8N1|8E1|8O1] [--repeat [N]] [--json] [--trace DATEI]
       trelvin2-cli --list-ports [--watch] [--json] | --help | --version

Stellt die serielle Schnittstelle eines Trelvin 2 über seinen Boot-Loader ein, genau wie
trelvin2-rs232: nach dem Start das Trelvin 2 zurücksetzen (Reset oder Neustart).

  --port [NAME=]PORT com1 bis com9 (wie im Programm trelvin2-rs232), der Pfad eines
                     seriellen Geräts (/dev/ttyUSB0, /dev/serial/by-id/...) oder ein
                     Platz, wie --list-ports ihn zeigt (der USB-Anschluss, in dem der
                     Adapter steckt, gleich welche Nummer er bekommt). NAME= benennt den
                     Platz: Zeilen, JSON ("port"), Zusammenfassung und --trace-Dateien
                     nennen ihn so. Mehrere Ports als Liste (--port links=com1,rechts=com2)
                     oder mit --port mehrmals: eine Station; jeder Port stellt zugleich
                     mit den anderen seine eigene Einheit ein (mit --repeat seine eigene
                     Serie); je Port eine Zeile, am Ende eine Zusammenfassung; zwei Namen
                     für dasselbe Gerät: Aufruffehler; ein Platz ohne Adapter: Status 3,
                     mit --repeat wird dort auf einen Adapter gewartet
  --station DATEI    die Plätze einer Station aus DATEI: je Zeile NAME=PORT, Leerzeilen und
                     Zeilen mit # am Anfang zählen nicht; eine falsche Zeile: Aufruffehler
                     mit Datei und Zeile; nicht zusammen mit --port
  --baud RATE        künftige Baudrate: 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600,
                     115200 (Vorgabe 115200)
  --framing F        künftiges Protokoll: 8N1, 8E1 oder 8O1 (Vorgabe 8N1)
  --repeat [N]       Serie: nach jeder Einheit auf die nächste warten (N Einheiten, ohne N
                     bis Strg-C oder Strg-D); jede Einheit mit nummerierter Ergebniszeile,
                     am Ende eine Zusammenfassung; nach jeder Einheit bleibt die
                     Leitung 3 s ruhig; ein Port mit Platz wartet nach einem abgezogenen
                     Adapter auf den nächsten am selben Platz
  --json             je Einheit ein JSON-Objekt auf der Standardausgabe; die Meldungen gehen
                     dann auf die Standardfehlerausgabe; ein Port, der nicht geöffnet
                     werden kann oder vor seiner ersten Einheit abgebrochen wird, bekommt
                     ein Objekt mit "unit":null und dem Grund ("reason")
  --trace DATEI      jedes Byte in beiden Richtungen mit seiner Zeit in ms, für Fehlerberichte;
                     bei mehreren Ports eine Datei je Port, der Name des Ports vor der
                     Endung (lauf.txt: lauf-com1.txt, lauf-com2.txt); ergäben zwei Ports
                     denselben Namen: Aufruffehler; ist DATEI keine gewöhnliche Datei
                     (/dev/null, ein FIFO), schreiben alle Ports dorthin, jede Zeile mit
                     dem Namen ihres Ports davor
  --list-ports       jeder serielle Port (com1 bis com9, die übrigen mit ihrem Gerät): wofür
                     der Name steht, frei, belegt oder ohne Zugriff (unter Windows nur:
                     vorhanden; geöffnet wird dort nichts), sein Platz und was dort steckt
                     (USB-Kennungen, Produkt, Seriennummer), soweit das System es weiß
  --watch            mit --list-ports: danach eine Zeile je Port, der kommt (+), geht (-)
                     oder seinen Zustand ändert (~), bis Strg-C oder bis niemand mehr die
                     Ausgabe liest; mit --json je Port und Änderung ein JSON-Objekt
  --help             diese Hilfe
  --version          die Versionsnummer

Strg-C beendet das Warten auf den Loader sofort, ohne weitere Bytes zu senden; während des
Löschens und Programmierens wirkt es erst, wenn die Einheit fertig ist. Bei mehreren Ports
hören die wartenden Ports sofort auf, die übrigen stellen ihre Einheit noch fertig.

Exit-Status:
  0    erfolgreich (bei --repeat: alle Einheiten)
  2    Aufruf fehlerhaft (Option, Rate, Protokoll, Port fehlt oder doppelt, --station-Datei,
       --trace-Datei)
  3    Port kann nicht geöffnet werden (fehlt, belegt, keine Rechte, ein Terminal);
       bei --watch: das System meldet nicht, welche Ports kommen und gehen
  4    der Loader antwortet nicht innerhalb von 30 s
  5    Sicherheits-Code nicht angenommen oder nicht beantwortet
  6    Löschen abgelehnt
  7    Programmieren abgelehnt
  8    COM-Port während der Einheit verloren (Adapter abgezogen); beendet eine Serie
  9    Aufzeichnung verloren: --json-Ausgabe oder --trace-Datei nicht schreibbar;
       bei --watch: die Ausgabe nicht schreibbar oder ihr Leser fort
  130  abgebrochen (Strg-C; nach SIGTERM 143, nach SIGHUP 129)
Bei --repeat gilt der Status der ersten fehlgeschlagenen Einheit. Bei mehreren Ports gilt der
Status des ersten genannten Ports mit einem Fehler (auf der Standardfehlerausgabe genannt);
9 nur, wenn kein Port einen anderen Fehler hat; nach Strg-C 130 (143, 129).
)";
}

}  // namespace trelvin2
