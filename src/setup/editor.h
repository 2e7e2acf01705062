// The editor screen: one row per setting, a marker moved with the arrow keys, and a line
// editor for the setting under the marker.
#pragma once

#include <cstdint>
#include <span>

#include "play/config_record.h"
#include "play/exits.h"
#include "setup/setup_console.h"
#include "text/text.h"

namespace morvek {

enum class FieldKind { kText, kNumber, kDirectory };

enum class FieldId {
  kSysopName,
  kStartingCash,
  kMovesPerDay,
  kDaysBeforePurge,
  kAttackPhrase1,
  kAttackPhrase2,
  kAttackPhrase3,
  kLogFile,
  kDropfilePath,
  kDatabasePath,
  kAnsiPath,
  kLevelPath,
  kMonsterPath,
};

struct EditField {
  int row;
  Text label;
  FieldId id;
  FieldKind kind;
  int max_input;    // longest text the line editor takes
  int shown_width;  // the value is cut or padded to this on screen
};

// The editable settings, top to bottom.
std::span<const EditField> EditFields();
// The field shown on `row`, or null for a row without one.
const EditField* FieldOnRow(int row);

// The row the marker goes to from `row` on key value `key` (Down: 80 or 50, Up: 72 or 56);
// any other key leaves it.
int NextRow(int row, std::uint8_t key);

// The field's value as the editor shows and edits it (numbers as decimal text).
Text FieldValue(const ConfigRecord& config, FieldId id);
// Stores an edited text: text fields take it; number fields keep their value on 0 or a
// non-number; directories gain a trailing separator and become "./" past 40 characters.
void StoreField(ConfigRecord& config, const EditField& field, const Text& edited);

// Clears the screen and draws the title, every setting and the help line.
void DrawEditorScreen(SetupConsole& con, const ConfigRecord& config);

// Edits `value` in place on the screen: Enter keeps the edit, Esc gives back `value`,
// Backspace removes the last character. Keys without a printable character are ignored.
Text EditLine(SetupConsole& con, const Text& value, int max_input);

// The cursor loop, with its edits and redraws, until Esc. The screen must be drawn.
// Throws ProgramExit{0} after its message should the cursor stand on a row without a field.
void RunEditor(SetupConsole& con, ConfigRecord& config);

}  // namespace morvek
