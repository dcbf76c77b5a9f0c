// DOS error texts: the text of the last failed DOS call or critical error, with the flag
// that tells the caller whether a retry question makes sense, and the critical-error
// handler that turns DOS's abort/retry/fail situation into a failed call.
#include <cstdio>
#include <cstring>

#include "base/reports.h"
#include "base/state.h"
#include "platform/dos.h"

namespace {

struct ErrorText {
  const char* text;  // nullptr: no text of its own ("Unbekannter DOS Fehler")
  bool retry;
};

// Highest code with an entry. dos_errors is read by direct index, so gaps such as 40 to 49 need
// their placeholder entries.
constexpr int LAST_DOS_CODE = 88;
// Ties critical_record to the last DOS error: once a different code is set, the record no longer
// describes the latest failure.
constexpr uint16_t CRITICAL_FAIL = 83;  // the code the handler leaves

// DOS error codes 0 to 88.
const ErrorText dos_errors[LAST_DOS_CODE + 1] = {
    {nullptr, false},  // 0
    {"Ung\x81ltige Funktions Nummer", false},
    {"Keine solche Datei oder Verzeichnis", false},
    {"Pfad nicht gefunden", false},
    {"Zu viele Dateien ge\x94" "ffnet", false},
    {"Zugriff verweigert", true},  // 5
    {"Ung\x81ltiger Handle", false},
    {"Memory control blocks destroyed", false},
    {"Unzureichender Speicher", false},
    {"Invalid memory block address", false},
    {"Ung\x81ltige Umgebung", false},  // 10
    {"Ung\x81ltiges Format", true},
    {"Ung\x81ltiger Zugangscode", false},
    {"Ung\x81ltige Daten", true},
    {"Unbekannte Einheit (Ung\x81ltiges Laufwerk)", false},
    {"Ung\x81ltiges Laufwerk", true},  // 15
    {"Kann das aktuelle Verzeichnis nicht l\x94schen", false},
    {"Nicht die gleichen Ger\x84te", false},
    {"Keine Dateien mehr", false},
    {"Kann nicht auf schreibgesch\x81tzes Laufwerk schreiben", true},
    {"Unbekannte Einheit", true},  // 20
    {"Laufwerk nicht bereit", true},
    {"Unbekannter Befehl", false},
    {"Daten CRC Fehler", true},
    {"Bad request structure length", false},
    {"Lese Fehler", true},  // 25
    {"Unbekanntes Medium (Keine MS-DOS Disk)", true},
    {"Sektor nicht gefunden", true},
    {"Drucker ohne Papier", true},
    {"Schreib Fehler", true},
    {"Lese Fehler", true},  // 30
    {"Allgemeiner Fehler", true},
    {"Sharing violation", true},
    {"File-Lock violation", true},
    {"Ung\x81ltiger Disk Wechsel", true},
    {"FCB nicht verf\x81gbar", false},  // 35
    {"Sharing buffer overflow", true},
    {"Code page mismatch", true},
    {"Kann die Dateioperation nicht beenden (keine Eingabe mehr)", true},
    {"Ungen\x81gender Plattenspeicher", true},
    {nullptr, false},  // 40
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},  // 45
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {"Netzwerkzugriff nicht unterst\x81tzt", true},  // 50
    {"Remote computer not listening", true},
    {"Duplicate name on network", true},
    {"Network name not found", true},
    {"Network busy", true},
    {"Network device no longer exists", true},  // 55
    {"NetBIOS command limit exceeded", true},
    {"Network adapter hardware fehler", true},
    {"Incorrect response from network", true},
    {"Unexpected network fehler", true},
    {"Incompatible remote adapter", true},  // 60
    {"Print queue full", true},
    {"Not enough room for print file", true},
    {"Print file was deleted", true},
    {"Network name was deleted", true},
    {"Network access denied", true},  // 65
    {"Incorrect network device type", true},
    {"Network name not found", true},
    {"Network name limit exceeded", true},
    {"NetBIOS session limit exceeded", true},
    {"File sharing temporarily paused", true},  // 70
    {"Network request not accepted", true},
    {"Network print or disk redirection paused", true},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},  // 75
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {"Datei existiert bereits", false},  // 80
    {"Doppelte FCB", false},
    {"Kann das Verzeichnis nicht erstellen", false},
    {"DOS Ger\x84te Fehler (Nicht erfolgreicher Int 24H kritischer Fehler)", true},
    {"Too many redirections", false},
    {"Duplicate redirection", false},  // 85
    {"Invalid password", true},
    {"Ung\x81ltiger Parameter", false},
    {"Network device (write) fault", true},
};

// Critical-error codes 0 to 12.
constexpr int LAST_CRITICAL_CODE = 12;
// Indexed by the code given to critical_error_handler. Each entry needs a text, because
// dos_error_text formats it without a check for nullptr.
const ErrorText critical_errors[LAST_CRITICAL_CODE + 1] = {
    {"Versuch auf eine schreibgesch\x81tze Diskette zu schreiben", true},
    {"Unbekannte Einheit", false},
    {"Laufwerk nicht bereit", true},
    {"Unbekannter Befehl", false},
    {"Disk Daten Fehler", false},
    {"Bad request structure length", false},
    {"Such Fehler", true},
    {"Unbekanntes Medium", true},
    {"Sektor nicht gefunden", true},
    {"Drucker ohne Papier", true},
    {"Schreib Fehler", true},
    {"Lese Fehler", true},
    {"Allgemeiner Fehler", true},
};

// Text of a DOS error code from 1 to 88; nullptr for 0 and codes above 88.
const char* dos_code_text(uint16_t code, int* retry) {
  if (code == 0 || code > LAST_DOS_CODE) return nullptr;
  const ErrorText& e = dos_errors[code];
  *retry = e.retry;
  if (e.text) return e.text;
  std::snprintf(reports.text_buffer, sizeof reports.text_buffer, "Unbekannter DOS Fehler %d", code);
  return reports.text_buffer;
}

}  // namespace

const char* dos_error_text(int* retry) {
  int flag = 0;
  const char* text = nullptr;
  uint16_t code = dos_last_error();
  if (reports.critical.flag) {
    if (code == CRITICAL_FAIL) {
      // DOS only knows codes 0 to 12; anything else counts as a general failure.
      int c = reports.critical.code <= LAST_CRITICAL_CODE ? reports.critical.code
                                                         : LAST_CRITICAL_CODE;
      const ErrorText& e = critical_errors[c];
      if (reports.critical.device_word & 0x8000)
        std::snprintf(reports.text_buffer, sizeof reports.text_buffer, "Ger\x84te Fehler: %s", e.text);
      else
        std::snprintf(reports.text_buffer, sizeof reports.text_buffer, "Disk Fehler auf Laufwerk %c: %s",
                      'A' + (reports.critical.device_word & 0xFF), e.text);
      text = reports.text_buffer;
      flag = e.retry;
    } else {
      text = dos_code_text(code, &flag);
    }
  } else if (code != 0) {
    text = dos_code_text(code, &flag);
  } else if (reports.library_errno != 0) {
    std::snprintf(reports.text_buffer, sizeof reports.text_buffer, "%s", std::strerror(reports.library_errno));
    text = reports.text_buffer;
  }
  dos_set_last_error(0);
  reports.critical.flag = false;
  if (retry) *retry = flag;
  return text;
}

void critical_error_handler(uint16_t device_word, uint8_t code) {
  reports.critical.device_word = device_word;
  reports.critical.code = code;
  reports.critical.flag = true;
  dos_set_last_error(CRITICAL_FAIL);
}

const CriticalRecord& critical_record() { return reports.critical; }
void critical_clear() { reports.critical.flag = false; }
int library_errno() { return reports.library_errno; }
void set_library_errno(int number) { reports.library_errno = number; }
