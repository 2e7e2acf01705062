/*
 * Lets the sysop edit the configuration record on a full-screen form. One table of fields ties
 * each screen row to a setting, and drawing, look-up and storing all work from it, while NextRow
 * holds the matching cursor moves. RunEditor reads a key, moves the marker, and on Enter passes
 * the field's text through EditLine and StoreField into the record. Accepted edits change the
 * caller's record at once; nothing here writes it to disk.
 */
#include "setup/editor.h"

#include <array>

#include "door/helpers.h"
#include "door/keys.h"
#include "door/markup.h"
#include "platform/files.h"
#include "play/exits.h"

namespace morvek {
namespace {

constexpr int kFirstRow = 4;
constexpr int kLastRow = 19;
// Each label fills 20 columns once its colour codes are left out, so the value starts in column
// 21.
constexpr int kValueColumn = 21;
constexpr std::size_t kLongestDirectory = 40;

// The byte that comes before a scan code when a key has no character of its own.
constexpr std::uint8_t kExtendedKey = 0;

// The rows must agree with those NextRow can reach: Enter on a row without a field ends the
// program.
const std::array<EditField, 13> kFields = {{
    {4, "\vX\v1\vb Sysop/BBS Name  : \vB\v1\vy ", FieldId::kSysopName, FieldKind::kText, 25, 25},
    {7, "\vX\v1\vb Starting Cash   : \vB\v1\vy ", FieldId::kStartingCash, FieldKind::kNumber, 4, 5},
    {8, "\vX\v1\vb Moves per Day   : \vB\v1\vy ", FieldId::kMovesPerDay, FieldKind::kNumber, 3, 3},
    {9, "\vX\v1\vb Days B4 Purge   : \vB\v1\vy ", FieldId::kDaysBeforePurge, FieldKind::kNumber, 2,
     3},
    {10, "\vX\v1\vb Attack Phrase 1 : \vB\v1\vy ", FieldId::kAttackPhrase1, FieldKind::kText, 15,
     15},
    {11, "\vX\v1\vb Attack Phrase 2 : \vB\v1\vy ", FieldId::kAttackPhrase2, FieldKind::kText, 15,
     15},
    {12, "\vX\v1\vb Attack Phrase 3 : \vB\v1\vy ", FieldId::kAttackPhrase3, FieldKind::kText, 15,
     15},
    {14, "\vX\v1\vb Logfile         : \vB\v1\vy ", FieldId::kLogFile, FieldKind::kText, 52, 52},
    {15, "\vX\v1\vb Dropfile Path   : \vB\v1\vy ", FieldId::kDropfilePath, FieldKind::kDirectory,
     40, 40},
    {16, "\vX\v1\vb Database Path   : \vB\v1\vy ", FieldId::kDatabasePath, FieldKind::kDirectory,
     40, 40},
    {17, "\vX\v1\vb Ansi Path       : \vB\v1\vy ", FieldId::kAnsiPath, FieldKind::kDirectory, 40,
     40},
    {18, "\vX\v1\vb Level Path      : \vB\v1\vy ", FieldId::kLevelPath, FieldKind::kDirectory, 40,
     40},
    {19, "\vX\v1\vb Monster Path    : \vB\v1\vy ", FieldId::kMonsterPath, FieldKind::kDirectory, 40,
     40},
}};

bool EndsWithSeparator(const Text& text) {
  if (text.empty()) return false;
  const std::uint8_t last = text[text.size() - 1];
  return last == '/' || last == '\\';
}

// The limit is tested after the separator is added: 39 characters without one just fit, while 40
// without one make 41 and the whole entry is replaced by "./". An entry of 40 that already ends in
// a separator is kept.
Text DirectoryEntry(const Text& edited) {
  Text directory = edited;
  if (!EndsWithSeparator(directory)) directory.PushBack('/');
  if (directory.size() > kLongestDirectory) return "./";
  return directory;
}

void StoreText(ConfigRecord& config, FieldId id, const Text& value) {
  switch (id) {
    case FieldId::kSysopName:
      config.SysopName = value;
      break;
    case FieldId::kAttackPhrase1:
      config.AttackPhrase1 = value;
      break;
    case FieldId::kAttackPhrase2:
      config.AttackPhrase2 = value;
      break;
    case FieldId::kAttackPhrase3:
      config.AttackPhrase3 = value;
      break;
    case FieldId::kLogFile:
      config.LogFile = value;
      break;
    case FieldId::kDropfilePath:
      config.DropfilePath = value;
      break;
    case FieldId::kDatabasePath:
      config.DatabasePath = value;
      break;
    case FieldId::kAnsiPath:
      config.AnsiPath = value;
      break;
    case FieldId::kLevelPath:
      config.LevelPath = value;
      break;
    case FieldId::kMonsterPath:
      config.MonsterPath = value;
      break;
    case FieldId::kStartingCash:
    case FieldId::kMovesPerDay:
    case FieldId::kDaysBeforePurge:
      break;
  }
}

// The stored number takes the low 16 (or 8) bits of what was typed, so -5 is kept as the
// field's two's complement.
void StoreNumber(ConfigRecord& config, FieldId id, std::int32_t value) {
  switch (id) {
    case FieldId::kStartingCash:
      config.StartingCash = static_cast<std::uint16_t>(value);
      break;
    case FieldId::kMovesPerDay:
      config.MovesPerDay = static_cast<std::uint16_t>(value);
      break;
    case FieldId::kDaysBeforePurge:
      // Only eight bits are kept, so 300 would be stored as 44.
      config.DaysBeforePurge = static_cast<std::uint8_t>(value);
      break;
    default:
      break;
  }
}

// EditLine writes from wherever the cursor stands, so position and colours are set first. Esc
// brings back the old value, which is stored like any other: a directory that lacked its final
// separator gains one even then.
void EditFieldOnRow(SetupConsole& con, ConfigRecord& config, const EditField& field) {
  con.term.screen().GotoXY(kValueColumn, field.row);
  WriteMarkup(con.term, "\vB\v1\vy");
  const Text edited = EditLine(con, FieldValue(config, field.id), field.max_input);
  StoreField(config, field, edited);
}

}  // namespace

std::span<const EditField> EditFields() { return kFields; }

const EditField* FieldOnRow(int row) {
  for (const EditField& field : kFields) {
    if (field.row == row) return &field;
  }
  return nullptr;
}

// Takes 80 and 72, the scan codes of the down and up arrows, or the digits 2 and 8. Rows 5, 6 and
// 13 hold no field and are jumped, so 12 leads down to 14 and 7 up to 4, and the ends wrap round.
// From a row with a field the result is again such a row; other keys leave it unchanged.
int NextRow(int row, std::uint8_t key) {
  if (key == 80 || key == 50) {
    if (row == kFirstRow) return 7;
    if (row == 12) return 14;
    if (row == kLastRow) return kFirstRow;
    return row + 1;
  }
  if (key == 72 || key == 56) {
    if (row == kFirstRow) return kLastRow;
    if (row == 7) return kFirstRow;
    if (row == 14) return 12;
    return row - 1;
  }
  return row;
}

Text FieldValue(const ConfigRecord& config, FieldId id) {
  switch (id) {
    case FieldId::kSysopName:
      return config.SysopName;
    case FieldId::kStartingCash:
      return NumToText(config.StartingCash);
    case FieldId::kMovesPerDay:
      return NumToText(config.MovesPerDay);
    case FieldId::kDaysBeforePurge:
      return NumToText(config.DaysBeforePurge);
    case FieldId::kAttackPhrase1:
      return config.AttackPhrase1;
    case FieldId::kAttackPhrase2:
      return config.AttackPhrase2;
    case FieldId::kAttackPhrase3:
      return config.AttackPhrase3;
    case FieldId::kLogFile:
      return config.LogFile;
    case FieldId::kDropfilePath:
      return config.DropfilePath;
    case FieldId::kDatabasePath:
      return config.DatabasePath;
    case FieldId::kAnsiPath:
      return config.AnsiPath;
    case FieldId::kLevelPath:
      return config.LevelPath;
    case FieldId::kMonsterPath:
      return config.MonsterPath;
  }
  return {};
}

void StoreField(ConfigRecord& config, const EditField& field, const Text& edited) {
  switch (field.kind) {
    case FieldKind::kText:
      StoreText(config, field.id, edited);
      break;
    case FieldKind::kNumber:
      // A result of 0 leaves the stored number as it was, so typing 0 does not change the setting.
      if (const std::int32_t value = TextToNum(edited); value != 0) {
        StoreNumber(config, field.id, value);
      }
      break;
    case FieldKind::kDirectory:
      StoreText(config, field.id, DirectoryEntry(edited));
      break;
  }
}

void DrawEditorScreen(SetupConsole& con, const ConfigRecord& config) {
  Terminal& term = con.term;
  WriteMarkup(term, "\vX\v1\vw");
  ClearScreen(term);
  // The four code bytes count towards the 84, which centres the title on 80 columns; the
  // full-width line wraps, so row 2 stays empty.
  WriteMarkupLine(term, CenterText("\v1\vcCastle of Morvek SETUP", 84));
  // Moves the cursor from row 3 to row 4, where the loop begins. The loop ends the line on rows
  // without a field too, which keeps every label on the row its table entry names.
  WriteMarkupLine(term, {});
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    if (const EditField* field = FieldOnRow(row)) {
      WriteMarkup(term, field->label);
      WriteRaw(term, PadRight(FieldValue(config, field->id),
                              static_cast<std::uint8_t>(field->shown_width)) +
                         " ");
    }
    WriteRaw(term, "\r\n");
  }
  WriteRaw(term, "\r\n");
  // The codes are added after centring here, so the width is the plain 80 and not the title's 84.
  WriteMarkup(
      term, "\vX\v1\vc" + CenterText("[ARROWS] to Move, [ENTER] to Edit, [ESC] to Quit/Save", 80));
}

// Enter returns the edited text, cut to max_input at the start; Esc returns the value as it was
// passed in, uncut. Keys typed once the text is full are ignored.
Text EditLine(SetupConsole& con, const Text& value, int max_input) {
  ScreenBuffer& screen = con.term.screen();
  Text text = value;
  text.Cut(static_cast<std::size_t>(max_input));
  WriteRaw(con.term, text);
  while (true) {
    const std::uint8_t key = ReadSetupKey(con);
    if (key == ascii::kCr) return text;
    if (key == ascii::kEsc) return value;
    if (key == ascii::kBackspace) {
      if (!text.empty()) {
        // Blanks the last character on screen to match PopBack. With empty text nothing is
        // written, or the label would be eaten away.
        WriteRaw(con.term, "\b \b");
        text.PopBack();
      }
    } else if (key == kExtendedKey) {
      // Must be read and dropped: the down arrow sends 0 and then 80, which would otherwise be
      // typed into the text as "P".
      ReadSetupKey(con);  // the scan code that follows
    } else if (key >= 0x20 && text.size() < static_cast<std::size_t>(max_input)) {
      screen.PutByte(key);
      text.PushBack(key);
    }
  }
}

void RunEditor(SetupConsole& con, ConfigRecord& config) {
  ScreenBuffer& screen = con.term.screen();
  int row = kFirstRow;
  while (true) {
    screen.GotoXY(1, row);
    WriteMarkup(con.term, "\vX\v1\vy≥");
    screen.GotoXY(1, row);
    // An arrow takes two passes of this loop: its 0 leaves the row alone, and the scan code read
    // next moves it.
    const std::uint8_t key = ReadSetupKey(con);
    const int new_row = NextRow(row, key);
    // The marker is wiped while row still holds the old position; only then does the new row take
    // over.
    screen.GotoXY(1, row);
    WriteRaw(con.term, " ");
    row = new_row;
    if (key == ascii::kCr) {
      const EditField* field = FieldOnRow(row);
      if (field == nullptr) {
        // The cursor rules only reach rows with a field.
        WriteMarkupLine(con.term, "Invalid Maximum Size - Contact Programmers");
        con.platform.console().Notice("Invalid Maximum Size - Contact Programmers");
        throw ProgramExit{0};
      }
      EditFieldOnRow(con, config, *field);
      // The stored value can differ from what was typed, with a separator added or a number turned
      // down, so the form is drawn again from the record.
      DrawEditorScreen(con, config);
    }
    // Esc pressed while a field is being edited is used up by EditLine and never gets here, so it
    // drops that one edit without leaving the editor.
    if (key == ascii::kEsc) return;
  }
}

}  // namespace morvek
