// The character status screen: three framed boxes with every number of the character.
#include "view/status.h"

#include "door/helpers.h"
#include "door/markup.h"
#include "play/context.h"

namespace morvek {
namespace {

// These four helpers build the fixed-width pieces that ShowCharacterStatus joins into rows. The
// padding between fields is hard-coded, so a field that changes width moves the right border of
// its row.
Text Spaces(std::size_t n) { return Text::Repeat(' ', n); }
// Takes one element of the glyph's Text, so n counts screen columns only while Text holds the
// glyph as a single character.
Text Rule(std::size_t n) { return Text::Repeat(Text("─")[0], n); }
Text Zeros(std::int32_t n, int width) { return NumToTextPadded(n, width, '0'); }
Text Blanks(std::int32_t n, int width) { return NumToTextPadded(n, width, ' '); }

// Each result is padded to 8 characters, the default included, so an unknown class byte still
// leaves the row aligned.
Text ClassText(std::uint8_t c) {
  switch (c) {
    case 'W':
      return "WARRIOR ";
    case 'T':
      return "THIEF   ";
    case 'M':
      return "MAGICIAN";
    default:
      return "INVALID ";
  }
}

// Both forms fill 22 columns, 7 for "Trap - " plus the name padded to 15. A trap number of 0 means
// none, and trap_name is then ignored.
Text TrapText(const PlayerRecord& p, const Text& trap_name) {
  if (p.TrapNumber == 0) return "\v1\vyCurrently has No Trap ";
  return "\v1\vyTrap - \v1\vw" + PadRight(trap_name, 15);
}

}  // namespace

void ShowCharacterStatus(Context& g, const Text& trap_name) {
  const PlayerRecord& p = g.caller.CurrentPlayer;
  // Both texts are 21 columns wide, hence the trailing blank in the first.
  const Text tent =
      p.HasTent != 0 ? Text("\v1\vyCurrently has a Tent ") : Text("\v1\vyCurrently has No Tent");
  const Text trap = TrapText(p, trap_name);
  const Text state = p.Alive != 0 ? Text("ALIVE and Free!") : Text("DEAD DEAD DEAD!");
  // Zeros come before the grouping, so small values keep their width: 42 becomes 00042, then five
  // digits and a separator. Cash gets six digits and a separator.
  const Text experience = GroupThousands(Zeros(p.Experience, 5));
  const Text cash = GroupThousands(Zeros(p.Cash, 6));
  // The day's total already includes the bonus: with 100 moves per day and a bonus of 5 it reads
  // 105, and the 5 is shown again beside it.
  const Text daily_moves = Zeros(p.MovesBonus + g.config.MovesPerDay, 3);

  ClearScreen(g.term);
  // 79 is the width of the first box, 77 columns of rule and two corners.
  WriteMarkupLine(g.term, "\v1\vw" + CenterText(p.CharacterName, 79));
  WriteRawLine(g.term, "");

  WriteMarkupLine(g.term, "\v0\vb┌\v1\vb" + Rule(77) + "┐");
  // The inside must add up to 77 columns: 21 for the label, 8 class, 1 blank, 9 for the status
  // label, 15 state and 23 blanks.
  WriteMarkupLine(g.term, "\v0\vb│\v1\vyCharacter's Class  \v0\vb: \v1\vw" +
                         ClassText(p.CharacterClass) + " \v1\vyStatus \v0\vb: \v1\vw" + state +
                         Spaces(20) + "   \v1\vb│");
  // The row closes at 77 columns with an 8-character date; the time in the next row has four
  // blanks after it and needs 5 characters.
  WriteMarkupLine(g.term, "\v0\vb│\v1\vyCharacter's Level  \v0\vb: \v1\vw" +
                         Blanks(p.CharacterLevel, 2) + Spaces(7) +
                         "\v1\vyWeapon Strength  \v0\vb: \v1\vw" + Zeros(p.WeaponStrength, 2) +
                         Spaces(2) + "\v1\vyLDate Played \v0\vb: \v1\vw" + p.LastDatePlayed.text() +
                         " \v1\vb│");
  WriteMarkupLine(
      g.term, "\v0\vb│\v1\vyCurrent Maze Level \v0\vb: \v1\vw" + Blanks(p.MazeLevel, 2) + Spaces(7) +
             "\v1\vyArmour Strength  \v0\vb: \v1\vw" + Zeros(p.ArmourStrength, 2) + Spaces(2) +
             "\v1\vyLTime Played \v0\vb: \v1\vw" + p.LastTimePlayed.text() + "    \v1\vb│");
  WriteMarkupLine(g.term, "\v0\vb│\v1\vyGatekeepers Killed \v0\vb: \v1\vw" +
                         Blanks(p.GatekeepersKilled, 2) + Spaces(54) + "\v1\vb│");
  WriteMarkupLine(g.term, "\v0\vb└" + Rule(77) + "\v1\vb┘");

  WriteMarkupLine(g.term, "   \v0\vr┌\v1\vr" + Rule(70) + "┐");
  WriteMarkupLine(g.term, "   \v0\vr│ \v1\vyOffensive Strength \v0\vb: \v1\vw" + Zeros(p.Offense, 3) +
                         Spaces(6) + "\v1\vyCash on Hand    \v0\vb: \v1\vw" + cash + Spaces(3) +
                         "\v0\vb(\v1\vw" + Zeros(p.FindPercent, 2) + "% Find\v0\vb) " + "\v1\vr│");
  WriteMarkupLine(g.term, "   \v0\vr│ \v1\vyDefensive Strength \v0\vb: \v1\vw" + Zeros(p.Defense, 3) +
                         Spaces(6) + "\v1\vyMoves Remaining \v0\vb: (\v1\vw" +
                         Zeros(p.MovesLeft, 3) + "\v0\vb/\v1\vw" + daily_moves + "\v0\vb) (\v1\vw" +
                         Zeros(p.MovesBonus, 2) + " Bonus\v0\vb) \v1\vr│");
  // The key is not padded, so the border lines up for a one-digit number; a second digit pushes it
  // right by one.
  WriteMarkupLine(g.term, "   \v0\vr│ \v1\vyTotal Wisdom       \v0\vb: \v1\vw" + Zeros(p.Wisdom, 3) +
                         Spaces(6) + "\v1\vyLast Level Key  \v0\vb: \v1\vw" +
                         NumToText(p.LastLevelKey) + Spaces(20) + "\v1\vr│");
  WriteMarkupLine(g.term, "   \v0\vr│ \v1\vyTotal Experience   \v0\vb: \v1\vw" + experience + Spaces(3) +
                         "\v1\vyCurrent Health  \v0\vb: (\v1\vw" + Zeros(p.Health, 3) +
                         "\v0\vb/\v1\vw" + Zeros(p.MaxHealth, 3) +
                         "\v0\vb) \v1\vwHitpoints  \v1\vr│");
  WriteMarkupLine(g.term, "   \v0\vr└" + Rule(70) + "\v1\vr┘");

  WriteMarkupLine(g.term, "      \v1\vx┌\v0\vw" + Rule(65) + "┐");
  WriteMarkupLine(g.term, "      \v1\vx│ " + tent + Spaces(9) + "\v1\vyAttack Phrase #1 \v0\vb: \v1\vw" +
                         PadRight(p.AttackPhrase1, 15) + "\v0\vw│");
  WriteMarkupLine(g.term, "      \v1\vx│ " + trap + Spaces(8) + "\v1\vyAttack Phrase #2 \v0\vb: \v1\vw" +
                         PadRight(p.AttackPhrase2, 15) + "\v0\vw│");
  // The potion count is unpadded too and fits as one digit. The phrase label has no colour code
  // because it continues in the colour set for "potions".
  WriteMarkupLine(g.term, "      \v1\vx│ \v1\vyCurrently has \v1\vw" + NumToText(p.Potions) +
                         " \v1\vypotions" + Spaces(7) + "Attack Phrase #3 \v0\vb: \v1\vw" +
                         PadRight(p.AttackPhrase3, 15) + "\v0\vw│");
  WriteMarkupLine(g.term, "      \v1\vx└" + Rule(65) + "\v0\vw┘");
}

}  // namespace morvek
